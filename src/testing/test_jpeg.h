// SPDX-License-Identifier: GPL-2.0-or-later
// Test JPEGs made through libjpeg at exact sizes, with a picture whose every pixel is predictable
// enough to tell rows and columns apart after scaling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct jpeg_compress_struct;

namespace vellumix::testing {

// `pixels` (width * components bytes a row: grey, RGB or CMYK for 1, 3 or 4 components) encoded
// with libjpeg's defaults, after which `configure` may set anything else (quality, sampling
// factors, colour space, progression, ...). Throws std::runtime_error with libjpeg's message.
std::string EncodePixels(int width, int height, int components, const std::vector<uint8_t>& pixels,
                         const std::function<void(jpeg_compress_struct&)>& configure);

enum class Sampling { k420, k422, k444, kGrey };

struct TestJpegOptions {
  Sampling sampling = Sampling::k420;
  bool progressive = false;
  int quality = 90;
};

// A width x height JPEG of a smooth colour gradient with a few sharp stripes.
std::string MakeTestJpeg(int width, int height, TestJpegOptions options = {});

// A JPEG of one solid colour (r, g, b).
std::string MakeSolidJpeg(int width, int height, int r, int g, int b);

// `jpeg` with the picture size in its frame header (SOF0, SOF1 or SOF2) replaced, as a damaged
// or hostile file could claim; the entropy-coded data stays that of the real picture, so a
// decoder runs out of it and fills the rest.
std::string WithClaimedSize(std::string jpeg, int width, int height);

// The number of scans (SOS markers) in `jpeg`, found by walking its marker segments and
// entropy-coded data.
int CountScans(const std::string& jpeg);

// `jpeg`, which must end with its last scan and EOI as the encoder writes it, with that last scan
// repeated `copies` more times before EOI: a file with as many scans as a test needs, each a
// valid one that libjpeg only warns about.
std::string WithRepeatedLastScan(const std::string& jpeg, int copies);

}  // namespace vellumix::testing
