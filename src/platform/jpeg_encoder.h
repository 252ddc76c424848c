// SPDX-License-Identifier: GPL-2.0-or-later
// The JPEG encoder over libjpeg-turbo's jpeglib API, the counterpart of the decoder in
// platform/jpeg_image.h: rows in, JPEG bytes out as they are made. libjpeg's errors never end the
// process: they become Failure exceptions carrying libjpeg's own message, while what the bytes'
// receiver throws passes on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rgb_image.h"

namespace vellumix {

// Where encoded bytes go, as they are made. It may throw; the encoder then stops and the
// exception passes on unchanged.
using ByteSink = std::function<void(const char* data, size_t size)>;

// Encodes a picture handed over row by row as a baseline JPEG with three components:
// jpeg_set_defaults, then jpeg_set_quality(quality, TRUE) with quality clamped to 1..100;
// everything else at libjpeg's defaults. The bytes go to the sink in pieces as they are made, so
// nothing here grows with the picture.
class JpegRowWriter {
 public:
  // `name`, when not empty, starts every failure's message ("<name>: <message>"). Throws Failure.
  JpegRowWriter(int width, int height, int quality, ByteSink sink, std::string name = "");
  ~JpegRowWriter();
  JpegRowWriter(const JpegRowWriter&) = delete;
  JpegRowWriter& operator=(const JpegRowWriter&) = delete;

  // Writes a marker right after those libjpeg writes itself (JFIF), in the order of the calls:
  // `code` is 0xE0 + n for APPn, 0xFE for a comment, and `data` what follows the length bytes,
  // at most 65533 bytes. For metadata carried over from another file (EXIF, XMP, a colour
  // profile). REQUIRES: no row written yet. Throws Failure ("Bogus marker length" for data
  // too long), or what the sink throws.
  void WriteMarker(int code, std::string_view data);
  // Encodes the next row: width RGB pixels. REQUIRES: fewer than height rows written so far.
  // Throws Failure, or what the sink throws.
  void WriteRow(const uint8_t* rgb);
  // Completes the file, its last bytes handed to the sink. REQUIRES: every row written. Throws
  // Failure, or what the sink throws.
  void Finish();

  struct Job;  // libjpeg's structs, defined where they are used

 private:
  struct JobDeleter {
    void operator()(Job* job) const;
  };
  void Run(void (*body)(Job*));

  std::string name_;
  ByteSink sink_;
  std::exception_ptr sink_failure_;  // what the sink threw, to be rethrown past libjpeg
  std::unique_ptr<Job, JobDeleter> job_;
};

// The bytes of `image` encoded through JpegRowWriter. Throws Failure (an image without pixels
// is one).
std::string EncodeJpeg(const RgbImage& image, int quality);

}  // namespace vellumix
