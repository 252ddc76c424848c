// SPDX-License-Identifier: GPL-2.0-or-later
// JpegImage is one JPEG photo and its pixel size, over libjpeg-turbo's jpeglib API. A photo loaded
// from a file is never held in memory: its header is read from the file, decoding streams from
// the file, and its copy is streamed from file to file. libjpeg's errors never end the process:
// they become Failure exceptions carrying libjpeg's own message after the photo's path, while
// corrupt-data warnings are counted and do not fail.
//
// Resources stay bounded for any input:
// - a source of more than kMaxSourcePixels pixels is refused when it is loaded;
// - a source that libjpeg must buffer whole to decode (progressive, or one scan per component)
//   needs all its DCT coefficients, 128 bytes a block; more than kMaxDecoderMemory of them is
//   refused before anything is allocated, and above kLargeDecodeMemory only one such decode runs
//   at a time in the whole process, the others waiting for it;
// - a decode stops past kMaxScans scans;
// - decoding and encoding go row by row, so the pictures themselves are never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/rgb_image.h"

namespace vellumix {

// The largest source accepted, in pixels (width times height): a gigapixel, far beyond any
// camera, while the 65500 x 65500 that libjpeg accepts would be over four times as much. A
// baseline source of that size is sampled in little memory, but takes seconds to decode.
inline constexpr int64_t kMaxSourcePixels = 1'000'000'000;
// libjpeg's memory for one decode of a buffered source: room for the coefficients of a
// progressive 4:2:0 picture of about 350 megapixels (4:4:4, about 175). A buffered source meets
// this limit before the pixel limit: the coefficients of a gigapixel would take 3 to 6 GB, which
// a file of a few hundred bytes could then claim.
inline constexpr int64_t kMaxDecoderMemory = int64_t{1} << 30;
// Buffered decodes needing more than this (a 4:2:0 picture of about 22 megapixels) run one at a
// time across all threads.
inline constexpr int64_t kLargeDecodeMemory = int64_t{64} << 20;
// The most scans a decode reads, as libjpeg-turbo's own tools allow: a real progressive file has
// about ten, while each scan of a hostile file can cost a pass over the whole picture.
inline constexpr int kMaxScans = 500;

class JpegImage {
 public:
  // Opens the file and reads its header for the pixel size; the rest of the file is not read.
  // Throws Failure naming the path when the file cannot be opened or is not a regular file (a
  // FIFO, a device, a folder), when libjpeg rejects the header ("<path>: Not a JPEG file: starts
  // with 0x.. 0x..") or when the picture has more than kMaxSourcePixels pixels.
  static JpegImage Load(const std::string& path);
  // The same from bytes held in memory (kept by the image); failures carry no path.
  static JpegImage FromBytes(std::string bytes);

  // The path the image was loaded from, as given; "" for one made from bytes.
  const std::string& Path() const { return path_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Writes the image's bytes unchanged to `path`, replacing an existing file: a loaded image's
  // file is streamed by CopyFileContents. Returns the identity of the file written. Throws
  // Failure naming the path that failed.
  FileId SaveTo(const std::string& path) const;

  // The picture stretched to out_width x out_height, whole; see StretchedRows for the pixels.
  // Memory grows with the output, so a run streams StretchedRows instead.
  // REQUIRES: out_width >= 1, out_height >= 1. Throws Failure as StretchedRows does.
  RgbImage DecodeStretched(int out_width, int out_height) const;

  // The picture made smooth at out_width x out_height, whole; see SmoothRows for the pixels.
  // Memory grows with the output, so a run streams SmoothRows instead.
  // REQUIRES: out_width >= 1, out_height >= 1. Throws Failure as SmoothRows does.
  RgbImage DecodeSmooth(int out_width, int out_height) const;

  // The whole picture at full size; the straightforward reference for tests.
  RgbImage DecodeFull() const;

 private:
  friend class JpegDecoder;

  JpegImage(std::string path, std::string bytes, int width, int height)
      : path_(std::move(path)), bytes_(std::move(bytes)), width_(width), height_(height) {}

  std::string path_;
  std::string bytes_;  // only for an image made from bytes
  int width_ = 0;
  int height_ = 0;
};

class JpegDecoder;

// The picture of a JpegImage decoded with libjpeg's default decompression settings to RGB (a
// greyscale source becomes grey RGB; a CMYK or YCCK source, which libjpeg cannot turn into RGB,
// is decoded as CMYK and converted here, Adobe-inverted when it carries an Adobe marker) and
// stretched to out_width x out_height by nearest neighbour: output pixel (x, y) takes source
// pixel (x * Width() / out_width, y * Height() / out_height). Rows are delivered one at a time;
// source rows that no output row uses are skipped while decoding and only one is held, so memory
// stays bounded for any source and output size (beyond the coefficients a buffered source
// needs). The pixels equal those of DecodeFull() followed by StretchNearest().
class StretchedRows {
 public:
  // Opens the image and starts decoding; waits while another large buffered decode runs.
  // REQUIRES: out_width >= 1, out_height >= 1. Throws Failure ("<path>: <message>") on a fatal
  // decoder error or a limit.
  StretchedRows(const JpegImage& image, int out_width, int out_height);
  ~StretchedRows();
  StretchedRows(const StretchedRows&) = delete;
  StretchedRows& operator=(const StretchedRows&) = delete;

  // The next output row, top to bottom: out_width RGB pixels, valid until the next call. The
  // decoder and its memory are released once the last row has been delivered.
  // REQUIRES: called at most out_height times. Throws Failure on a fatal decoder error.
  const uint8_t* NextRow();

 private:
  std::unique_ptr<JpegDecoder> decoder_;
  const int source_width_;
  const int source_height_;
  const int out_width_;
  const int out_height_;
  std::unique_ptr<int[]> columns_;         // the source column of each output column
  std::unique_ptr<uint8_t[]> source_row_;  // one decoded source row, up to 4 bytes a pixel
  std::unique_ptr<uint8_t[]> row_;         // the output row handed out
  int next_y_ = 0;
  int64_t last_source_y_ = -1;
};

// The eighths of its size at which SmoothRows has libjpeg decode a width x height picture for an
// out_width x out_height output: the smallest scale, 1 to 8, at which each side, times the scale
// over 8, is at least the output's (libjpeg rounds the decoded size up, but a part-filled last
// block stands for less than a pixel); 8 when even the full size is smaller on some side.
int SmoothScale(int width, int height, int out_width, int out_height);

// The picture of a JpegImage at out_width x out_height without the aliasing of StretchedRows:
// libjpeg decodes it at SmoothScale() eighths of its size (a cheaper inverse DCT that drops the
// detail the output cannot show anyway), then each side is reduced to the output's by area
// averaging, every output pixel the mean of the decoded area it covers (a decoded pixel of a
// part-filled last block weighed by the part of it inside the picture), or, where the decoded
// side is smaller, enlarged by bilinear interpolation between pixel centres, the edge pixels
// repeated beyond the outermost centres. At full scale and size the pixels are DecodeFull's.
// Colours come as StretchedRows gives them (a greyscale source grey, a CMYK or YCCK one
// converted per pixel before averaging). Every decoded row is read, one at a time, and besides it
// only two rows the width of the output are kept, so memory stays bounded as it does for
// StretchedRows; the decoder's limits and its gate for large buffered decodes hold the same.
class SmoothRows {
 public:
  // Opens the image and starts decoding; waits while another large buffered decode runs.
  // REQUIRES: out_width >= 1, out_height >= 1. Throws Failure ("<path>: <message>") on a fatal
  // decoder error or a limit.
  SmoothRows(const JpegImage& image, int out_width, int out_height);
  ~SmoothRows();
  SmoothRows(const SmoothRows&) = delete;
  SmoothRows& operator=(const SmoothRows&) = delete;

  // The next output row, top to bottom: out_width RGB pixels, valid until the next call. The
  // decoder and its memory are released once the last row has been delivered.
  // REQUIRES: called at most out_height times. Throws Failure on a fatal decoder error.
  const uint8_t* NextRow();

  struct Resampler;  // defined where it is used

 private:
  std::unique_ptr<JpegDecoder> decoder_;
  std::unique_ptr<Resampler> resampler_;
};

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

// The plain nearest-neighbour stretch that StretchedRows samples by: no smoothing; rows and
// columns are dropped when reducing and repeated when enlarging.
RgbImage StretchNearest(const RgbImage& source, int out_width, int out_height);

// The JPEG library this program was built with and its version, e.g. "libjpeg-turbo 2001005":
// decoded and encoded pixels may change with it.
std::string JpegCodecVersion();

// Encodes `image` through JpegRowWriter. Throws Failure.
std::string EncodeJpeg(const RgbImage& image, int quality);

}  // namespace vellumix
