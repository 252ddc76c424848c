// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/thumbnail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/errors.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

ThumbnailSettings Box(int width, int height, int percent = 0, bool fill = false, int color = 0) {
  ThumbnailSettings s;
  s.Width = width;
  s.Height = height;
  s.Percent = percent;
  s.FillSpace = fill;
  s.SpaceColor = color;
  return s;
}

TEST(FittedSize, PercentUsesExtendedPrecision) {
  const struct {
    int w, h, percent;
    Size expected;
  } cases[] = {
      {640, 480, 10, {63, 47}},  {640, 480, 20, {127, 95}}, {640, 480, 5, {31, 23}},
      {640, 480, 25, {160, 120}}, {640, 480, 50, {320, 240}}, {640, 480, 100, {640, 480}},
      {3, 3, 10, {1, 1}},        // below one pixel: made 1
      {640, 480, -5, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FittedSize(c.w, c.h, Box(50, 50, c.percent)))
        << c.w << "x" << c.h << " at " << c.percent;
  }
}

TEST(FittedSize, BoxFitTouchesOneSide) {
  const struct {
    int w, h, box_w, box_h;
    Size expected;
  } cases[] = {
      {640, 480, 50, 50, {50, 37}}, {480, 640, 50, 50, {37, 50}}, {40, 30, 50, 50, {50, 37}},
      {100, 100, 50, 50, {50, 50}}, {100, 200, 80, 60, {30, 60}}, {6000, 1, 50, 50, {50, 1}},
      {640, 480, 0, 50, {1, 1}},    {640, 480, -20, -20, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FittedSize(c.w, c.h, Box(c.box_w, c.box_h)))
        << c.w << "x" << c.h << " in " << c.box_w << "x" << c.box_h;
  }
}

TEST(FittedSize, SidesAboveTheLimitAreRefittedIntoIt) {
  constexpr int kMax = std::numeric_limits<int32_t>::max();
  const struct {
    int w, h, box_w, box_h, percent;
    Size expected;
  } cases[] = {
      {640, 480, 16384, 16384, 0, {16384, 12288}},  // at the limit: as before
      {640, 480, 20000, 20000, 0, {16384, 12288}},
      {480, 640, 20000, 20000, 0, {12288, 16384}},
      {640, 480, kMax, kMax, 0, {16384, 12288}},
      {640, 480, 20000, 100, 0, {133, 100}},  // a huge side that does not decide the fit
      {1000, 1, 20000, 100, 0, {16384, 16}},
      {16384, 100, 50, 50, 100, {16384, 100}},
      {16385, 100, 50, 50, 100, {16384, 99}},
      {30000, 20000, 50, 50, 100, {16384, 10922}},
      {65000, 65000, 50, 50, 50, {16384, 16384}},
      {640, 480, 50, 50, kMax, {16384, 12288}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FittedSize(c.w, c.h, Box(c.box_w, c.box_h, c.percent)))
        << c.w << "x" << c.h << " in " << c.box_w << "x" << c.box_h << " at " << c.percent;
  }
}

TEST(CellSize, IsTheBoxOnlyWhenFillingWithoutPercent) {
  EXPECT_EQ((Size{50, 50}), CellSize({50, 37}, Box(50, 50, 0, true)));
  EXPECT_EQ((Size{127, 95}), CellSize({127, 95}, Box(50, 50, 20, true)));
  EXPECT_EQ((Size{50, 37}), CellSize({50, 37}, Box(50, 50, 0, false)));
  // The box a page shows is the one the thumbnail has, each side clamped.
  EXPECT_EQ((Size{16384, 16384}), CellSize({16384, 12288}, Box(20000, 20000, 0, true)));
  EXPECT_EQ((Size{16384, 100}), CellSize({133, 100}, Box(20000, 100, 0, true)));
  EXPECT_EQ((Size{1, 1}), CellSize({1, 1}, Box(0, -5, 0, true)));
}

bool Near(const uint8_t* pixel, int r, int g, int b) {
  return std::abs(pixel[0] - r) <= 8 && std::abs(pixel[1] - g) <= 8 && std::abs(pixel[2] - b) <= 8;
}

TEST(RenderThumbnail, FilledBoxCentresThePictureWithTheOddPixelLast) {
  // 640x480 in 50x50 fits as 50x37: 13 spare rows, 6 above and 7 below.
  const JpegImage green = JpegImage::FromBytes(testing::MakeSolidJpeg(640, 480, 0, 255, 0));
  const RgbImage thumb = RenderThumbnail(green, Box(50, 50, 0, true, 0x0000FF));  // red
  ASSERT_EQ(50, thumb.width);
  ASSERT_EQ(50, thumb.height);
  EXPECT_TRUE(Near(thumb.Row(5) + size_t{25} * 3, 255, 0, 0));
  EXPECT_TRUE(Near(thumb.Row(6) + size_t{25} * 3, 0, 255, 0));
  EXPECT_TRUE(Near(thumb.Row(42) + size_t{25} * 3, 0, 255, 0));
  EXPECT_TRUE(Near(thumb.Row(43) + size_t{25} * 3, 255, 0, 0));

  // Portrait: the picture stands 6 pixels from the left.
  const JpegImage tall = JpegImage::FromBytes(testing::MakeSolidJpeg(480, 640, 0, 255, 0));
  const RgbImage side = RenderThumbnail(tall, Box(50, 50, 0, true, 0xFF0000));  // blue
  EXPECT_TRUE(Near(side.Row(25) + size_t{5} * 3, 0, 0, 255));
  EXPECT_TRUE(Near(side.Row(25) + size_t{6} * 3, 0, 255, 0));
  EXPECT_TRUE(Near(side.Row(25) + size_t{42} * 3, 0, 255, 0));
  EXPECT_TRUE(Near(side.Row(25) + size_t{43} * 3, 0, 0, 255));
}

TEST(RenderThumbnail, PercentIgnoresFillSpace) {
  const JpegImage image = JpegImage::FromBytes(testing::MakeSolidJpeg(640, 480, 10, 20, 30));
  const RgbImage thumb = RenderThumbnail(image, Box(50, 50, 20, true, 0xFF));
  EXPECT_EQ(127, thumb.width);
  EXPECT_EQ(95, thumb.height);
}

// Encoding row by row while decoding must give the very bytes of the whole picture encoded at
// once, so that albums stay as they were.
TEST(EncodeThumbnail, GivesTheBytesOfTheWholePictureEncoded) {
  const JpegImage landscape = JpegImage::FromBytes(testing::MakeTestJpeg(640, 480));
  const JpegImage portrait = JpegImage::FromBytes(testing::MakeTestJpeg(480, 640));
  const JpegImage odd = JpegImage::FromBytes(testing::MakeTestJpeg(50, 49));
  const JpegImage small =
      JpegImage::FromBytes(testing::MakeTestJpeg(30, 17, {testing::Sampling::kGrey}));
  const struct {
    const char* name;
    const JpegImage& image;
    ThumbnailSettings settings;
  } cases[] = {
      {"box", landscape, Box(50, 50)},
      {"percent", landscape, Box(50, 50, 10)},
      {"percent ignores fill", portrait, Box(50, 50, 20, true, 0x123456)},
      {"filled landscape", landscape, Box(50, 50, 0, true, 0x0000FF)},
      {"filled portrait", portrait, Box(60, 40, 0, true, 0x00FF00)},
      {"odd margin of one", odd, Box(50, 50, 0, true)},
      {"enlarged and filled", small, Box(90, 200, 0, true, 0xABCDEF)},
      {"one pixel", landscape, Box(0, 0, 0, true)},
  };
  for (const auto& c : cases) {
    ThumbnailSettings settings = c.settings;
    for (const int quality : {100, 75, 1}) {
      settings.Quality = quality;
      EXPECT_EQ(EncodeJpeg(RenderThumbnail(c.image, settings), quality),
                EncodeThumbnail(c.image, settings))
          << c.name << " at quality " << quality;
    }
  }
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Settings that ask for huge thumbnails cost one row of them, not the picture: a 20000 x 20000
// filled box (clamped to 16384, 805 MB as a picture) and Percent=100 on a source whose header
// claims 12000 x 8000 (288 MB).
TEST(EncodeThumbnail, HugeThumbnailsAreEncodedInBoundedMemory) {
  const struct {
    const char* name;
    std::string source;
    ThumbnailSettings settings;
    int width, height;
  } cases[] = {
      {"filled box", testing::MakeTestJpeg(640, 480), Box(20000, 20000, 0, true, 0xFF0000), 16384,
       16384},
      {"percent", testing::WithClaimedSize(testing::MakeTestJpeg(64, 48), 12000, 8000),
       Box(50, 50, 100), 12000, 8000},
  };
  for (auto c : cases) {
    c.settings.Quality = 50;
    const JpegImage image = JpegImage::FromBytes(c.source);
    const long rss_before = PeakRssKiB();
    const std::string thumbnail = EncodeThumbnail(image, c.settings);
    EXPECT_LT(PeakRssKiB() - rss_before, 100 * 1024) << c.name;
    const JpegImage decoded = JpegImage::FromBytes(thumbnail);
    EXPECT_EQ(c.width, decoded.Width()) << c.name;
    EXPECT_EQ(c.height, decoded.Height()) << c.name;
  }
}

TEST(EncodeThumbnail, FailuresNameTheImagesFile) {
  testing::TempDir dir;
  dir.WriteFile("a.jpg", testing::MakeTestJpeg(64, 48));
  const JpegImage image = JpegImage::Load(dir.Path("a.jpg"));
  dir.WriteFile("a.jpg", "replaced by text");
  EXPECT_THAT([&] { EncodeThumbnail(image, Box(50, 50)); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(
                  dir.Path("a.jpg") + ": Not a JPEG file: starts with 0x72 0x65")));
}

// A run leaves a thumbnail alone when its key is unchanged, so every setting that changes the
// bytes must change the key; settings that only shape the pages must not, or changing them would
// remake every thumbnail for nothing.
TEST(ThumbnailKey, ChangesWithEverySettingThatChangesTheBytes) {
  const JpegImage image = JpegImage::FromBytes(testing::MakeTestJpeg(64, 48));
  ThumbnailSettings base = Box(30, 20, 0, true, 0x123456);
  base.Quality = 80;
  const struct {
    const char* name;
    void (*change)(ThumbnailSettings&);
  } changes[] = {
      {"Width", [](ThumbnailSettings& s) { s.Width = 31; }},
      {"Height", [](ThumbnailSettings& s) { s.Height = 21; }},
      {"Percent", [](ThumbnailSettings& s) { s.Percent = 30; }},
      {"Quality", [](ThumbnailSettings& s) { s.Quality = 79; }},
      {"FillSpace", [](ThumbnailSettings& s) { s.FillSpace = false; }},
      {"SpaceColor", [](ThumbnailSettings& s) { s.SpaceColor = 0x654321; }},
  };
  const std::string base_bytes = EncodeThumbnail(image, base);
  for (const auto& c : changes) {
    ThumbnailSettings changed = base;
    c.change(changed);
    ASSERT_NE(EncodeThumbnail(image, changed), base_bytes) << c.name << " changes no byte";
    EXPECT_NE(ThumbnailKey(changed), ThumbnailKey(base)) << c.name;
  }

  ThumbnailSettings pages_only = base;
  pages_only.Column = 7;
  pages_only.BlankCell = "&nbsp;";
  EXPECT_EQ(ThumbnailKey(pages_only), ThumbnailKey(base));
}

}  // namespace
}  // namespace vellumix
