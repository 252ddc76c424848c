// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/image_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/jpeg_image.h"
#include "testing/files.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"
#include "testing/test_metadata.h"

namespace vellumix {
namespace {

// Orientations 6 and 8 swap the sides before fitting: 4000x3000 stored with orientation 6 shows as
// 3000x4000, so its long side of 4000 scales to 1000 and the copy is 750x1000. Halves round up. A
// copy no larger than the picture, or a CopySize of 0, gives nullopt.
TEST(WebCopySize, FitsThePictureAsShown) {
  const struct {
    int32_t width, height;
    int orientation;
    int32_t copy_size;
    std::optional<Size> expected;
  } cases[] = {
      {4000, 3000, 1, 1000, Size{1000, 750}},
      {3000, 4000, 1, 1000, Size{750, 1000}},
      {4000, 3000, 6, 1000, Size{750, 1000}},  // stored on its side: the copy stands
      {4000, 3000, 8, 1000, Size{750, 1000}},
      {4000, 3000, 3, 1000, Size{1000, 750}},
      {4000, 3000, 0, 1000, Size{1000, 750}},  // orientation unknown
      {1000, 333, 1, 500, Size{500, 167}},     // 166.5 rounds up
      {1000, 331, 1, 500, Size{500, 166}},     // 165.5 rounds up, 165.4 would not
      {10000, 3, 1, 100, Size{100, 1}},        // never below one pixel
      {1000, 1000, 1, 999, Size{999, 999}},
      {1000, 750, 1, 1000, std::nullopt},  // not larger: the copy stays byte-exact
      {750, 1000, 6, 1000, std::nullopt},
      {4000, 3000, 1, 0, std::nullopt},  // no CopySize
  };
  // The streamed message names the inputs, so a failing row can be found in the table.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, WebCopySize(c.width, c.height, c.orientation, c.copy_size))
        << c.width << "x" << c.height << " orientation " << c.orientation << " in " << c.copy_size;
  }
}

TEST(CopyKey, NamesTheRulesOnlyWhenTheyAreNotTheDefaults) {
  // DOS times count in two-second steps, so an even time survives them unchanged.
  constexpr std::time_t kTime = 1700000000;  // even: a DOS time as it is
  // The key byte-exact copies have always had, so that the records of earlier runs stay valid.
  EXPECT_EQ("copy name=a.jpg time=1700000000", CopyKey("a.jpg", kTime));
  // Default rules must give the same key as the two-argument form.
  EXPECT_EQ(CopyKey("a.jpg", kTime), CopyKey("a.jpg", kTime, CopyRules{}));
  // The quality matters only to re-encoded copies.
  EXPECT_EQ(CopyKey("a.jpg", kTime), CopyKey("a.jpg", kTime, CopyRules{0, 50, false}));

  // Each of these rules differs from the defaults or from the others in size, quality or location
  // stripping.
  const CopyRules rules[] = {
      {0, 90, true}, {1600, 90, false}, {1600, 80, false}, {1200, 90, false}, {1600, 90, true}};
  std::set<std::string> keys = {CopyKey("a.jpg", kTime)};
  for (const CopyRules& r : rules) {
    // insert's second is false when a key is already in the set, so two different rules sharing a
    // key would fail here.
    EXPECT_TRUE(keys.insert(CopyKey("a.jpg", kTime, r)).second)
        << r.copy_size << " " << r.quality << " " << r.strip_location;
  }
}

class ExportImageTest : public ::testing::Test {
 protected:
  // The source and target folders must exist before any export writes into them.
  void SetUp() override {
    dir_.MakeDir("photos");
    dir_.MakeDir("album/img");
  }

  // Writes the source photo with a modification time of its own and loads it.
  JpegImage Photo(const std::string& bytes) {
    dir_.WriteFile("photos/p.jpg", bytes);
    // The source gets a known time so that the copy's time can be checked against it.
    testing::SetModifiedTime(dir_.Path("photos/p.jpg"), kSourceTime);
    return JpegImage::Load(dir_.Path("photos/p.jpg"));
  }

  ImageFacts Export(const JpegImage& image, ExportMode mode, const CopyRules& rules,
                    int orientation = 1) {
    // The last expectation of CopyFollowsTheRules needs each such line to end up as "p.jpg
    // →a.jpg", so the export completes the line started here.
    log_.AddLine("p.jpg");
    return ExportImage(image, dir_.Path("photos/p.jpg"), "a.jpg", dir_.Path("album/img/a.jpg"),
                       mode, rules, orientation, log_);
  }

  static constexpr std::time_t kSourceTime = 1700000000;
  testing::TempDir dir_;
  testing::RecordingLog log_;
};

TEST_F(ExportImageTest, CopyFollowsTheRules) {
  const std::string located = testing::WithMarkers(
      testing::MakeTestJpeg(64, 48), {testing::ExifMarker({.gps = true}), testing::IptcMarker()});
  // Expected outcomes: the copy's bytes equal the source's, only the bytes before the first scan
  // differ, or the copy is re-encoded smaller.
  enum class Expect { kSameBytes, kSamePicture, kResized };
  const struct {
    const char* name;
    CopyRules rules;
    int orientation;
    Expect expect;
    int width, height;
  } cases[] = {
      {"defaults", {}, 1, Expect::kSameBytes, 64, 48},
      {"not larger than CopySize", {64, 90, false}, 1, Expect::kSameBytes, 64, 48},
      {"larger than CopySize", {32, 90, false}, 1, Expect::kResized, 32, 24},
      {"larger and turned", {32, 90, false}, 6, Expect::kResized, 24, 32},
      {"location stripped", {0, 90, true}, 1, Expect::kSamePicture, 64, 48},
      {"not larger, location stripped", {64, 90, true}, 1, Expect::kSamePicture, 64, 48},
  };
  for (const auto& c : cases) {
    // Each case rewrites the source and overwrites a.jpg, so no case sees another's output.
    const JpegImage image = Photo(located);
    const ImageFacts facts = Export(image, ExportMode::kCopy, c.rules, c.orientation);
    const std::string copy = dir_.ReadFile("album/img/a.jpg");
    EXPECT_EQ(c.width, facts.width) << c.name;
    EXPECT_EQ(c.height, facts.height) << c.name;
    // Only re-encoded copies are reported upright; the others keep the source's stored
    // orientation.
    EXPECT_EQ(c.expect == Expect::kResized, facts.upright) << c.name;
    EXPECT_EQ(static_cast<int64_t>(copy.size()), facts.file_size) << c.name;
    // The copy is what the record will vouch for, with the source's time.
    ASSERT_TRUE(facts.copy.has_value()) << c.name;
    EXPECT_EQ(StampOf(dir_.Path("album/img/a.jpg")), facts.copy) << c.name;
    // The copy carries the source's time, rounded to DOS resolution.
    EXPECT_EQ(ToDosTimeResolution(kSourceTime), LastWriteTime(dir_.Path("album/img/a.jpg")))
        << c.name;
    switch (c.expect) {
      case Expect::kSameBytes:
        EXPECT_TRUE(copy == located) << c.name;
        break;
      case Expect::kSamePicture:
        EXPECT_FALSE(copy == located) << c.name;
        // With location stripped, the copy must differ from the source only in the bytes before
        // the first scan.
        EXPECT_EQ(testing::FromFirstScan(located), testing::FromFirstScan(copy)) << c.name;
        break;
      case Expect::kResized: {
        const JpegImage written = JpegImage::Load(dir_.Path("album/img/a.jpg"));
        EXPECT_EQ(c.width, written.Width()) << c.name;
        EXPECT_EQ(c.height, written.Height()) << c.name;
        break;
      }
    }
  }
  EXPECT_THAT(log_.lines, ::testing::Each(::testing::StrEq("p.jpg  →a.jpg")));
}

// The copy's size comes from the rules, not from the file on disk: 64x48 fitted into 32 gives
// 32x24 even though "earlier copy" is no JPEG.
TEST_F(ExportImageTest, OtherModesGiveTheCopysSizeAndNeverRewriteOriginals) {
  const std::string photo = testing::MakeTestJpeg(64, 48);
  const CopyRules rules{32, 90, true};

  // An HTML-only run reports the copy an earlier run made by the same rules.
  dir_.WriteFile("album/img/a.jpg", "earlier copy");
  ImageFacts facts = Export(Photo(photo), ExportMode::kVerify, rules);
  EXPECT_EQ(32, facts.width);
  EXPECT_EQ(24, facts.height);
  facts = Export(Photo(photo), ExportMode::kKeepCopy, rules);
  EXPECT_EQ(32, facts.width);
  EXPECT_EQ(24, facts.height);
  // Neither kVerify nor kKeepCopy overwrites the copy already there.
  EXPECT_EQ("earlier copy", dir_.ReadFile("album/img/a.jpg"));

  // Photos renamed where they stand are the originals: moved as they are.
  const ImageFacts moved =
      ExportImage(Photo(photo), dir_.Path("photos/p.jpg"), "b.jpg", dir_.Path("photos/b.jpg"),
                  ExportMode::kInPlace, rules, 6, log_);
  EXPECT_EQ(64, moved.width);
  EXPECT_EQ(48, moved.height);
  // A photo moved in place is neither resized nor turned, so even with orientation 6 the facts
  // give the stored 64x48 and upright stays false.
  EXPECT_FALSE(moved.upright);
  EXPECT_TRUE(dir_.ReadFile("photos/b.jpg") == photo);
}

}  // namespace
}  // namespace vellumix
