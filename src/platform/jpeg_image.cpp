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
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace vellumix {
namespace {

// libjpeg's own limit for its memory, a little above kMaxDecoderMemory: the coefficients are
// checked against that before decoding starts, with a clear message, and libjpeg's row buffers
// come on top. Beyond this, libjpeg asks for a backing store, which this build lacks, and fails.
constexpr long kDecoderMemoryLimit = static_cast<long>(kMaxDecoderMemory + (int64_t{64} << 20));

constexpr int64_t kMiB = int64_t{1} << 20;

// libjpeg's error manager, extended with the way back to RunGuarded() and the formatted message.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that cinfo->err can be cast back to ErrorManager
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data, a truncated file) are counted and otherwise ignored: the decoder fills
// what is missing and the picture is still usable. Nothing is ever written to stderr.
void EmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level < 0) ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

void InitErrorManager(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.emit_message = EmitMessage;
  err->pub.output_message = OutputMessage;
  err->message[0] = '\0';
}

// The only function that calls setjmp. A fatal libjpeg error longjmps back here from inside
// `body`, so `body` and everything it calls hold only trivially destructible locals; the job
// (libjpeg's structs and plain pointers) lives with the C++ caller, which cleans up and throws
// once this has returned false. A job goes through several calls (header, start, each row); each
// call sets the jump anew.
template <typename Job>
bool RunGuarded(Job* job, void (*body)(Job*)) {
  if (setjmp(job->err.jump) != 0) return false;
  body(job);
  return true;
}

std::string Named(const std::string& name, const std::string& message) {
  return name.empty() ? message : name + ": " + message;
}

// ---------------------------------------------------------------------------------------------
// Decoding.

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
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "JPEG image has more than %d scans", kMaxScans);
  std::longjmp(err->jump, 1);
}

// Everything one decode needs. Value-initialised, so that destroying it is harmless even when
// jpeg_create_decompress never ran; it never moves while libjpeg holds pointers into it.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  FdSource source;
  const std::string* bytes;  // the bytes to decode, or null to read source.fd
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

class GateTicket {
 public:
  GateTicket() = default;
  ~GateTicket() {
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
  GateTicket(const GateTicket&) = delete;
  GateTicket& operator=(const GateTicket&) = delete;

  void Take() {
    TheLargeDecodeGate().Enter();
    held_ = true;
  }

 private:
  bool held_ = false;
};

struct DecodeJobDeleter {
  void operator()(DecodeJob* job) const {
    jpeg_destroy_decompress(&job->cinfo);
    delete job;
  }
};

void ToRgb(const uint8_t* cmyk, bool inverted, uint8_t* rgb) {
  int k = cmyk[3];
  if (!inverted) k = 255 - k;
  for (int i = 0; i < 3; ++i) {
    int ink = inverted ? cmyk[i] : 255 - cmyk[i];
    rgb[i] = static_cast<uint8_t>((ink * k + 127) / 255);
  }
}

}  // namespace

// One decode of a JpegImage: its file (or bytes) open, its header read and checked against the
// pixel limit; Start() checks the coefficients the decode needs and takes the gate for a large
// one. Every failure names the image's path.
class JpegDecoder {
 public:
  explicit JpegDecoder(const JpegImage& image)
      : JpegDecoder(image.path_, image.path_.empty() ? &image.bytes_ : nullptr) {}

  // Reads `path`, or `bytes` when not null.
  JpegDecoder(const std::string& path, const std::string* bytes) : path_(path) {
    if (bytes == nullptr) file_.emplace(path);
    job_.reset(new DecodeJob{});
    InitErrorManager(&job_->err);
    job_->cinfo.err = &job_->err.pub;
    job_->bytes = bytes;
    job_->source.fd = file_ ? file_->fd() : -1;
    Run(ReadHeaderBody);
    const int64_t pixels = int64_t{Width()} * Height();
    if (pixels > kMaxSourcePixels) {
      throw Failure(Named(path_, "Image of " + SizeText() + " pixels exceeds the limit of " +
                                     std::to_string(kMaxSourcePixels) + " pixels"));
    }
  }

  int Width() const { return job_->width; }
  int Height() const { return job_->height; }
  bool Cmyk() const { return job_->cmyk; }
  bool InvertedCmyk() const { return job_->inverted_cmyk; }
  JDIMENSION Scanline() const { return job_->cinfo.output_scanline; }
  // The size rows come out at, once started.
  int OutputWidth() const { return static_cast<int>(job_->cinfo.output_width); }
  int OutputHeight() const { return static_cast<int>(job_->cinfo.output_height); }

  // Starts decoding at full size, or at `scale_eighths` eighths of it when not 0.
  void Start(int scale_eighths = 0) {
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
  }

  // Skips `skip` source rows, then reads the next one into `row` (3 bytes a pixel, or 4 for
  // CMYK).
  void ReadRow(JDIMENSION skip, uint8_t* row) {
    job_->skip = skip;
    job_->row = row;
    Run(ReadRowBody);
  }

  void Finish() { Run(FinishBody); }

 private:
  void Run(void (*body)(DecodeJob*)) {
    if (!RunGuarded(job_.get(), body)) throw Failure(Named(path_, job_->err.message));
  }

  std::string SizeText() const { return std::to_string(Width()) + "x" + std::to_string(Height()); }

  const std::string path_;
  std::optional<InputFile> file_;
  GateTicket ticket_;  // released only after the job below has freed libjpeg's memory
  std::unique_ptr<DecodeJob, DecodeJobDeleter> job_;
};

JpegImage JpegImage::Load(const std::string& path) {
  const JpegDecoder decoder(path, nullptr);
  return JpegImage(path, std::string(), decoder.Width(), decoder.Height());
}

JpegImage JpegImage::FromBytes(std::string bytes) {
  int width = 0;
  int height = 0;
  {
    const JpegDecoder decoder(std::string(), &bytes);
    width = decoder.Width();
    height = decoder.Height();
  }
  return JpegImage(std::string(), std::move(bytes), width, height);
}

FileId JpegImage::SaveTo(const std::string& path) const {
  if (path_.empty()) return WriteFileBytes(path, bytes_);
  return CopyFileContents(path_, path);
}

RgbImage JpegImage::DecodeStretched(int out_width, int out_height) const {
  assert(out_width >= 1 && out_height >= 1);
  StretchedRows rows(*this, out_width, out_height);
  RgbImage out(out_width, out_height);
  const size_t stride = static_cast<size_t>(out_width) * 3;
  for (int y = 0; y < out_height; ++y) std::memcpy(out.Row(y), rows.NextRow(), stride);
  return out;
}

RgbImage JpegImage::DecodeSmooth(int out_width, int out_height) const {
  assert(out_width >= 1 && out_height >= 1);
  SmoothRows rows(*this, out_width, out_height);
  RgbImage out(out_width, out_height);
  const size_t stride = static_cast<size_t>(out_width) * 3;
  for (int y = 0; y < out_height; ++y) std::memcpy(out.Row(y), rows.NextRow(), stride);
  return out;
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
        ToRgb(cmyk_row.data() + static_cast<size_t>(x) * 4, decoder.InvertedCmyk(),
              out_row + static_cast<size_t>(x) * 3);
      }
    }
  }
  decoder.Finish();
  return out;
}

StretchedRows::StretchedRows(const JpegImage& image, int out_width, int out_height)
    : decoder_(std::make_unique<JpegDecoder>(image)),
      // The header as read now sizes the buffers, whatever the image was loaded with.
      source_width_(decoder_->Width()),
      source_height_(decoder_->Height()),
      out_width_(out_width),
      out_height_(out_height),
      columns_(new int[static_cast<size_t>(out_width)]),
      source_row_(new uint8_t[static_cast<size_t>(source_width_) * 4]),
      row_(new uint8_t[static_cast<size_t>(out_width) * 3]) {
  assert(out_width >= 1 && out_height >= 1);
  for (int x = 0; x < out_width_; ++x) {
    columns_[x] = static_cast<int>(static_cast<int64_t>(x) * source_width_ / out_width_);
  }
  decoder_->Start();
}

StretchedRows::~StretchedRows() = default;

const uint8_t* StretchedRows::NextRow() {
  assert(next_y_ < out_height_);
  const int64_t source_y = static_cast<int64_t>(next_y_) * source_height_ / out_height_;
  ++next_y_;
  if (source_y != last_source_y_) {  // else enlarging: the row repeats
    const int64_t skip = source_y - decoder_->Scanline();
    decoder_->ReadRow(static_cast<JDIMENSION>(skip), source_row_.get());
    const bool cmyk = decoder_->Cmyk();
    const bool inverted = decoder_->InvertedCmyk();
    uint8_t* out = row_.get();
    for (int x = 0; x < out_width_; ++x) {
      const size_t sx = static_cast<size_t>(columns_[x]);
      if (cmyk) {
        ToRgb(source_row_.get() + sx * 4, inverted, out + static_cast<size_t>(x) * 3);
      } else {
        std::memcpy(out + static_cast<size_t>(x) * 3, source_row_.get() + sx * 3, 3);
      }
    }
    last_source_y_ = source_y;
  }
  // The rows below the last one sampled are never decoded (jpeg_finish_decompress would insist
  // on them), and the coefficients of a buffered source go now, not when the caller is done.
  if (next_y_ == out_height_) decoder_.reset();
  return row_.get();
}

int SmoothScale(int width, int height, int out_width, int out_height) {
  const auto covers = [](int side, int eighths, int out) {
    return int64_t{side} * eighths >= int64_t{out} * 8;
  };
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (covers(width, eighths, out_width) && covers(height, eighths, out_height)) return eighths;
  }
  return 8;
}

namespace {

// How one side of the output is made from the decoded pixels along it: output pixel i is the
// sum, for k below count[i], of weights[start[i] + k] times decoded pixel first[i] + k.
struct AxisTaps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<size_t> start;
  std::vector<float> weights;

  void Begin(int first_pixel) {
    first.push_back(first_pixel);
    count.push_back(0);
    start.push_back(weights.size());
  }
  void Add(float weight) {
    weights.push_back(weight);
    ++count.back();
  }
};

// The taps for a side of `source` pixels decoded at `eighths` eighths of it, in `decoded`
// pixels. Decoded pixel j stands for the source pixels [j * 8 / eighths, (j + 1) * 8 / eighths),
// the last one, of a block the side only partly fills, only for the part inside the side: weighed
// by that part, it brings as little as it can of the padding that libjpeg's encoder added beyond
// the edge, which libjpeg's scaling averages in.
AxisTaps MakeTaps(int source, int eighths, int decoded, int out) {
  AxisTaps taps;
  taps.first.reserve(static_cast<size_t>(out));
  taps.count.reserve(static_cast<size_t>(out));
  taps.start.reserve(static_cast<size_t>(out));
  const int64_t span = int64_t{source} * eighths;  // the side in 1/8 of a decoded pixel
  if (span >= int64_t{out} * 8) {
    // Area averaging. Measured in 1/(8 * out) of a decoded pixel, output pixel i spans
    // [i * span, (i + 1) * span) and decoded pixel j spans [j * 8 * out, (j + 1) * 8 * out), so
    // the overlaps are whole numbers and the weights of an output pixel add up to exactly `span`.
    taps.weights.reserve(static_cast<size_t>(decoded) + static_cast<size_t>(out));
    const int64_t pixel = int64_t{out} * 8;
    const double unit = 1.0 / static_cast<double>(span);
    for (int i = 0; i < out; ++i) {
      const int64_t low = i * span;
      const int64_t high = low + span;
      const int64_t first = low / pixel;
      const int64_t last = std::min<int64_t>((high - 1) / pixel, decoded - 1);
      taps.Begin(static_cast<int>(first));
      for (int64_t j = first; j <= last; ++j) {
        const int64_t overlap = std::min(high, (j + 1) * pixel) - std::max(low, j * pixel);
        taps.Add(static_cast<float>(static_cast<double>(overlap) * unit));
      }
    }
    return taps;
  }
  // Bilinear between pixel centres: output pixel i's centre lies at (i + 0.5) * source / out
  // source pixels, which is that times eighths / 8, less 0.5, in decoded pixels; outside the
  // first and last centres the edge pixel is repeated.
  taps.weights.reserve(static_cast<size_t>(out) * 2);
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * static_cast<double>(span) / (8.0 * out) - 0.5;
    if (centre <= 0.0) {
      taps.Begin(0);
      taps.Add(1.0F);
    } else if (centre >= decoded - 1) {
      taps.Begin(decoded - 1);
      taps.Add(1.0F);
    } else {
      const auto left = static_cast<int>(centre);
      const auto fraction = static_cast<float>(centre - left);
      taps.Begin(left);
      taps.Add(1.0F - fraction);
      taps.Add(fraction);
    }
  }
  return taps;
}

// The rows of floats below are padded to whole blocks of this many values, and the loops over
// them go block by block, with no aliasing between their arguments: that way the compiler turns
// each block into a few vector instructions even at -O2, which is most of the speed of a large
// smooth thumbnail.
constexpr size_t kBlock = 8;

size_t PaddedToBlocks(size_t values) { return (values + kBlock - 1) / kBlock * kBlock; }

void SetScaled(float* __restrict sum, const float* __restrict row, float weight, size_t size) {
  for (size_t i = 0; i < size; i += kBlock) {
    for (size_t j = 0; j < kBlock; ++j) sum[i + j] = weight * row[i + j];
  }
}

void AddScaled(float* __restrict sum, const float* __restrict row, float weight, size_t size) {
  for (size_t i = 0; i < size; i += kBlock) {
    for (size_t j = 0; j < kBlock; ++j) sum[i + j] += weight * row[i + j];
  }
}

void ToFloats(const uint8_t* __restrict bytes, float* __restrict values, size_t size) {
  for (size_t i = 0; i < size; i += kBlock) {
    for (size_t j = 0; j < kBlock; ++j) values[i + j] = static_cast<float>(bytes[i + j]);
  }
}

// Rounds to the nearest byte value. The weights are never negative and add up to 1, so a sum
// lies within 0..255 but for rounding errors, which can only take it a little past 255.
void ToBytes(const float* __restrict sum, uint8_t* __restrict bytes, size_t size) {
  for (size_t i = 0; i < size; i += kBlock) {
    for (size_t j = 0; j < kBlock; ++j) {
      bytes[i + j] = static_cast<uint8_t>(static_cast<int>(std::min(sum[i + j] + 0.5F, 255.0F)));
    }
  }
}

}  // namespace

// The output made from the decoded rows: each decoded row is first narrowed (or widened) to the
// output's width, then the output rows are made from those. Each decoded row is read once; an
// output row needs rows after those of the row above it, apart from the last one or two (shared
// at an area's edge, or the pair an enlargement interpolates between), so two narrowed rows
// are kept.
struct SmoothRows::Resampler {
  // For `decoder`, started at `eighths` eighths of the picture's size.
  Resampler(const JpegDecoder& decoder, int eighths, int out_width, int out_height)
      : out_width(out_width),
        out_height(out_height),
        cmyk(decoder.Cmyk()),
        inverted_cmyk(decoder.InvertedCmyk()),
        columns(MakeTaps(decoder.Width(), eighths, decoder.OutputWidth(), out_width)),
        rows(MakeTaps(decoder.Height(), eighths, decoder.OutputHeight(), out_height)),
        decoded_row(static_cast<size_t>(decoder.OutputWidth()) * (cmyk ? 4 : 3)),
        rgb_row(PaddedToBlocks(static_cast<size_t>(decoder.OutputWidth()) * 3)),
        float_row(rgb_row.size()),
        sum(PaddedToBlocks(static_cast<size_t>(out_width) * 3)),
        row(sum.size()) {
    for (std::vector<float>& narrowed_row : narrowed) narrowed_row.resize(sum.size());
  }

  // Decoded row `y` narrowed to the output's width. REQUIRES: y is not below the older of the
  // two rows kept.
  const float* Narrowed(JpegDecoder& decoder, int y) {
    for (int slot = 0; slot < 2; ++slot) {
      if (narrowed_y[slot] == y) return narrowed[slot].data();
    }
    const int slot = narrowed_y[0] < narrowed_y[1] ? 0 : 1;
    // Every row is read, none skipped: libjpeg's skip is not exact for every layout, and an
    // area filter uses every row anyway.
    while (next_decoded_y <= y) {
      decoder.ReadRow(0, decoded_row.data());
      ++next_decoded_y;
    }
    if (cmyk) {
      for (size_t x = 0; x < decoded_row.size() / 4; ++x) {
        ToRgb(decoded_row.data() + x * 4, inverted_cmyk, rgb_row.data() + x * 3);
      }
    } else {
      // Copied rather than read in place: converting libjpeg's freshly written row straight
      // to floats measured a quarter slower for a large picture, the copy's loads being cheaper.
      std::memcpy(rgb_row.data(), decoded_row.data(), decoded_row.size());
    }
    // Converted all at once, in blocks, rather than pixel by pixel as each is weighed.
    ToFloats(rgb_row.data(), float_row.data(), rgb_row.size());
    float* out = narrowed[slot].data();
    for (int x = 0; x < out_width; ++x) {
      const float* pixel = float_row.data() + static_cast<size_t>(columns.first[x]) * 3;
      const float* weight = columns.weights.data() + columns.start[x];
      float r = 0;
      float g = 0;
      float b = 0;
      for (int k = 0; k < columns.count[x]; ++k, pixel += 3) {
        r += weight[k] * pixel[0];
        g += weight[k] * pixel[1];
        b += weight[k] * pixel[2];
      }
      out[static_cast<size_t>(x) * 3] = r;
      out[static_cast<size_t>(x) * 3 + 1] = g;
      out[static_cast<size_t>(x) * 3 + 2] = b;
    }
    narrowed_y[slot] = y;
    return out;
  }

  const uint8_t* NextRow(JpegDecoder& decoder) {
    const int y = next_y++;
    const float* weight = rows.weights.data() + rows.start[y];
    for (int k = 0; k < rows.count[y]; ++k) {
      const float* narrowed_row = Narrowed(decoder, rows.first[y] + k);
      if (k == 0) {
        SetScaled(sum.data(), narrowed_row, weight[k], sum.size());
      } else {
        AddScaled(sum.data(), narrowed_row, weight[k], sum.size());
      }
    }
    ToBytes(sum.data(), row.data(), sum.size());
    return row.data();
  }

  const int out_width;
  const int out_height;
  const bool cmyk;
  const bool inverted_cmyk;
  const AxisTaps columns;
  const AxisTaps rows;
  std::vector<uint8_t> decoded_row;  // one row as libjpeg gives it
  std::vector<uint8_t> rgb_row;      // that row as RGB, padded to whole blocks
  std::vector<float> float_row;      // and as floats
  std::vector<float> narrowed[2];    // padded as `sum`, the padding 0
  int narrowed_y[2] = {-1, -1};
  std::vector<float> sum;    // out_width * 3 values, padded to whole blocks
  std::vector<uint8_t> row;  // the output row handed out, likewise padded
  int next_y = 0;
  int next_decoded_y = 0;
};

SmoothRows::SmoothRows(const JpegImage& image, int out_width, int out_height)
    : decoder_(std::make_unique<JpegDecoder>(image)) {
  assert(out_width >= 1 && out_height >= 1);
  // The header as read now decides the scale, whatever the image was loaded with.
  const int eighths = SmoothScale(decoder_->Width(), decoder_->Height(), out_width, out_height);
  decoder_->Start(eighths);
  // The taps rely on libjpeg-turbo's sizes, every eighth rounded up; a libjpeg without its
  // scaling extension would round the scale itself up to 1/4, 1/2 or 1, and the taps would then
  // read past the rows it gives.
  const auto scaled = [eighths](int side) { return (int64_t{side} * eighths + 7) / 8; };
  if (decoder_->OutputWidth() != scaled(decoder_->Width()) ||
      decoder_->OutputHeight() != scaled(decoder_->Height())) {
    throw Failure(Named(image.Path(), "JPEG library did not scale the picture to " +
                                          std::to_string(eighths) + "/8"));
  }
  resampler_ = std::make_unique<Resampler>(*decoder_, eighths, out_width, out_height);
}

SmoothRows::~SmoothRows() = default;

const uint8_t* SmoothRows::NextRow() {
  assert(resampler_->next_y < resampler_->out_height);
  const uint8_t* row = resampler_->NextRow(*decoder_);
  // As in StretchedRows: the rows below the last one used are never decoded, and the decoder's
  // memory goes as soon as the picture is complete.
  if (resampler_->next_y == resampler_->out_height) decoder_.reset();
  return row;
}

// ---------------------------------------------------------------------------------------------
// Encoding.

constexpr size_t kOutputBufferSize = 65536;

struct JpegRowWriter::Job {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  jpeg_destination_mgr dest;
  JOCTET buffer[kOutputBufferSize];
  const ByteSink* sink;
  std::exception_ptr* sink_failure;
  int width;
  int height;
  int quality;
  const uint8_t* row;  // for WriteRowBody
};

namespace {

using WriterJob = JpegRowWriter::Job;

WriterJob* JobOf(j_compress_ptr cinfo) { return static_cast<WriterJob*>(cinfo->client_data); }

// Hands bytes to the sink; false when it threw, what it threw being kept. Kept apart from the
// callbacks so that no exception and no C++ object is alive when they longjmp out of libjpeg.
bool Deliver(WriterJob* job, size_t size) noexcept {
  try {
    (*job->sink)(reinterpret_cast<const char*>(job->buffer), size);
    return true;
  } catch (...) {
    *job->sink_failure = std::current_exception();
    return false;
  }
}

void InitDestination(j_compress_ptr cinfo) {
  WriterJob* job = JobOf(cinfo);
  job->dest.next_output_byte = job->buffer;
  job->dest.free_in_buffer = sizeof job->buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  WriterJob* job = JobOf(cinfo);
  if (!Deliver(job, sizeof job->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  job->dest.next_output_byte = job->buffer;
  job->dest.free_in_buffer = sizeof job->buffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  WriterJob* job = JobOf(cinfo);
  if (!Deliver(job, sizeof job->buffer - job->dest.free_in_buffer)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

void StartCompressBody(WriterJob* job) {
  j_compress_ptr cinfo = &job->cinfo;
  jpeg_create_compress(cinfo);
  cinfo->client_data = job;
  job->dest.init_destination = InitDestination;
  job->dest.empty_output_buffer = EmptyOutputBuffer;
  job->dest.term_destination = TermDestination;
  cinfo->dest = &job->dest;
  cinfo->image_width = static_cast<JDIMENSION>(job->width);
  cinfo->image_height = static_cast<JDIMENSION>(job->height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
}

void WriteRowBody(WriterJob* job) {
  // libjpeg takes non-const rows but only reads them.
  JSAMPROW row = const_cast<uint8_t*>(job->row);
  jpeg_write_scanlines(&job->cinfo, &row, 1);
}

void FinishCompressBody(WriterJob* job) { jpeg_finish_compress(&job->cinfo); }

}  // namespace

void JpegRowWriter::JobDeleter::operator()(Job* job) const {
  jpeg_destroy_compress(&job->cinfo);
  delete job;
}

JpegRowWriter::JpegRowWriter(int width, int height, int quality, ByteSink sink, std::string name)
    : name_(std::move(name)), sink_(std::move(sink)), job_(new Job{}) {
  InitErrorManager(&job_->err);
  job_->cinfo.err = &job_->err.pub;
  job_->sink = &sink_;
  job_->sink_failure = &sink_failure_;
  job_->width = width;
  job_->height = height;
  job_->quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  Run(StartCompressBody);
}

JpegRowWriter::~JpegRowWriter() = default;

void JpegRowWriter::Run(void (*body)(Job*)) {
  if (RunGuarded(job_.get(), body)) return;
  if (sink_failure_) std::rethrow_exception(sink_failure_);
  throw Failure(Named(name_, job_->err.message));
}

void JpegRowWriter::WriteRow(const uint8_t* rgb) {
  job_->row = rgb;
  Run(WriteRowBody);
}

void JpegRowWriter::Finish() { Run(FinishCompressBody); }

std::string JpegCodecVersion() {
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
  return "libjpeg-turbo " + std::to_string(LIBJPEG_TURBO_VERSION_NUMBER);
#else
  return "libjpeg " + std::to_string(JPEG_LIB_VERSION);
#endif
}

RgbImage StretchNearest(const RgbImage& source, int out_width, int out_height) {
  RgbImage out(out_width, out_height);
  for (int y = 0; y < out_height; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * source.height / out_height);
    for (int x = 0; x < out_width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * source.width / out_width);
      std::memcpy(out.Row(y) + static_cast<size_t>(x) * 3,
                  source.Row(sy) + static_cast<size_t>(sx) * 3, 3);
    }
  }
  return out;
}

std::string EncodeJpeg(const RgbImage& image, int quality) {
  std::string bytes;
  JpegRowWriter writer(image.width, image.height, quality,
                       [&bytes](const char* data, size_t size) { bytes.append(data, size); });
  for (int y = 0; y < image.height; ++y) writer.WriteRow(image.Row(y));
  writer.Finish();
  return bytes;
}

}  // namespace vellumix
