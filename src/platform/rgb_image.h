// SPDX-License-Identifier: GPL-2.0-or-later
// RgbImage is a plain 24-bit picture in memory: rows top to bottom, pixels as R, G, B bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vellumix {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3) {}

  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 3; }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 3; }
};

// Whether an EXIF orientation (1 to 8) turns the picture a quarter, so that the picture shown is
// as wide as the stored one is high: orientations 5 to 8.
constexpr bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The stored pixel that pixel (x, y) of the picture as shown comes from, for a stored picture of
// width x height and an EXIF orientation: 1 as stored, 2 mirrored, 3 turned half round, 4 upside
// down, 5 transposed, 6 turned a quarter clockwise, 7 transversed, 8 a quarter anticlockwise.
// Any other value is taken as 1.
constexpr std::pair<int, int> StoredPixel(int x, int y, int width, int height, int orientation) {
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, height - 1 - x};
    case 7:
      return {width - 1 - y, height - 1 - x};
    case 8:
      return {width - 1 - y, x};
    default:
      return {x, y};
  }
}

// Row `y` of `stored` as a browser shows a photo of this EXIF orientation, into `row`: as many
// pixels as the picture shown is wide (its height, for 5 to 8), gathered from every stored row
// they come from. So a turned picture can be written row by row without being held turned.
inline void OrientedRow(const RgbImage& stored, int orientation, int y, uint8_t* row) {
  const int width = SwapsSides(orientation) ? stored.height : stored.width;
  for (int x = 0; x < width; ++x) {
    const auto [sx, sy] = StoredPixel(x, y, stored.width, stored.height, orientation);
    std::memcpy(row + static_cast<size_t>(x) * 3, stored.Row(sy) + static_cast<size_t>(sx) * 3, 3);
  }
}

// The picture as a browser shows a photo of this EXIF orientation: `stored` turned or mirrored,
// sides swapped for 5 to 8. A pass over the picture in memory, meant for pictures of thumbnail
// or web size.
inline RgbImage Oriented(const RgbImage& stored, int orientation) {
  const bool swap = SwapsSides(orientation);
  RgbImage shown(swap ? stored.height : stored.width, swap ? stored.width : stored.height);
  for (int y = 0; y < shown.height; ++y) OrientedRow(stored, orientation, y, shown.Row(y));
  return shown;
}

}  // namespace vellumix
