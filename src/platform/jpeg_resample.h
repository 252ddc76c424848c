// SPDX-License-Identifier: GPL-2.0-or-later
// The row makers: a JpegImage's picture at another size, made row by row as JpegDecoder decodes
// it, either sampled (StretchedRows, by nearest neighbour) or smooth (SmoothRows, libjpeg's
// scaled decode then area averaging). They are pixel arithmetic over the decoder's rows and
// need nothing of libjpeg; memory stays bounded for any source and output size, beyond the
// coefficients a buffered source needs, and the decoder's limits and its gate for large
// buffered decodes hold for them as for every decode.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"

namespace vellumix {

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
  // REQUIRES: out_width >= 1, out_height >= 1; `image` outlives this when it was made from
  // bytes. Throws Failure ("<path>: <message>") on a fatal decoder error or a limit.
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

// The plain nearest-neighbour stretch that StretchedRows samples by: no smoothing; rows and
// columns are dropped when reducing and repeated when enlarging.
RgbImage StretchNearest(const RgbImage& source, int out_width, int out_height);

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
  // REQUIRES: out_width >= 1, out_height >= 1; `image` outlives this when it was made from
  // bytes. Throws Failure ("<path>: <message>") on a fatal decoder error or a limit.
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

// The resampling SmoothRows applies to the picture libjpeg decodes at `eighths` eighths of a
// width x height source: `scaled` is that picture, each side (side * eighths + 7) / 8 pixels as
// libjpeg-turbo rounds it, and the result is what SmoothRows makes of it at out_width x
// out_height. The plain form, whole in memory, as StretchNearest is StretchedRows'; it knows
// nothing of JPEG. REQUIRES: 1 <= eighths <= 8, `scaled` of that size, out_width >= 1,
// out_height >= 1.
RgbImage ResampleSmooth(const RgbImage& scaled, int width, int height, int eighths, int out_width,
                        int out_height);

}  // namespace vellumix
