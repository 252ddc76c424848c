// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_encoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/jpeg_errors.h"

namespace vellumix {
namespace {

// The sink gets pieces of exactly this many bytes while rows are compressed, then one shorter
// piece holding the rest when the file is completed.
constexpr size_t kOutputBufferSize = 65536;

}  // namespace

// The writer allocates this with new Job{}, so its fields start zeroed, and it stays at one heap
// address for the writer's whole life because libjpeg keeps pointers to its err, dest and buffer.
struct JpegRowWriter::Job {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  jpeg_destination_mgr dest;
  JOCTET buffer[kOutputBufferSize];
  const ByteSink* sink;
  // Points at the writer's sink_failure_, so that Run can rethrow what the sink threw once libjpeg
  // has jumped back out.
  std::exception_ptr* sink_failure;
  int width;
  int height;
  int quality;
  // Run passes the body only the Job, so the arguments of WriteRow and WriteMarker travel here and
  // are read only during that call.
  const uint8_t* row;  // for WriteRowBody
  int marker_code;     // for WriteMarkerBody
  std::string_view marker_data;
};

namespace {

using WriterJob = JpegRowWriter::Job;

// StartCompressBody sets client_data to the Job, so each destination callback reaches the buffer
// and the sink through this.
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

// jpeg_start_compress calls this, handing libjpeg the whole empty buffer.
void InitDestination(j_compress_ptr cinfo) {
  WriterJob* job = JobOf(cinfo);
  job->dest.next_output_byte = job->buffer;
  job->dest.free_in_buffer = sizeof job->buffer;
}

// libjpeg calls this only when the buffer is full, so all of it goes out; returning TRUE means
// libjpeg never suspends.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  WriterJob* job = JobOf(cinfo);
  if (!Deliver(job, sizeof job->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  job->dest.next_output_byte = job->buffer;
  job->dest.free_in_buffer = sizeof job->buffer;
  return TRUE;
}

// Called from jpeg_finish_compress, this sends only the filled part: if 1000 bytes were written,
// free_in_buffer is 64536 and 65536 - 64536 = 1000 bytes go out.
void TermDestination(j_compress_ptr cinfo) {
  WriterJob* job = JobOf(cinfo);
  if (!Deliver(job, sizeof job->buffer - job->dest.free_in_buffer)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// The constructor attaches the error manager before this runs, so an error inside
// jpeg_create_compress also jumps back to RunGuarded.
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
  // jpeg_set_defaults picks its settings from in_color_space, so the colour space must be set
  // before this call.
  jpeg_set_defaults(cinfo);
  // With force_baseline TRUE, every quantisation entry is capped at 255, so the output stays
  // baseline even at quality 1.
  jpeg_set_quality(cinfo, job->quality, TRUE);
  // This writes the JFIF header, so WriteMarker only works after it and before the first row.
  jpeg_start_compress(cinfo, TRUE);
}

void WriteRowBody(WriterJob* job) {
  // libjpeg takes non-const rows but only reads them.
  JSAMPROW row = const_cast<uint8_t*>(job->row);
  // When the buffer fills during this call, EmptyOutputBuffer delivers it to the sink from inside.
  jpeg_write_scanlines(&job->cinfo, &row, 1);
}

void WriteMarkerBody(WriterJob* job) {
  // Data longer than 65533 bytes makes libjpeg fail with "Bogus marker length", which Run turns
  // into a Failure.
  jpeg_write_marker(&job->cinfo, job->marker_code,
                    reinterpret_cast<const JOCTET*>(job->marker_data.data()),
                    static_cast<unsigned int>(job->marker_data.size()));
}

// This flushes what is left through TermDestination.
void FinishCompressBody(WriterJob* job) { jpeg_finish_compress(&job->cinfo); }

}  // namespace

void JpegRowWriter::JobDeleter::operator()(Job* job) const {
  jpeg_destroy_compress(&job->cinfo);
  delete job;
}

JpegRowWriter::JpegRowWriter(int width, int height, int quality, ByteSink sink, std::string name)
    : name_(std::move(name)), sink_(std::move(sink)), job_(new Job{}) {
  // The error manager must be in place before the first libjpeg call, so that every fatal error
  // jumps back to RunGuarded instead of ending the process.
  InitJpegErrorManager(&job_->err);
  job_->cinfo.err = &job_->err.pub;
  job_->sink = &sink_;
  job_->sink_failure = &sink_failure_;
  job_->width = width;
  job_->height = height;
  // For example, 0 and -5 both become 1, and 101 becomes 100.
  job_->quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  // If this throws, job_ is already built, so its deleter still runs jpeg_destroy_compress.
  Run(StartCompressBody);
}

// job_ is declared last, so it is destroyed first, before the sink_ and sink_failure_ it points
// at.
JpegRowWriter::~JpegRowWriter() = default;

void JpegRowWriter::Run(void (*body)(Job*)) {
  if (RunGuarded(job_.get(), body)) return;
  // A stored sink exception wins over libjpeg's JERR_FILE_WRITE message, so the caller sees what
  // the sink threw.
  if (sink_failure_) std::rethrow_exception(sink_failure_);
  throw Failure(Named(name_, job_->err.message));
}

void JpegRowWriter::WriteRow(const uint8_t* rgb) {
  job_->row = rgb;
  Run(WriteRowBody);
}

void JpegRowWriter::WriteMarker(int code, std::string_view data) {
  job_->marker_code = code;
  job_->marker_data = data;
  Run(WriteMarkerBody);
}

void JpegRowWriter::Finish() { Run(FinishCompressBody); }

// A picture with no pixels makes jpeg_start_compress fail in the constructor, which throws
// Failure.
std::string EncodeJpeg(const RgbImage& image, int quality) {
  std::string bytes;
  JpegRowWriter writer(image.width, image.height, quality,
                       [&bytes](const char* data, size_t size) { bytes.append(data, size); });
  // Each row is width * 3 RGB bytes, the layout that StartCompressBody declares.
  for (int y = 0; y < image.height; ++y) writer.WriteRow(image.Row(y));
  writer.Finish();
  return bytes;
}

}  // namespace vellumix
