// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the tiny JPEG seeds of the jpeg fuzzer into the folder named on the command line: the
// samplings and modes the tests' picture maker offers, plus the encodings it does not (CMYK and
// YCCK with an Adobe marker, restart markers, arithmetic coding, optimised tables), which libjpeg
// reads through other paths. Odd sizes leave partial blocks at the right and bottom edges.
// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
// clang-format on

#include "testing/test_jpeg.h"

namespace {

using vellumix::testing::EncodePixels;
using vellumix::testing::MakeTestJpeg;
using vellumix::testing::Sampling;
using vellumix::testing::TestJpegOptions;

struct Variant {
  J_COLOR_SPACE space;  // of the file; the input is RGB, or CMYK for the four-component spaces
  int restart_rows;
  bool arithmetic;
  bool optimize;
};

std::string Encode(int width, int height, const Variant& v) {
  const bool four = v.space == JCS_CMYK || v.space == JCS_YCCK;
  const int components = four ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * components];
      p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      p[2] = static_cast<uint8_t>((x + y) % 3 * 100);
      if (four) p[3] = static_cast<uint8_t>(x % 2 ? 40 : 200);
    }
  }
  return EncodePixels(width, height, components, pixels, [&](jpeg_compress_struct& cinfo) {
    jpeg_set_colorspace(&cinfo, v.space);  // CMYK and YCCK get the Adobe marker
    jpeg_set_quality(&cinfo, 75, TRUE);
    cinfo.restart_in_rows = v.restart_rows;
    cinfo.arith_code = v.arithmetic ? TRUE : FALSE;
    cinfo.optimize_coding = v.optimize ? TRUE : FALSE;
  });
}

void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 64;
  }
  const std::string folder = argv[1];
  Write(folder, "baseline-420.jpg", MakeTestJpeg(17, 13, {Sampling::k420, false, 75}));
  Write(folder, "baseline-422.jpg", MakeTestJpeg(16, 9, {Sampling::k422, false, 75}));
  Write(folder, "baseline-444.jpg", MakeTestJpeg(9, 9, {Sampling::k444, false, 75}));
  Write(folder, "grey.jpg", MakeTestJpeg(11, 7, {Sampling::kGrey, false, 75}));
  Write(folder, "progressive-420.jpg", MakeTestJpeg(19, 17, {Sampling::k420, true, 75}));
  Write(folder, "progressive-grey.jpg", MakeTestJpeg(8, 8, {Sampling::kGrey, true, 75}));
  Write(folder, "cmyk-adobe.jpg", Encode(10, 6, {JCS_CMYK, 0, false, false}));
  Write(folder, "ycck-adobe.jpg", Encode(10, 6, {JCS_YCCK, 0, false, false}));
  Write(folder, "restart-markers.jpg", Encode(24, 24, {JCS_YCbCr, 1, false, false}));
  Write(folder, "arithmetic.jpg", Encode(12, 10, {JCS_YCbCr, 0, true, false}));
  Write(folder, "optimized.jpg", Encode(12, 10, {JCS_YCbCr, 0, false, true}));
  return 0;
}
