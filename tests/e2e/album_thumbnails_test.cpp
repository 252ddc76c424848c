// SPDX-License-Identifier: GPL-2.0-or-later
// Thumbnails in whole albums: their sizes in the file and in the index page's cell, where the
// picture stands in a filled box and in what colour the padding is, smoothing, and albums without
// thumbnails, without thumbnail names or with a column count far beyond the usual.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/jpeg_encoder.h"
#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"
#include "testing/album_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// An index page that shows nothing but each cell's size, one per line.
constexpr std::string_view kCellSizeIndexTemplate =
    "<!--THUMBNAIL-->\n"
    "$WIDTH$x$HEIGHT$\n"
    "<!--THUMBNAIL-->\n";

// One row of the size table: the source picture's dimensions, the keys written to section
// Thumbnail before the run, and the expected sizes as (width, height) pairs, first of the JPEG
// file out/sub/p.jpg and then of the text the index page prints for the cell.
struct ThumbnailCase {
  const char* name;
  int source_width;
  int source_height;
  std::vector<std::pair<std::string, std::string>> settings;  // keys set in section Thumbnail
  std::pair<int, int> thumbnail;
  std::pair<int, int> cell;
};
// gtest prints this instead of dumping the struct, so a failing case shows only its name and not
// the vector of settings.
void PrintTo(const ThumbnailCase& c, std::ostream* os) { *os << c.name; }

class ThumbnailSizeTest : public AlbumTest, public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P(ThumbnailSizeTest, FileAndCellHaveTheSize) {
  const ThumbnailCase& c = GetParam();
  // Settings are applied in vector order. An empty vector keeps the defaults, under which the
  // table expects a box of 50 by 50.
  for (const auto& [key, value] : c.settings) project_.Set("Thumbnail", key, value);
  // With this template the index page holds nothing but one "WxH" line for the single source, so
  // the comparison below checks the cell size exactly.
  temp_.WriteFile("index.tpl", kCellSizeIndexTemplate);
  AddSource("p.jpg", testing::MakeTestJpeg(c.source_width, c.source_height));
  const CliResult result = Run();

  // ASSERT stops the test when the run fails, so the file checks never read output that was not
  // written. The streamed out and err show why it failed.
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(JpegSize("out/sub/p.jpg"), c.thumbnail);
  EXPECT_EQ(Read("out/index.htm"),
            PageText({std::to_string(c.cell.first) + "x" + std::to_string(c.cell.second), ""}));
  // Rows are encoded as they are made: a 16384 x 16384 thumbnail would be 805 MB as a picture.
  if (kMeasuresMemory) {
    // Checked only when kMeasuresMemory is set. At 3 bytes a pixel, 16384 × 16384 is 805,306,368
    // bytes, so a peak under 100 MiB shows the whole picture was never held at once.
    EXPECT_LT(LargestRunMiB(), 100);
  }
}

// Worked sizes: 640×480 in a 50×50 box scales by 50/640, and 480·50/640 = 37.5 gives 37. 40×30 is
// enlarged the same way to 50×37. In the 80×30 box the height limits: 640·30/480 = 40. Exact 10%
// and 20% would be 64×48 and 128×96, but the table expects one less on each side. Above 100% the
// source size stays. A huge box gives 16384 × 480·16384/640 = 12288. With FillSpace the file and
// the cell both take the full box.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThumbnailSizeTest,
    ::testing::Values(
        ThumbnailCase{"LandscapeFitsTheBox", 640, 480, {}, {50, 37}, {50, 37}},
        ThumbnailCase{"PortraitFitsTheBox", 480, 640, {}, {37, 50}, {37, 50}},
        ThumbnailCase{"SmallImageIsEnlarged", 40, 30, {}, {50, 37}, {50, 37}},
        ThumbnailCase{"ImageWithTheBoxProportions", 100, 100, {}, {50, 50}, {50, 50}},
        ThumbnailCase{"WideBox", 640, 480, {{"Width", "80"}, {"Height", "30"}}, {40, 30}, {40, 30}},
        ThumbnailCase{
            "PercentTenIsOneLessThanExact", 640, 480, {{"Percent", "10"}}, {63, 47}, {63, 47}},
        ThumbnailCase{"PercentTwentyFive", 640, 480, {{"Percent", "25"}}, {160, 120}, {160, 120}},
        ThumbnailCase{
            "PercentAbove100IsFullSize", 64, 48, {{"Percent", "250"}}, {64, 48}, {64, 48}},
        ThumbnailCase{"FillSpaceGivesTheBox", 640, 480, {{"FillSpace", "1"}}, {50, 50}, {50, 50}},
        ThumbnailCase{"FillSpaceWithPercentDoesNotFill",
                      640,
                      480,
                      {{"FillSpace", "1"}, {"Percent", "20"}},
                      {127, 95},
                      {127, 95}},
        // Sides above 16384 are clamped, in the file and in the cell alike.
        ThumbnailCase{"HugeBoxIsClamped",
                      640,
                      480,
                      {{"Width", "20000"}, {"Height", "20000"}, {"Quality", "30"}},
                      {16384, 12288},
                      {16384, 12288}},
        ThumbnailCase{
            "HugeFilledBoxIsClamped",
            640,
            480,
            {{"Width", "20000"}, {"Height", "20000"}, {"FillSpace", "1"}, {"Quality", "30"}},
            {16384, 16384},
            {16384, 16384}},
        // Smooth thumbnails take the very sizes of sampled ones.
        ThumbnailCase{"SmoothLandscapeFitsTheBox", 640, 480, {{"Smooth", "1"}}, {50, 37}, {50, 37}},
        ThumbnailCase{"SmoothSmallImageIsEnlarged", 40, 30, {{"Smooth", "1"}}, {50, 37}, {50, 37}},
        ThumbnailCase{
            "SmoothPercentTen", 640, 480, {{"Smooth", "1"}, {"Percent", "10"}}, {63, 47}, {63, 47}},
        ThumbnailCase{"SmoothFillSpaceGivesTheBox",
                      640,
                      480,
                      {{"Smooth", "1"}, {"FillSpace", "1"}},
                      {50, 50},
                      {50, 50}},
        ThumbnailCase{"SmoothHugeFilledBoxIsClamped",
                      640,
                      480,
                      {{"Width", "20000"},
                       {"Height", "20000"},
                       {"FillSpace", "1"},
                       {"Quality", "30"},
                       {"Smooth", "1"}},
                      {16384, 16384},
                      {16384, 16384}}),
    CaseName<ThumbnailCase>);

// FillSpace: where the picture stands in the box. A black picture on white padding differs in
// brightness only, which survives JPEG's colour subsampling sharply enough to find every edge.
struct PlacementCase {
  const char* name;
  int source_width;
  int source_height;
  bool vertical;  // margins at top and bottom (scan down the middle column), else left and right
  // Index along the scanned line of the first pixel that must be picture (black); pixels outside
  // [picture_begin, picture_end) must be padding (white).
  int picture_begin;
  int picture_end;  // first pixel after the picture
  // Value written to the Smooth key. The default "0" lets the sampled cases leave it out.
  const char* smooth = "0";
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class FillSpacePlacementTest : public AlbumTest,
                               public ::testing::WithParamInterface<PlacementCase> {};

// A black source is placed into a 50×50 filled box at quality 100. The test walks one line of 50
// pixels through the middle, index 25, either down or across, and checks each pixel for black or
// white.
TEST_P(FillSpacePlacementTest, PictureIsCentredWithTheOddPixelAfterIt) {
  const PlacementCase& c = GetParam();
  project_.Set("Thumbnail", "FillSpace", "1")
      .Set("Thumbnail", "Quality", "100")
      .Set("Thumbnail", "Smooth", c.smooth);
  AddSource("p.jpg", testing::MakeSolidJpeg(c.source_width, c.source_height, 0, 0, 0));
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  // The written thumbnail is decoded back into RGB, so the checks see what a viewer sees after
  // JPEG loss. PixelNear gives that loss its tolerance.
  const RgbImage thumb = Decoded("out/sub/p.jpg");
  ASSERT_EQ(thumb.width, 50);
  ASSERT_EQ(thumb.height, 50);
  for (int i = 0; i < 50; ++i) {
    const int x = c.vertical ? 25 : i;
    const int y = c.vertical ? i : 25;
    const bool in_picture = i >= c.picture_begin && i < c.picture_end;
    const int level = in_picture ? 0 : 255;
    EXPECT_TRUE(PixelNear(thumb, x, y, level, level, level))
        << (in_picture ? "picture" : "padding") << " at " << i;
  }
}

// 640×480 becomes a 50×37 picture, leaving 13 rows of padding. These split as 6 before and 7
// after, so the picture covers rows 6 to 42. 50×49 leaves a single spare row, which goes after:
// rows 0 to 48. For 60×59 the height is 59·50/60 ≈ 49.2, giving 49, which is the same case with
// smoothing.
INSTANTIATE_TEST_SUITE_P(
    Placement, FillSpacePlacementTest,
    ::testing::Values(PlacementCase{"Landscape", 640, 480, true, 6, 43},
                      PlacementCase{"Portrait", 480, 640, false, 6, 43},
                      PlacementCase{"OddMarginOfOne", 50, 49, true, 0, 49},
                      PlacementCase{"SmoothLandscape", 640, 480, true, 6, 43, "1"},
                      PlacementCase{"SmoothPortrait", 480, 640, false, 6, 43, "1"},
                      PlacementCase{"SmoothOddMarginOfOne", 60, 59, true, 0, 49, "1"}),
    CaseName<PlacementCase>);

// SpaceColor holds red in its lowest byte and blue in its third.
struct SpaceColorCase {
  const char* name;
  const char* space_color;
  // Expected padding colour after decoding, compared with a tolerance.
  int r, g, b;
};
void PrintTo(const SpaceColorCase& c, std::ostream* os) { *os << c.name; }

class SpaceColorTest : public AlbumTest, public ::testing::WithParamInterface<SpaceColorCase> {};

// A 640×480 green picture fills rows 6 to 42 of the 50×50 box, so rows 1 and 48 lie in the padding
// and row 25 in the picture. Worked: "255" sets only the lowest byte, giving (255,0,0). "0xFF0000"
// sets the third byte, giving blue.
TEST_P(SpaceColorTest, PaddingTakesTheColourAndThePictureKeepsItsOwn) {
  const SpaceColorCase& c = GetParam();
  project_.Set("Thumbnail", "FillSpace", "1")
      .Set("Thumbnail", "Quality", "100")
      .Set("Thumbnail", "SpaceColor", c.space_color);
  AddSource("green.jpg", testing::MakeSolidJpeg(640, 480, 0, 255, 0));
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  const RgbImage thumb = Decoded("out/sub/green.jpg");
  ASSERT_EQ(thumb.width, 50);
  ASSERT_EQ(thumb.height, 50);
  EXPECT_TRUE(PixelNear(thumb, 25, 1, c.r, c.g, c.b)) << "top padding";
  EXPECT_TRUE(PixelNear(thumb, 25, 48, c.r, c.g, c.b)) << "bottom padding";
  EXPECT_TRUE(PixelNear(thumb, 25, 25, 0, 255, 0)) << "picture";
}

INSTANTIATE_TEST_SUITE_P(Colours, SpaceColorTest,
                         ::testing::Values(SpaceColorCase{"Red", "255", 255, 0, 0},
                                           SpaceColorCase{"BlueInHex", "0xFF0000", 0, 0, 255},
                                           SpaceColorCase{"WhiteByDefault", "", 255, 255, 255}),
                         CaseName<SpaceColorCase>);

// Smooth reaches the thumbnails a run writes: columns of one pixel, which sampling turns into
// bands of black and white, come out an even grey.
TEST_F(AlbumTest, SmoothThumbnailsAverageFineStripes) {
  // Each pixel is 3 bytes. Even columns are black and odd columns white, so neighbouring columns
  // differ by the full range.
  RgbImage stripes(800, 600);
  for (int y = 0; y < stripes.height; ++y) {
    for (int x = 0; x < stripes.width; ++x) {
      std::fill_n(stripes.Row(y) + static_cast<size_t>(x) * 3, 3, x % 2 ? 255 : 0);
    }
  }
  AddSource("stripes.jpg", EncodeJpeg(stripes, 100));
  // 800/160 = 5 source columns feed each thumbnail column. A sample of one column is pure black or
  // pure white.
  project_.Set("Thumbnail", "Width", "160")
      .Set("Thumbnail", "Height", "120")
      .Set("Thumbnail", "Quality", "100");
  // Returns the mean absolute distance of every channel byte from mid grey, 127.5. Pure black or
  // pure white scores 127.5 and an even grey scores near 0. EXPECT is used rather than ASSERT
  // because gtest's ASSERT macros need a function that returns void.
  const auto mean_distance_from_grey = [this] {
    const RgbImage thumb = Decoded("out/sub/stripes.jpg");
    EXPECT_EQ(thumb.width, 160);
    EXPECT_EQ(thumb.height, 120);
    double sum = 0;
    for (const uint8_t value : thumb.pixels) sum += std::abs(value - 127.5);
    return sum / static_cast<double>(thumb.pixels.size());
  };
  // The same project runs twice, once with each Smooth value. The lambda is called after each run,
  // so it reads the thumbnail that run left.
  project_.Set("Thumbnail", "Smooth", "0");
  CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_GT(mean_distance_from_grey(), 100);
  project_.Set("Thumbnail", "Smooth", "1");
  result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_LT(mean_distance_from_grey(), 3);
}

// ---------------------------------------------------------------------------------------------
// A project without a Thumbnail section, and one without thumbnail names.

TEST_F(AlbumTest, WithoutThumbnailSectionTheTablesShrinkToAnEmptyLine) {
  // Without the section, the expected output has no thumbnail JPEGs. The page table holds one
  // empty line, and $THUMB_COL$ stays in the pages unreplaced.
  project_.RemoveSection("Thumbnail");
  AddThreeSources();
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, LogHead(3) +
                            LogText({"a.jpg  →a.jpg/  →a.htm", "B.JPG  →b.jpg/  →b.htm",
                                     "c.jpg  →c.jpg/  →c.htm"}) +
                            LogTail());
  EXPECT_EQ(Read("out/index.htm"),
            PageText({
                "<html><title>Album</title>",
                "<p>3 sub image $THUMB_COL$</p>",
                "<table>",
                "",
                "</table>",
                "<a href=\"sub/a.htm\">first</a> <a href=\"sub/c.htm\">last</a>",
                "<a href=\"menu.htm\">menu</a> <a href=\"sub/blank.htm\">blank</a> $CUR_P$",
                "</html>",
            }));
  EXPECT_EQ(Read("out/menu.htm"), PageText({
                                      "<p>menu 3 sub $THUMB_COL$ Album</p>",
                                      "",
                                      "<p>$FIRST_PAGE$</p>",
                                  }));
  EXPECT_EQ(Read("out/sub/a.htm"), kFirstImagePage);
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  std::vector<std::string> sub_files;
  for (const auto& entry : fs::directory_iterator(temp_.Path("out/sub"))) {
    sub_files.push_back(entry.path().filename().string());
  }
  std::sort(sub_files.begin(), sub_files.end());
  EXPECT_EQ(sub_files, (std::vector<std::string>{"a.htm", "b.htm", "blank.htm", "c.htm"}));
}

TEST_F(AlbumTest, WithoutThumbnailNamesNoThumbnailIsMadeOrRequired) {
  // An empty name format means no thumbnail name.
  project_.Set("InOut", "ThmNameFormat", "");
  AddThreeSources();
  const CliResult full = Run();

  ASSERT_EQ(full.status, 0) << full.out << full.err;
  EXPECT_EQ(full.out, LogHead(3) +
                          LogText({"a.jpg  →a.jpg/  →a.htm", "B.JPG  →b.jpg/  →b.htm",
                                   "c.jpg  →c.jpg/  →c.htm"}) +
                          LogTail());
  // Every file in the sub folder must be a page; no thumbnail image may appear.
  for (const auto& entry : fs::directory_iterator(temp_.Path("out/sub"))) {
    EXPECT_EQ(entry.path().extension(), ".htm") << entry.path();
  }
  // The cell still gets its size and a source of the sub folder alone.
  EXPECT_THAT(Read("out/index.htm"),
              HasSubstr("<td><a href=\"sub/a.htm\"><img src=\"sub/\" width=\"50\" height=\"37\">"));

  // A pages-only run must also succeed without thumbnail files. Its log line for c.jpg carries
  // only the page arrow.
  const CliResult html_only = RunHtmlOnly();
  EXPECT_EQ(html_only.status, 0) << html_only.out << html_only.err;
  EXPECT_THAT(html_only.out, HasSubstr("\nc.jpg/  →c.htm\n"));
}

// ---------------------------------------------------------------------------------------------
// A column count far beyond the usual.

TEST_F(AlbumTest, HugeColumnIsUsedAsAThousand) {
  // The expected page prints 1000 for $THUMB_COL$ and builds a row of 1000 cells.
  project_.Set("Thumbnail", "Column", "10000000");
  temp_.WriteFile("index.tpl",
                  "<p>$THUMB_COL$</p>\n<!--THUMBNAIL-->\n<td>$INDEX$</td>\n"
                  "<!--THUMBNAIL-->\n");
  AddSource("a.jpg", testing::MakeSolidJpeg(16, 16, 90, 90, 90));
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::string fillers;
  // The single image takes the first cell, so the other 999 cells of its row are BLANK fillers.
  // The output lines end in \r\n, although the template uses \n.
  for (int i = 0; i < 999; ++i) fillers += "<td>BLANK</td>\r\n";
  EXPECT_EQ(Read("out/index.htm"),
            "<p>1000</p>\r\n<tr>\r\n<td>1</td>\r\n" + fillers + "</tr>\r\n\r\n");
}

}  // namespace
}  // namespace vellumix::testing
