// SPDX-License-Identifier: GPL-2.0-or-later
// Photo-like JPEGs for the benchmarks, made row by row so that any size fits in memory.
#pragma once

#include <filesystem>

namespace vellumix::bench {

// Writes a width x height JPEG (4:2:0, quality 92) of broad colour fields, some structure and
// sensor-like noise, so that the compressed data has the size of a real photo's (a few bits a
// pixel) and the decoder does a real photo's work. `seed` varies the picture. Ends the program
// with libjpeg's message when the file cannot be written.
void WritePhotoLike(const std::filesystem::path& path, int width, int height, bool progressive,
                    unsigned seed = 0);

}  // namespace vellumix::bench
