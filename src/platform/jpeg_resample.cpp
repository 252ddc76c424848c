// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_resample.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"

namespace vellumix {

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
    decoder_->ReadRow(static_cast<int>(skip), source_row_.get());
    const bool cmyk = decoder_->Cmyk();
    const bool inverted = decoder_->InvertedCmyk();
    uint8_t* out = row_.get();
    for (int x = 0; x < out_width_; ++x) {
      const size_t sx = static_cast<size_t>(columns_[x]);
      if (cmyk) {
        JpegDecoder::CmykToRgb(source_row_.get() + sx * 4, inverted,
                               out + static_cast<size_t>(x) * 3);
      } else {
        std::memcpy(out + static_cast<size_t>(x) * 3, source_row_.get() + sx * 3, 3);
      }
    }
    last_source_y_ = source_y;
  }
  // The rows below the last one sampled are never decoded (JpegDecoder::Finish() would insist
  // on them), and the coefficients of a buffered source go now, not when the caller is done.
  if (next_y_ == out_height_) decoder_.reset();
  return row_.get();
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
// are kept. The rows come from a reader, so that the same arithmetic serves the decoder and
// ResampleSmooth's picture in memory.
struct SmoothRows::Resampler {
  // For a width x height source decoded at `eighths` eighths of its size, each side rounded up;
  // `cmyk` rows are converted, Adobe-inverted or not, before anything else.
  Resampler(int width, int height, int eighths, bool cmyk, bool inverted_cmyk, int out_width,
            int out_height)
      : out_width(out_width),
        out_height(out_height),
        cmyk(cmyk),
        inverted_cmyk(inverted_cmyk),
        columns(MakeTaps(width, eighths, Scaled(width, eighths), out_width)),
        rows(MakeTaps(height, eighths, Scaled(height, eighths), out_height)),
        decoded_row(static_cast<size_t>(Scaled(width, eighths)) * (cmyk ? 4 : 3)),
        rgb_row(PaddedToBlocks(static_cast<size_t>(Scaled(width, eighths)) * 3)),
        float_row(rgb_row.size()),
        sum(PaddedToBlocks(static_cast<size_t>(out_width) * 3)),
        row(sum.size()) {
    for (std::vector<float>& narrowed_row : narrowed) narrowed_row.resize(sum.size());
  }

  // The side libjpeg-turbo decodes `side` pixels to at `eighths` eighths.
  static int Scaled(int side, int eighths) {
    return static_cast<int>((int64_t{side} * eighths + 7) / 8);
  }

  // Decoded row `y` narrowed to the output's width; read_row(bytes) reads the next decoded row.
  // REQUIRES: y is not below the older of the two rows kept.
  template <typename ReadRow>
  const float* Narrowed(ReadRow& read_row, int y) {
    for (int slot = 0; slot < 2; ++slot) {
      if (narrowed_y[slot] == y) return narrowed[slot].data();
    }
    const int slot = narrowed_y[0] < narrowed_y[1] ? 0 : 1;
    // Every row is read, none skipped: libjpeg's skip is not exact for every layout, and an
    // area filter uses every row anyway.
    while (next_decoded_y <= y) {
      read_row(decoded_row.data());
      ++next_decoded_y;
    }
    if (cmyk) {
      for (size_t x = 0; x < decoded_row.size() / 4; ++x) {
        JpegDecoder::CmykToRgb(decoded_row.data() + x * 4, inverted_cmyk, rgb_row.data() + x * 3);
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

  template <typename ReadRow>
  const uint8_t* NextRow(ReadRow& read_row) {
    const int y = next_y++;
    const float* weight = rows.weights.data() + rows.start[y];
    for (int k = 0; k < rows.count[y]; ++k) {
      const float* narrowed_row = Narrowed(read_row, rows.first[y] + k);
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
  std::vector<uint8_t> decoded_row;  // one row as the reader gives it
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
  const int width = decoder_->Width();
  const int height = decoder_->Height();
  const int eighths = SmoothScale(width, height, out_width, out_height);
  // The decoder makes sure that its rows have the size the taps are made for.
  decoder_->Start(eighths);
  assert(decoder_->OutputWidth() == Resampler::Scaled(width, eighths));
  assert(decoder_->OutputHeight() == Resampler::Scaled(height, eighths));
  resampler_ = std::make_unique<Resampler>(width, height, eighths, decoder_->Cmyk(),
                                           decoder_->InvertedCmyk(), out_width, out_height);
}

SmoothRows::~SmoothRows() = default;

const uint8_t* SmoothRows::NextRow() {
  assert(resampler_->next_y < resampler_->out_height);
  const auto read_row = [decoder = decoder_.get()](uint8_t* row) { decoder->ReadRow(0, row); };
  const uint8_t* row = resampler_->NextRow(read_row);
  // As in StretchedRows: the rows below the last one used are never decoded, and the decoder's
  // memory goes as soon as the picture is complete.
  if (resampler_->next_y == resampler_->out_height) decoder_.reset();
  return row;
}

RgbImage ResampleSmooth(const RgbImage& scaled, int width, int height, int eighths, int out_width,
                        int out_height) {
  assert(eighths >= 1 && eighths <= 8 && out_width >= 1 && out_height >= 1);
  assert(scaled.width == SmoothRows::Resampler::Scaled(width, eighths));
  assert(scaled.height == SmoothRows::Resampler::Scaled(height, eighths));
  SmoothRows::Resampler resampler(width, height, eighths, false, false, out_width, out_height);
  int next_y = 0;
  const auto read_row = [&scaled, &next_y](uint8_t* row) {
    std::memcpy(row, scaled.Row(next_y++), static_cast<size_t>(scaled.width) * 3);
  };
  RgbImage out(out_width, out_height);
  const size_t stride = static_cast<size_t>(out_width) * 3;
  for (int y = 0; y < out_height; ++y) std::memcpy(out.Row(y), resampler.NextRow(read_row), stride);
  return out;
}

// JpegImage's whole-picture decodes, declared with it and made here by the row makers.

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

}  // namespace vellumix
