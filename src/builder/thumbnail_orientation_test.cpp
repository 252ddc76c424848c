// SPDX-License-Identifier: GPL-2.0-or-later
// Thumbnails of photos stored turned or mirrored, with an EXIF orientation that says how to show
// them: the thumbnail is the photo as a browser shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "builder/image_job.h"
#include "builder/project_settings.h"
#include "builder/record_keeper.h"
#include "builder/thumbnail.h"
#include "platform/file_system.h"
#include "platform/jpeg_encoder.h"
#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

struct Colour {
  int r, g, b;
};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kWhite{255, 255, 255};
constexpr int32_t kGrey = 0x808080;  // SpaceColor, red in the lowest byte

// The photo as stored: 96 x 64, red top left, green top right, blue bottom left, white bottom
// right. Each quadrant is whole 16 x 16 blocks of one colour, so that neither chroma subsampling
// nor the DCT blurs one into another and the corners keep their colours closely.
constexpr int kStoredWidth = 96;
constexpr int kStoredHeight = 64;

const JpegImage& QuadrantPhoto() {
  static const JpegImage photo = [] {
    RgbImage picture(kStoredWidth, kStoredHeight);
    for (int y = 0; y < kStoredHeight; ++y) {
      for (int x = 0; x < kStoredWidth; ++x) {
        const bool right = x >= kStoredWidth / 2;
        const bool bottom = y >= kStoredHeight / 2;
        const Colour c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        uint8_t* p = picture.Row(y) + size_t{3} * x;
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
      }
    }
    return JpegImage::FromBytes(EncodeJpeg(picture, 95));
  }();
  return photo;
}

// The stored quadrants at the corners of the picture as a browser shows it in each EXIF
// orientation, written out from the tag's definition: top left, top right, bottom left, bottom
// right.
struct Corners {
  Colour top_left, top_right, bottom_left, bottom_right;
};
const Corners kShownCorners[9] = {
    {},
    {kRed, kGreen, kBlue, kWhite},  // 1: as stored
    {kGreen, kRed, kWhite, kBlue},  // 2: mirrored left to right
    {kWhite, kBlue, kGreen, kRed},  // 3: turned half round
    {kBlue, kWhite, kRed, kGreen},  // 4: mirrored top to bottom
    {kRed, kBlue, kGreen, kWhite},  // 5: transposed
    {kBlue, kRed, kWhite, kGreen},  // 6: turned a quarter clockwise
    {kWhite, kGreen, kBlue, kRed},  // 7: transversed
    {kGreen, kWhite, kRed, kBlue},  // 8: turned a quarter anticlockwise
};

::testing::AssertionResult HasColour(const RgbImage& image, int x, int y, Colour c) {
  const uint8_t* p = image.Row(y) + size_t{3} * x;
  if (std::abs(p[0] - c.r) <= 40 && std::abs(p[1] - c.g) <= 40 && std::abs(p[2] - c.b) <= 40) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel " << x << ", " << y << " is " << int{p[0]} << " " << int{p[1]} << " "
         << int{p[2]} << ", not " << c.r << " " << c.g << " " << c.b;
}

ThumbnailSettings Settings(int width, int height, int percent, bool fill, bool smooth) {
  ThumbnailSettings s;
  s.Width = width;
  s.Height = height;
  s.Percent = percent;
  s.FillSpace = fill;
  s.SpaceColor = kGrey;
  s.Smooth = smooth;
  return s;
}

// The ways a thumbnail is sized, for the 96 x 64 photo: the size of the picture as shown, upright
// (orientations 1 to 4) and turned a quarter (5 to 8), and that of the thumbnail. The box is not
// square, so that a picture fitted by its stored sides would not fit it.
const struct SizingCase {
  const char* name;
  ThumbnailSettings settings;
  Size upright, upright_canvas;
  Size turned, turned_canvas;
} kSizings[] = {
    {"box fit", Settings(60, 45, 0, false, false), {60, 40}, {60, 40}, {30, 45}, {30, 45}},
    {"percent", Settings(60, 45, 50, true, false), {48, 32}, {48, 32}, {32, 48}, {32, 48}},
    {"filled box", Settings(60, 45, 0, true, false), {60, 40}, {60, 45}, {30, 45}, {60, 45}},
};

TEST(AppliedOrientation, IsTheTagOnlyWhenTurningIsOnAndTheTagTurns) {
  const struct {
    bool auto_rotate;
    int tag;
    int expected;
  } cases[] = {
      {true, 0, 1},  {true, 1, 1},  {true, 2, 2},  {true, 5, 5},     {true, 6, 6},
      {true, 8, 8},  {true, 9, 1},  {true, -6, 1}, {true, 65535, 1}, {false, 0, 1},
      {false, 1, 1}, {false, 3, 1}, {false, 6, 1}, {false, 8, 1},
  };
  for (const auto& c : cases) {
    ThumbnailSettings settings;
    settings.AutoRotate = c.auto_rotate;
    EXPECT_EQ(c.expected, AppliedOrientation(settings, c.tag))
        << "tag " << c.tag << (c.auto_rotate ? "" : ", AutoRotate=0");
  }
}

TEST(DisplayedSize, SwapsTheSidesForQuarterTurnsOnly) {
  for (int orientation = -1; orientation <= 9; ++orientation) {
    const bool turned = orientation >= 5 && orientation <= 8;
    EXPECT_EQ(turned ? (Size{3, 7}) : (Size{7, 3}), DisplayedSize(7, 3, orientation))
        << orientation;
  }
}

// Every orientation, sizing and way of scaling: the thumbnail has the size of the picture as shown,
// each stored quadrant lands in the corner a browser shows it in, the padding keeps its colour,
// and the size matches the cell the pages are given. The encoded thumbnail is the rendered one.
TEST(OrientedThumbnail, ShowsThePhotoAsABrowserDoes) {
  const JpegImage& photo = QuadrantPhoto();
  for (const SizingCase& c : kSizings) {
    for (const bool smooth : {false, true}) {
      ThumbnailSettings settings = c.settings;
      settings.Smooth = smooth;
      for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = std::string(c.name) + (smooth ? ", smooth" : ", sampled") +
                                 ", orientation " + std::to_string(orientation);
        const bool turned = orientation >= 5;
        const Size picture = turned ? c.turned : c.upright;
        const Size canvas = turned ? c.turned_canvas : c.upright_canvas;

        const RgbImage thumb = RenderThumbnail(photo, settings, orientation);
        ASSERT_EQ(canvas, (Size{thumb.width, thumb.height})) << name;
        const Size shown = DisplayedSize(photo.Width(), photo.Height(), orientation);
        EXPECT_EQ(canvas, CellSize(FittedSize(shown.width, shown.height, settings), settings))
            << name;

        const int left = (canvas.width - picture.width) / 2;
        const int top = (canvas.height - picture.height) / 2;
        const int right = left + picture.width - 1;
        const int bottom = top + picture.height - 1;
        constexpr int kInset = 3;  // clear of the edges, far from the quadrants' borders
        const Corners& expected = kShownCorners[orientation];
        EXPECT_TRUE(HasColour(thumb, left + kInset, top + kInset, expected.top_left)) << name;
        EXPECT_TRUE(HasColour(thumb, right - kInset, top + kInset, expected.top_right)) << name;
        EXPECT_TRUE(HasColour(thumb, left + kInset, bottom - kInset, expected.bottom_left)) << name;
        EXPECT_TRUE(HasColour(thumb, right - kInset, bottom - kInset, expected.bottom_right))
            << name;
        if (canvas != picture) {
          // The margin: the top rows of an upright picture, the left columns of a turned one.
          const uint8_t* margin = thumb.Row(0);
          EXPECT_EQ(0x80, margin[0]) << name;
          EXPECT_EQ(0x80, margin[4]) << name;
          EXPECT_EQ(0x80, margin[8]) << name;
        }

        EXPECT_EQ(EncodeJpeg(thumb, settings.Quality),
                  EncodeThumbnail(photo, settings, orientation))
            << name;
      }
    }
  }
}

// The encoded thumbnail, made as the picture is sampled, holds exactly the rendered picture in
// every orientation, for odd sizes, odd margins, enlargements and greyscale sources too.
TEST(OrientedThumbnail, EncodedIsTheRenderedPictureInEveryOrientation) {
  const JpegImage landscape = JpegImage::FromBytes(testing::MakeTestJpeg(640, 480));
  const JpegImage odd = JpegImage::FromBytes(testing::MakeTestJpeg(50, 49));
  const JpegImage small =
      JpegImage::FromBytes(testing::MakeTestJpeg(30, 17, {testing::Sampling::kGrey}));
  const struct {
    const char* name;
    const JpegImage& image;
    ThumbnailSettings settings;
  } cases[] = {
      {"box", landscape, Settings(50, 40, 0, false, false)},
      {"percent", landscape, Settings(50, 50, 10, true, false)},
      {"filled, odd margins", odd, Settings(50, 60, 0, true, false)},
      {"enlarged and filled", small, Settings(90, 200, 0, true, false)},
      {"one pixel", landscape, Settings(0, 0, 0, true, false)},
  };
  for (const auto& c : cases) {
    ThumbnailSettings settings = c.settings;
    for (const bool smooth : {false, true}) {
      settings.Smooth = smooth;
      for (int orientation = 2; orientation <= 8; ++orientation) {
        settings.Quality = orientation % 2 == 0 ? 100 : 75;
        EXPECT_EQ(EncodeJpeg(RenderThumbnail(c.image, settings, orientation), settings.Quality),
                  EncodeThumbnail(c.image, settings, orientation))
            << c.name << (smooth ? ", smooth" : "") << ", orientation " << orientation;
      }
    }
  }
}

// With AutoRotate=0 every tag gives the thumbnail made before orientations were known, and an
// upright orientation (1, or a value that is none) gives its very bytes.
TEST(OrientedThumbnail, UprightThumbnailsAreTheBytesTheyWere) {
  const JpegImage& photo = QuadrantPhoto();
  for (const SizingCase& c : kSizings) {
    for (const bool smooth : {false, true}) {
      ThumbnailSettings settings = c.settings;
      settings.Smooth = smooth;
      const std::string name = std::string(c.name) + (smooth ? ", smooth" : ", sampled");
      const std::string as_stored = EncodeThumbnail(photo, settings);
      const RgbImage rendered = RenderThumbnail(photo, settings);
      for (const int orientation : {1, 0, 9, -1}) {
        EXPECT_EQ(as_stored, EncodeThumbnail(photo, settings, orientation))
            << name << ", orientation " << orientation;
        EXPECT_EQ(rendered.pixels, RenderThumbnail(photo, settings, orientation).pixels)
            << name << ", orientation " << orientation;
      }
      settings.AutoRotate = false;
      for (int tag = 0; tag <= 8; ++tag) {
        const int applied = AppliedOrientation(settings, tag);
        EXPECT_EQ(as_stored, EncodeThumbnail(photo, settings, applied))
            << name << ", AutoRotate=0, tag " << tag;
        const RgbImage thumb = RenderThumbnail(photo, settings, applied);
        EXPECT_EQ(rendered.pixels, thumb.pixels) << name << ", AutoRotate=0, tag " << tag;
        EXPECT_TRUE(HasColour(thumb, thumb.width - 4, thumb.height - 4, kWhite))
            << name << ", AutoRotate=0, tag " << tag;
      }
    }
  }
}

TEST(PrepareThumbnailFile, WritesTheTurnedThumbnail) {
  testing::TempDir dir;
  const ThumbnailSettings settings = Settings(60, 45, 0, true, true);
  PendingFile file = PrepareThumbnailFile(QuadrantPhoto(), settings, dir.Path("t.jpg"), 6);
  file.Commit();
  EXPECT_EQ(EncodeThumbnail(QuadrantPhoto(), settings, 6), dir.ReadFile("t.jpg"));
}

// A run keeps a thumbnail whose key is unchanged: a photo's turned thumbnail must not pass for
// its upright one, nor for another turn, while every upright thumbnail keeps the key, and so the
// record, it had.
TEST(ThumbnailKey, NamesTheOrientationOnlyWhenTurned) {
  ThumbnailSettings settings = Settings(30, 20, 0, true, false);
  settings.SpaceColor = 0x123456;
  settings.Quality = 80;
  const std::string upright =
      "thumbnail width=30 height=20 percent=0 quality=80 fill=1 color=1193046 smooth=0";
  EXPECT_EQ(upright, ThumbnailKey(settings));
  EXPECT_EQ(upright, ThumbnailKey(settings, 1));
  EXPECT_EQ(upright, ThumbnailKey(settings, 0));
  EXPECT_EQ(upright + " orientation=6", ThumbnailKey(settings, 6));
  std::set<std::string> keys;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    keys.insert(ThumbnailKey(settings, orientation));
  }
  EXPECT_EQ(8u, keys.size());
}

TEST(JobThumbnailKey, FollowsThePhotosOrientationWhenTurningIsOn) {
  ThumbnailSettings settings = Settings(30, 20, 0, false, false);
  ImageJob job;
  const struct {
    bool auto_rotate;
    int tag;
    int applied;
  } cases[] = {{true, 6, 6}, {true, 3, 3}, {true, 1, 1}, {true, 0, 1}, {false, 6, 1}};
  for (const auto& c : cases) {
    settings.AutoRotate = c.auto_rotate;
    job.metadata.orientation = c.tag;
    EXPECT_EQ(ThumbnailKey(settings, c.applied), JobThumbnailKey(settings, job))
        << "tag " << c.tag << (c.auto_rotate ? "" : ", AutoRotate=0");
  }
}

}  // namespace
}  // namespace vellumix
