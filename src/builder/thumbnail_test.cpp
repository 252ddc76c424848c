// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/thumbnail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/errors.h"
#include "platform/jpeg_encoder.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

ThumbnailSettings Box(int width, int height, int percent = 0, bool fill = false, int color = 0,
                      bool smooth = false) {
  ThumbnailSettings s;
  s.Smooth = smooth;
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
    for (const bool smooth : {false, true}) {
      settings.Smooth = smooth;
      for (const int quality : {100, 75, 1}) {
        settings.Quality = quality;
        EXPECT_EQ(EncodeJpeg(RenderThumbnail(c.image, settings), quality),
                  EncodeThumbnail(c.image, settings))
            << c.name << " at quality " << quality << (smooth ? ", smooth" : "");
      }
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
    for (const bool smooth : {false, true}) {
      c.settings.Smooth = smooth;
      const std::string name = std::string(c.name) + (smooth ? ", smooth" : "");
      const long rss_before = PeakRssKiB();
      const std::string thumbnail = EncodeThumbnail(image, c.settings);
      EXPECT_LT(PeakRssKiB() - rss_before, 100 * 1024) << name;
      const JpegImage decoded = JpegImage::FromBytes(thumbnail);
      EXPECT_EQ(c.width, decoded.Width()) << name;
      EXPECT_EQ(c.height, decoded.Height()) << name;
    }
  }
}

// A source of fine stripes, made through the encoder at full quality.
RgbImage Pattern(int width, int height, uint8_t (*level)(int x, int y)) {
  RgbImage picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::memset(picture.Row(y) + size_t{3} * x, level(x, y), 3);
  }
  return picture;
}

// The mean distance of every channel of `thumb` from `level`.
double MeanError(const RgbImage& thumb, double level) {
  double sum = 0;
  for (const uint8_t value : thumb.pixels) sum += std::abs(value - level);
  return sum / static_cast<double>(thumb.pixels.size());
}

double MeanLevel(const RgbImage& picture) {
  double sum = 0;
  for (const uint8_t value : picture.pixels) sum += value;
  return sum / static_cast<double>(picture.pixels.size());
}

// Stripes finer than a thumbnail pixel should average out to an even grey. Sampling one source
// pixel per thumbnail pixel instead picks whole stripes, giving moire bands of black and white;
// the smooth thumbnail must stay near the source's own mean everywhere. Stripes of two pixels
// average out exactly; those of three cannot quite, as the blocks libjpeg scales by (4 pixels at
// a quarter) do not hold whole periods of them.
TEST(RenderThumbnail, SmoothThumbnailOfFineStripesIsFreeOfAliasing) {
  const struct {
    const char* name;
    int width, height;
    uint8_t (*level)(int x, int y);
    double mean_error;  // at most, over all pixels
    double max_error;   // at most, for any pixel
  } cases[] = {
      {"columns of one pixel", 800, 600, [](int x, int) -> uint8_t { return x % 2 ? 255 : 0; }, 1,
       2},
      {"rows of one pixel", 1000, 750, [](int, int y) -> uint8_t { return y % 2 ? 255 : 0; }, 1, 2},
      {"checkerboard", 1234, 917, [](int x, int y) -> uint8_t { return (x + y) % 2 ? 255 : 0; }, 1,
       2},
      {"diagonal lines", 1600, 1200,
       [](int x, int y) -> uint8_t { return (x + 2 * y) % 4 < 2 ? 230 : 20; }, 1, 2},
      {"one column in three", 960, 720, [](int x, int) -> uint8_t { return x % 3 ? 0 : 255; }, 25,
       30},
  };
  for (const auto& c : cases) {
    const RgbImage source = Pattern(c.width, c.height, c.level);
    const JpegImage image = JpegImage::FromBytes(EncodeJpeg(source, 100));
    const double mean = MeanLevel(image.DecodeFull());
    const RgbImage sampled = RenderThumbnail(image, Box(160, 120));
    const RgbImage smooth = RenderThumbnail(image, Box(160, 120, 0, false, 0, true));
    ASSERT_EQ(sampled.width, smooth.width) << c.name;
    ASSERT_EQ(sampled.height, smooth.height) << c.name;
    // The fixture must show the fault it guards against.
    EXPECT_GT(MeanError(sampled, mean), 100) << c.name;
    EXPECT_LT(MeanError(smooth, mean), c.mean_error) << c.name;
    // Every pixel but those of the last row and column, which stand for the source's edge: where
    // the source ends inside a JPEG block, libjpeg's scaled decode averages in the padding its
    // encoder added, a repeat of the edge pixel, which a stripe pattern shows as a shift of up to
    // a tenth.
    for (int y = 0; y + 1 < smooth.height; ++y) {
      for (int x = 0; x + 1 < smooth.width; ++x) {
        ASSERT_NEAR(mean, smooth.Row(y)[size_t{3} * x], c.max_error)
            << c.name << " at " << x << ", " << y;
      }
    }
  }
}

// Smooth changes how the picture is made and nothing else: the thumbnail has the same size, the
// padding the same pixels, and the picture stands in the same place.
TEST(RenderThumbnail, SmoothChangesOnlyThePicturesPixels) {
  const JpegImage landscape = JpegImage::FromBytes(testing::MakeTestJpeg(640, 480));
  const JpegImage portrait = JpegImage::FromBytes(testing::MakeTestJpeg(480, 640));
  const JpegImage odd = JpegImage::FromBytes(testing::MakeTestJpeg(60, 59));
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
      {"filled, nearly full size", landscape, Box(600, 600, 0, true, 0x808080)},
  };
  for (const auto& c : cases) {
    ThumbnailSettings settings = c.settings;
    settings.Smooth = false;
    const RgbImage sampled = RenderThumbnail(c.image, settings);
    settings.Smooth = true;
    const RgbImage smooth = RenderThumbnail(c.image, settings);
    ASSERT_EQ(sampled.width, smooth.width) << c.name;
    ASSERT_EQ(sampled.height, smooth.height) << c.name;
    const Size picture = FittedSize(c.image.Width(), c.image.Height(), settings);
    const Size cell = CellSize(picture, settings);
    ASSERT_EQ(cell, (Size{smooth.width, smooth.height})) << c.name;
    const int left = (cell.width - picture.width) / 2;
    const int top = (cell.height - picture.height) / 2;
    const uint8_t fill[3] = {static_cast<uint8_t>(settings.SpaceColor & 0xFF),
                             static_cast<uint8_t>((settings.SpaceColor >> 8) & 0xFF),
                             static_cast<uint8_t>((settings.SpaceColor >> 16) & 0xFF)};
    int differing_inside = 0;
    int wrong_outside = 0;
    for (int y = 0; y < cell.height; ++y) {
      for (int x = 0; x < cell.width; ++x) {
        const uint8_t* a = sampled.Row(y) + size_t{3} * x;
        const uint8_t* b = smooth.Row(y) + size_t{3} * x;
        const bool inside =
            x >= left && x < left + picture.width && y >= top && y < top + picture.height;
        if (inside) {
          differing_inside += std::memcmp(a, b, 3) != 0;
        } else {
          wrong_outside += std::memcmp(a, fill, 3) != 0 || std::memcmp(b, fill, 3) != 0;
        }
      }
    }
    EXPECT_EQ(0, wrong_outside) << c.name;
    EXPECT_GT(differing_inside, 0) << c.name;
  }
}

TEST(EncodeThumbnail, FailuresNameTheImagesFile) {
  testing::TempDir dir;
  dir.WriteFile("a.jpg", testing::MakeTestJpeg(64, 48));
  const JpegImage image = JpegImage::Load(dir.Path("a.jpg"));
  dir.WriteFile("a.jpg", "replaced by text");
  for (const bool smooth : {false, true}) {
    EXPECT_THAT([&] { EncodeThumbnail(image, Box(50, 50, 0, false, 0, smooth)); },
                ::testing::ThrowsMessage<Failure>(::testing::StrEq(
                    dir.Path("a.jpg") + ": Not a JPEG file: starts with 0x72 0x65")))
        << (smooth ? "smooth" : "sampled");
  }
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
      {"Smooth", [](ThumbnailSettings& s) { s.Smooth = true; }},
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
