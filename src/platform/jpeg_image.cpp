// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_image.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/jpeg_errors.h"

namespace vellumix {
namespace {

// libjpeg's own limit for its memory, a little above kMaxDecoderMemory: the coefficients are
// checked against that before decoding starts, with a clear message, and libjpeg's row buffers
// come on top. Beyond this, libjpeg asks for a backing store, which this build lacks, and fails.
constexpr long kDecoderMemoryLimit = static_cast<long>(kMaxDecoderMemory + (int64_t{64} << 20));

constexpr int64_t kMiB = int64_t{1} << 20;

constexpr size_t kInputBufferSize = 65536;

// A source manager over a file descriptor that behaves as jpeg_stdio_src and jpeg_mem_src do, so
// that a file decodes exactly as its bytes in memory would: "Empty input file" for no bytes at
// all, and a warning and an inserted end marker when the data ends early.
struct FdSource {
  jpeg_source_mgr pub;  // first, so that cinfo->src can be cast back to FdSource
  int fd;
  bool started;  // some bytes have been read
  JOCTET buffer[kInputBufferSize];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FdSource*>(cinfo->src);
  ssize_t got = 0;
  do {
    got = ::read(src->fd, src->buffer, sizeof src->buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0) ERREXIT(cinfo, JERR_FILE_READ);
  if (got == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->started = true;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

// Reads through what is skipped, as libjpeg's own sources do, so that a skip past the end meets
// the same inserted end marker.
void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
  jpeg_source_mgr* src = cinfo->src;
  if (num_bytes <= 0) return;
  while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
    num_bytes -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += num_bytes;
  src->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

void TermSource(j_decompress_ptr) {}

// Called by libjpeg at least once a row of blocks while it reads a scan, with the number of scans
// begun so far: a file with more scans than any real one stops before the extra scan is read.
void LimitScans(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxScans) return;
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "JPEG image has more than %d scans", kMaxScans);
  std::longjmp(err->jump, 1);
}

// Where the metadata markers of a header go, and how many more bytes they may take.
struct MarkerSink {
  MetadataMarkers* markers;  // null: none are saved
  int64_t budget;
};

// libjpeg's processor for the APP1, APP13 and COM markers when they are saved: reads the
// marker's length and data as libjpeg's own save_marker (jpeg_save_markers with a limit of
// 0xFFFF) does, but keeps each into the job's markers only while the budget lasts, passing over
// the rest as libjpeg does with markers it does not save. libjpeg has read the marker's code
// into unread_marker. The sources used here never suspend, so neither does this. Nothing here
// has a destructor, since a libjpeg error may leave it by longjmp; the marker being filled
// belongs to the sink.
boolean SaveMetadataMarker(j_decompress_ptr cinfo) {
  auto* sink = static_cast<MarkerSink*>(cinfo->client_data);
  jpeg_source_mgr* src = cinfo->src;
  unsigned int length = 0;
  for (int i = 0; i < 2; ++i) {
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return FALSE;
    length = (length << 8) | *src->next_input_byte++;
    --src->bytes_in_buffer;
  }
  if (length < 2) return TRUE;  // a bogus length, after which libjpeg reads on as well
  size_t remaining = length - 2;
  const auto cost = static_cast<int64_t>(remaining) + kSavedMarkerOverhead;
  if (cost > sink->budget) {
    (*src->skip_input_data)(cinfo, static_cast<long>(remaining));
    return TRUE;
  }
  sink->budget -= cost;
  sink->markers->push_back(JpegMarker{cinfo->unread_marker, std::string()});
  std::string* data = &sink->markers->back().data;
  data->reserve(remaining);
  while (remaining > 0) {
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return FALSE;
    const size_t n = std::min(remaining, src->bytes_in_buffer);
    data->append(reinterpret_cast<const char*>(src->next_input_byte), n);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    remaining -= n;
  }
  return TRUE;
}

}  // namespace

// Everything one decode needs. Value-initialised, so that destroying it is harmless even when
// jpeg_create_decompress never ran; it never moves while libjpeg holds pointers into it.
struct JpegDecoder::Job {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  jpeg_progress_mgr progress;
  FdSource source;
  const std::string* bytes;  // the bytes to decode, or null to read source.fd
  // The header's metadata markers, when they are saved.
  MarkerSink markers;
  // Filled from the header.
  int width;
  int height;
  bool cmyk;
  bool inverted_cmyk;
  // Set before StartBody: the eighths of its size to decode the picture at, 0 for libjpeg's
  // default of full size.
  int scale_eighths;
  // Used by ReadRowBody: source rows to skip before reading one into `row`.
  JDIMENSION skip;
  uint8_t* row;
};

namespace {

using DecodeJob = JpegDecoder::Job;

void ReadHeaderBody(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kDecoderMemoryLimit;
  job->progress.progress_monitor = LimitScans;
  cinfo->progress = &job->progress;
  if (job->bytes != nullptr) {
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(job->bytes->data()),
                 static_cast<unsigned long>(job->bytes->size()));
  } else {
    FdSource& src = job->source;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInputBuffer;
    src.pub.skip_input_data = SkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    cinfo->src = &src.pub;
  }
  if (job->markers.markers != nullptr) {
    cinfo->client_data = &job->markers;
    for (const int code : {JPEG_APP0 + 1, JPEG_APP0 + 13, JPEG_COM}) {
      jpeg_set_marker_processor(cinfo, code, SaveMetadataMarker);
    }
  }
  jpeg_read_header(cinfo, TRUE);
  job->width = static_cast<int>(cinfo->image_width);
  job->height = static_cast<int>(cinfo->image_height);
  job->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  // Photoshop and most cameras store CMYK inverted (255 = no ink) and mark it with an Adobe
  // APP14 marker.
  job->inverted_cmyk = job->cmyk && cinfo->saw_Adobe_marker;
}

// Starts a decode with libjpeg's default settings, asking for RGB, or for CMYK from a CMYK or
// YCCK source, which libjpeg cannot turn into RGB itself, and for the scale when one is set. A
// buffered source is read whole here.
void StartBody(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->out_color_space = job->cmyk ? JCS_CMYK : JCS_RGB;
  if (job->scale_eighths != 0) {
    cinfo->scale_num = static_cast<unsigned int>(job->scale_eighths);
    cinfo->scale_denom = 8;
  }
  jpeg_start_decompress(cinfo);
  assert(cinfo->output_components == (job->cmyk ? 4 : 3));
  assert(job->scale_eighths != 0 || static_cast<int>(cinfo->output_width) == job->width);
  assert(job->scale_eighths != 0 || static_cast<int>(cinfo->output_height) == job->height);
}

// Whether jpeg_skip_scanlines passes over rows leaving the decoder exactly where reading them
// would. In libjpeg-turbo 2.1 that holds for the layouts photographs use (any layout without
// vertical subsampling, and 4:2:0 or 4:4:0 with a 2x2 or 1x2 luma and 1x1 chroma), but not for
// rarer ones such as a 1x4 luma, a 3x2 luma, 1x2 on every component or a greyscale picture
// marked 2x2: the rows after a skip come out from the wrong place, and a progressive 1x4 / 1x2
// picture makes the skip loop forever. It fails the same way for 4:2:0 pictures at most 4 pixels
// wide, whose chroma libjpeg upsamples without smoothing.
bool SkipsExactly(const jpeg_decompress_struct& cinfo) {
  if (cinfo.max_v_samp_factor == 1) return true;
  if (cinfo.num_components < 2 || cinfo.max_v_samp_factor != 2 || cinfo.max_h_samp_factor > 2) {
    return false;
  }
  const jpeg_component_info* comp = cinfo.comp_info;
  if (comp[0].h_samp_factor != cinfo.max_h_samp_factor || comp[0].v_samp_factor != 2) {
    return false;
  }
  for (int c = 1; c < cinfo.num_components; ++c) {
    if (comp[c].h_samp_factor != 1 || comp[c].v_samp_factor != 1) return false;
    if (cinfo.max_h_samp_factor == 2 && comp[c].downsampled_width <= 2) return false;
  }
  return true;
}

void ReadRowBody(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  JSAMPROW row = job->row;
  const JDIMENSION target = cinfo->output_scanline + job->skip;
  if (job->skip > 0 && SkipsExactly(*cinfo)) jpeg_skip_scanlines(cinfo, job->skip);
  // Rows a skip cannot pass over exactly are read and dropped.
  while (cinfo->output_scanline < target && jpeg_read_scanlines(cinfo, &row, 1) == 1) {
  }
  // One row a call: that way the rows after a skip are those a full decode gives.
  jpeg_read_scanlines(cinfo, &row, 1);
}

void FinishBody(DecodeJob* job) { jpeg_finish_decompress(&job->cinfo); }

// The bytes of DCT coefficients libjpeg keeps for the whole picture when it must read every scan
// before the first row comes out (progressive, or a first scan without every component), as
// jdcoefct.c sizes them; 0 when rows stream.
int64_t BufferedCoefficientBytes(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return 0;
  const auto round_up = [](int64_t value, int64_t step) {
    return (value + step - 1) / step * step;
  };
  int64_t blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    blocks += round_up(c.width_in_blocks, c.h_samp_factor) *
              round_up(c.height_in_blocks, c.v_samp_factor);
  }
  return blocks * static_cast<int64_t>(sizeof(JBLOCK));
}

// The process-wide gate for large buffered decodes: one at a time, so that their coefficients
// are never held twice, whatever the number of workers.
class LargeDecodeGate {
 public:
  void Enter() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !busy_; });
    busy_ = true;
  }
  void Leave() {
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool busy_ = false;
};

LargeDecodeGate& TheLargeDecodeGate() {
  static LargeDecodeGate gate;
  return gate;
}

}  // namespace

JpegDecoder::GateTicket::~GateTicket() {
  if (!held_) return;
#ifdef __GLIBC__
  // libjpeg keeps one array per component. Those below glibc's mmap threshold (32 MiB once
  // SetUpMemoryReuse has run, else growing up to it as large blocks are freed) come from the
  // decoding thread's arena, which keeps them once freed; another thread's decode would then
  // add its own: give them back first.
  malloc_trim(0);
#endif
  TheLargeDecodeGate().Leave();
}

void JpegDecoder::GateTicket::Take() {
  TheLargeDecodeGate().Enter();
  held_ = true;
}

void JpegDecoder::JobDeleter::operator()(Job* job) const {
  jpeg_destroy_decompress(&job->cinfo);
  delete job;
}

JpegDecoder::JpegDecoder(const JpegImage& image)
    : JpegDecoder(image.path_, image.path_.empty() ? &image.bytes_ : nullptr) {}

JpegDecoder::JpegDecoder(const std::string& path, const std::string* bytes,
                         MetadataMarkers* markers)
    : path_(path) {
  if (bytes == nullptr) file_.emplace(path);
  job_.reset(new Job{});
  InitJpegErrorManager(&job_->err);
  job_->cinfo.err = &job_->err.pub;
  job_->bytes = bytes;
  job_->markers = MarkerSink{markers, kMaxSavedMarkerBytes};
  job_->source.fd = file_ ? file_->fd() : -1;
  Run(ReadHeaderBody);
  const int64_t pixels = int64_t{Width()} * Height();
  if (pixels > kMaxSourcePixels) {
    throw Failure(Named(path_, "Image of " + SizeText() + " pixels exceeds the limit of " +
                                   std::to_string(kMaxSourcePixels) + " pixels"));
  }
}

JpegDecoder::~JpegDecoder() = default;

int JpegDecoder::Width() const { return job_->width; }
int JpegDecoder::Height() const { return job_->height; }
bool JpegDecoder::Cmyk() const { return job_->cmyk; }
bool JpegDecoder::InvertedCmyk() const { return job_->inverted_cmyk; }
int JpegDecoder::OutputWidth() const { return static_cast<int>(job_->cinfo.output_width); }
int JpegDecoder::OutputHeight() const { return static_cast<int>(job_->cinfo.output_height); }
int JpegDecoder::Scanline() const { return static_cast<int>(job_->cinfo.output_scanline); }

void JpegDecoder::Start(int scale_eighths) {
  const int64_t buffered = BufferedCoefficientBytes(job_->cinfo);
  if (buffered > kMaxDecoderMemory) {
    throw Failure(Named(path_, "Image of " + SizeText() + " pixels needs " +
                                   std::to_string((buffered + kMiB - 1) / kMiB) +
                                   " MiB to decode, more than the limit of " +
                                   std::to_string(kMaxDecoderMemory / kMiB) + " MiB"));
  }
  if (buffered > kLargeDecodeMemory) ticket_.Take();
  job_->scale_eighths = scale_eighths;
  Run(StartBody);
  if (scale_eighths == 0) return;
  // Callers size their work by libjpeg-turbo's sizes, every eighth rounded up; a libjpeg without
  // its scaling extension would round the scale itself up to 1/4, 1/2 or 1, and give other rows.
  const auto scaled = [scale_eighths](int side) { return (int64_t{side} * scale_eighths + 7) / 8; };
  if (OutputWidth() != scaled(Width()) || OutputHeight() != scaled(Height())) {
    throw Failure(Named(path_, "JPEG library did not scale the picture to " +
                                   std::to_string(scale_eighths) + "/8"));
  }
}

void JpegDecoder::ReadRow(int skip, uint8_t* row) {
  assert(skip >= 0);
  job_->skip = static_cast<JDIMENSION>(skip);
  job_->row = row;
  Run(ReadRowBody);
}

void JpegDecoder::Finish() { Run(FinishBody); }

void JpegDecoder::Run(void (*body)(Job*)) {
  if (!RunGuarded(job_.get(), body)) throw Failure(Named(path_, job_->err.message));
}

std::string JpegDecoder::SizeText() const {
  return std::to_string(Width()) + "x" + std::to_string(Height());
}

JpegImage JpegImage::Load(const std::string& path, MetadataMarkers* markers) {
  if (markers == nullptr) {
    const JpegDecoder decoder(path, nullptr);
    return JpegImage(path, std::string(), decoder.Width(), decoder.Height());
  }
  MetadataMarkers saved;
  const JpegDecoder decoder(path, nullptr, &saved);
  *markers = std::move(saved);
  return JpegImage(path, std::string(), decoder.Width(), decoder.Height());
}

JpegImage JpegImage::FromBytes(std::string bytes, MetadataMarkers* markers) {
  int width = 0;
  int height = 0;
  MetadataMarkers saved;
  {
    const JpegDecoder decoder(std::string(), &bytes, markers != nullptr ? &saved : nullptr);
    width = decoder.Width();
    height = decoder.Height();
  }
  if (markers != nullptr) *markers = std::move(saved);
  return JpegImage(std::string(), std::move(bytes), width, height);
}

FileId JpegImage::SaveTo(const std::string& path) const {
  if (path_.empty()) return WriteFileBytes(path, bytes_);
  return CopyFileContents(path_, path);
}

RgbImage JpegImage::DecodeFull() const {
  JpegDecoder decoder(*this);
  decoder.Start();
  const int width = decoder.Width();
  RgbImage out(width, decoder.Height());
  std::vector<uint8_t> cmyk_row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < out.height; ++y) {
    uint8_t* out_row = out.Row(y);
    decoder.ReadRow(0, decoder.Cmyk() ? cmyk_row.data() : out_row);
    if (decoder.Cmyk()) {
      for (int x = 0; x < width; ++x) {
        JpegDecoder::CmykToRgb(cmyk_row.data() + static_cast<size_t>(x) * 4, decoder.InvertedCmyk(),
                               out_row + static_cast<size_t>(x) * 3);
      }
    }
  }
  decoder.Finish();
  return out;
}

std::string JpegCodecVersion() {
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
  return "libjpeg-turbo " + std::to_string(LIBJPEG_TURBO_VERSION_NUMBER);
#else
  return "libjpeg " + std::to_string(JPEG_LIB_VERSION);
#endif
}

}  // namespace vellumix
