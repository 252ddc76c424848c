// SPDX-License-Identifier: GPL-2.0-or-later
#include "photo_like.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace vellumix::bench {

void WritePhotoLike(const std::filesystem::path& path, int width, int height, bool progressive,
                    unsigned seed) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);  // a failure here ends the benchmark with libjpeg's message
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space to choose the JPEG colour space and sampling, so the
  // four fields above must be set before it.
  jpeg_set_defaults(&cinfo);
  // TRUE keeps every quantisation value within 255, so baseline decoders can read the file.
  jpeg_set_quality(&cinfo, 92, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // Xorshift state, seeded per picture: the same seed gives the same noise and so the same file.
  uint32_t noise = 2463534242u + seed * 2654435761u;
  const double phase = seed * 0.7;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // The remainder is 0..12, so grain is -6..6.
      const int grain = static_cast<int>(noise % 13) - 6;
      const double field = std::sin(x / 900.0 + phase) * std::cos(y / 700.0);
      // For x,y >= 0 the XOR of the cell indices gives a blocky pattern of 0..23.
      const int detail = ((x / 7) ^ (y / 5)) % 24;
      const int values[3] = {
          static_cast<int>(120 + 90 * field) + detail + grain,
          static_cast<int>(110 + 70 * std::sin((x + y) / 1300.0 + phase)) + grain,
          static_cast<int>(100 + 80 * std::cos(y / 1100.0 - phase)) - detail + grain};
      for (int c = 0; c < 3; ++c) {
        // Clamps to a byte: the third channel can reach 100-80-23-6 = -9, which is stored as 0.
        row[static_cast<size_t>(x) * 3 + c] = static_cast<uint8_t>(values[c] < 0     ? 0
                                                                   : values[c] > 255 ? 255
                                                                                     : values[c]);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    // Writing one row advances next_scanline, which ends the loop after height rows.
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the last data to the file, so it must come before fclose.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

}  // namespace vellumix::bench
