// SPDX-License-Identifier: GPL-2.0-or-later
// The input is a JPEG file. Its header is read, it is decoded sampled and smooth at a few small
// sizes, and its thumbnail is made with and without a filled box, sampled and smooth, upright and
// in one turned or mirrored orientation chosen by the input's size; the thumbnail must then read
// back at the size it was made for. Decoder failures are expected
// outcomes; only crashes, sanitizer reports and broken results count.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "builder/project_settings.h"
#include "builder/thumbnail.h"
#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/jpeg_image.h"
#include "platform/jpeg_resample.h"

namespace vellumix::fuzz {
namespace {

// Pictures claiming more are passed over: the time would go into allocating and decoding
// nothing, which the decoder's own limits are meant to bound, not this target.
constexpr int64_t kMaxPixels = 4'000'000;

// Small enough to decode whole as well, for comparison.
constexpr int64_t kMaxComparedPixels = 128 * 128;

void CheckStretched(const JpegImage& image, int width, int height, const RgbImage* full) {
  RgbImage out;
  try {
    out = image.DecodeStretched(width, height);
  } catch (const Failure&) {
    return;
  }
  FUZZ_CHECK(out.width == width && out.height == height);
  FUZZ_CHECK(out.pixels.size() == static_cast<size_t>(width) * height * 3);
  // The sampled decode promises the pixels of a full decode followed by a plain stretch.
  if (full != nullptr) FUZZ_CHECK(out.pixels == StretchNearest(*full, width, height).pixels);
}

void CheckSmooth(const JpegImage& image, int width, int height, const RgbImage* full) {
  RgbImage out;
  try {
    out = image.DecodeSmooth(width, height);
  } catch (const Failure&) {
    return;
  }
  FUZZ_CHECK(out.width == width && out.height == height);
  FUZZ_CHECK(out.pixels.size() == static_cast<size_t>(width) * height * 3);
  // At full scale and size, the smooth decode is the full decode itself.
  if (full != nullptr && width == full->width && height == full->height) {
    FUZZ_CHECK(out.pixels == full->pixels);
  }
}

void CheckThumbnail(const JpegImage& image, bool fill_space, bool smooth, int orientation) {
  ThumbnailSettings settings;
  settings.Width = 24;
  settings.Height = 18;
  settings.Quality = 60;
  settings.FillSpace = fill_space;
  settings.SpaceColor = 0x231F1D;
  settings.Smooth = smooth;
  const Size shown = DisplayedSize(image.Width(), image.Height(), orientation);
  const Size cell = CellSize(FittedSize(shown.width, shown.height, settings), settings);
  FUZZ_CHECK(cell.width >= 1 && cell.height >= 1);
  std::string encoded;
  try {
    encoded = EncodeThumbnail(image, settings, orientation);
  } catch (const Failure&) {
    return;
  }
  const JpegImage thumbnail = JpegImage::FromBytes(std::move(encoded));
  FUZZ_CHECK(thumbnail.Width() == cell.width && thumbnail.Height() == cell.height);
}

void Run(const uint8_t* data, size_t size) {
  std::optional<JpegImage> image;
  try {
    image = JpegImage::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Failure&) {
    return;
  }
  FUZZ_CHECK(image->Width() >= 1 && image->Height() >= 1);
  if (int64_t{image->Width()} * image->Height() > kMaxPixels) return;

  std::optional<RgbImage> full;
  if (int64_t{image->Width()} * image->Height() <= kMaxComparedPixels) {
    try {
      full = image->DecodeFull();
    } catch (const Failure&) {
    }
  }
  const RgbImage* reference = full ? &*full : nullptr;
  CheckStretched(*image, 1, 1, reference);
  CheckStretched(*image, 7, 5, reference);
  CheckStretched(*image, 40, 3, reference);
  if (reference != nullptr) {
    // Enlarging repeats rows, which the sampled decode copies instead of decoding again.
    CheckStretched(*image, image->Width() + 1, image->Height() * 2, reference);
    // Each height skips a different pattern of rows; which skips go wrong depends on it.
    for (int height = 2; height <= 16; ++height) CheckStretched(*image, 3, height, reference);
  }
  CheckSmooth(*image, 1, 1, reference);
  CheckSmooth(*image, 7, 5, reference);
  CheckSmooth(*image, 40, 3, reference);
  if (reference != nullptr) {
    CheckSmooth(*image, image->Width(), image->Height(), reference);
    CheckSmooth(*image, image->Width() + 1, image->Height() * 2, reference);
  }
  const int turned = 2 + static_cast<int>(size % 7);
  for (const int orientation : {1, turned}) {
    for (const bool smooth : {false, true}) {
      CheckThumbnail(*image, false, smooth, orientation);
      CheckThumbnail(*image, true, smooth, orientation);
    }
  }
}

}  // namespace
}  // namespace vellumix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vellumix::fuzz::Run(data, size);
  return 0;
}
