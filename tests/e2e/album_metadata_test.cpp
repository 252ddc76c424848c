// SPDX-License-Identifier: GPL-2.0-or-later
// Albums of photos as cameras and phones make them: turned by their Orientation tag, dated,
// captioned, located. What a browser shows is what the album shows; what a photo says reaches the
// pages as text, never as markup; its location leaves with the copy only when the user lets it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/photo_metadata.h"
#include "testing/album_fixture.h"
#include "testing/tagged_jpeg.h"
#include "testing/test_jpeg.h"
#include "testing/test_metadata.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 96 x 64 as stored: red on the left half, blue on the right, in whole 16 x 16 blocks.
std::string HalvesJpeg() {
  std::vector<uint8_t> pixels(size_t{96} * 64 * 3);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      uint8_t* p = &pixels[(size_t{96} * y + x) * 3];
      p[0] = x < 48 ? 255 : 0;
      p[2] = x < 48 ? 0 : 255;
    }
  }
  return EncodePixels(96, 64, 3, pixels, [](jpeg_compress_struct&) {});
}

class AlbumMetadataTest : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    temp_.WriteFile("image.tpl",
                    "$IMG_WIDTH$x$IMG_HEIGHT$\n"
                    "<h1>$TITLE$</h1>\n"
                    "<!--IF $CAPTION$-->\n"
                    "<p>$CAPTION$</p>\n"
                    "<!--ELSE-->\n"
                    "no caption\n"
                    "<!--ENDIF-->\n"
                    "$TAKEN$|$CAMERA$|$LENS$|$APERTURE$|$SHUTTER$|$ISO$|$FOCAL$|$FOCAL35$\n"
                    "$GPS_LAT$,$GPS_LON$\n");
    temp_.WriteFile("index.tpl",
                    "<!--THUMBNAIL-->\n"
                    "<td>$WIDTH$x$HEIGHT$ $IMG_WIDTH$x$IMG_HEIGHT$ $TITLE$</td>\n"
                    "<!--THUMBNAIL-->\n");
    project_.Set("Template", "MenuPage", "").Set("Template", "BlankPage", "");
  }
};

TEST_F(AlbumMetadataTest, ASidewaysPhotoIsUprightOnItsPagesAndInItsThumbnail) {
  // Tag 6: the picture is shown turned a quarter clockwise, its left half on top.
  AddSource("a.jpg", TaggedJpeg(HalvesJpeg(), {.exif = {{"Exif.Image.Orientation", "6"}}}));
  AddSource("b.jpg", HalvesJpeg());
  struct RotateCase {
    bool auto_rotate;
    const char* page;   // the tagged photo's size
    const char* cells;  // both cells
  };
  const RotateCase cases[] = {
      {true, "64x96", "<td>33x50 64x96 </td>\r\n<td>50x33 96x64 </td>"},
      {false, "96x64", "<td>50x33 96x64 </td>\r\n<td>50x33 96x64 </td>"},
  };
  for (const RotateCase& c : cases) {
    project_.Set("Thumbnail", "AutoRotate", c.auto_rotate ? "1" : "0");
    const CliResult result = Run({"--full"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(Read("out/sub/a.htm"), ::testing::StartsWith(std::string(c.page) + "\r\n"));
    EXPECT_THAT(Read("out/index.htm"), HasSubstr(c.cells));
    // Copies stay the user's bytes: browsers turn them by the tag.
    EXPECT_EQ(Read("out/image/a.jpg"), sources_["a.jpg"]);
    const RgbImage thumbnail = Decoded("out/sub/a.jpg");
    if (c.auto_rotate) {
      EXPECT_TRUE(PixelNear(thumbnail, 16, 2, 255, 0, 0, 40));
      EXPECT_TRUE(PixelNear(thumbnail, 16, 47, 0, 0, 255, 40));
    } else {
      EXPECT_TRUE(PixelNear(thumbnail, 2, 16, 255, 0, 0, 40));
      EXPECT_TRUE(PixelNear(thumbnail, 47, 16, 0, 0, 255, 40));
    }
  }
}

TEST_F(AlbumMetadataTest, ChangingAutoRotateRemakesOnlyTheThumbnailsItTurns) {
  AddSource("a.jpg", TaggedJpeg(HalvesJpeg(), {.exif = {{"Exif.Image.Orientation", "3"}}}));
  AddSource("b.jpg", HalvesJpeg());
  env_.push_back({"XDG_CACHE_HOME", temp_.Path("cache")});  // where the run keeps its record
  // A record vouches only for photos that have settled: these were written long ago.
  for (const char* name : {"src/a.jpg", "src/b.jpg"}) {
    const struct timeval long_ago[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimes(temp_.Path(name).c_str(), long_ago), 0);
  }
  ASSERT_EQ(Run().status, 0);
  const std::string turned = Read("out/sub/a.jpg");
  const std::string upright = Read("out/sub/b.jpg");
  const std::optional<FileStamp> untouched = StampOf(temp_.Path("out/sub/b.jpg"));

  project_.Set("Thumbnail", "AutoRotate", "0");
  ASSERT_EQ(Run().status, 0);
  EXPECT_NE(Read("out/sub/a.jpg"), turned);
  EXPECT_EQ(Read("out/sub/a.jpg"), upright);  // the same pixels as the untagged photo
  EXPECT_EQ(StampOf(temp_.Path("out/sub/b.jpg")), untouched);  // not written again
}

TEST_F(AlbumMetadataTest, PagesAndCellsShowWhatThePhotoSaysAsText) {
  AddSource("a.jpg",
            TaggedJpeg(MakeSolidJpeg(32, 24, 90, 90, 90),
                       {.exif = {{"Exif.Image.Make", "Canon"},
                                 {"Exif.Image.Model", "Canon EOS R6"},
                                 {"Exif.Photo.DateTimeOriginal", "2024:02:03 15:30:12"},
                                 {"Exif.Photo.LensModel", "RF50mm F1.8 STM"},
                                 {"Exif.Photo.FNumber", "56/10"},
                                 {"Exif.Photo.ExposureTime", "1/250"},
                                 {"Exif.Photo.ISOSpeedRatings", "400"},
                                 {"Exif.Photo.FocalLength", "50/1"},
                                 {"Exif.Photo.FocalLengthIn35mmFilm", "80"},
                                 {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                                 {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 54/1"},
                                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                 {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 36/1"}},
                        .xmp = {{"Xmp.dc.title", "lang=\"x-default\" <b>Harbour</b> & \"co\""},
                                {"Xmp.dc.description", "lang=\"x-default\" Boats $NEXT_PAGE$"}}}));
  // No metadata, but a text file beside it: the text file's caption, no title.
  AddSource("b.jpg", MakeSolidJpeg(32, 24, 90, 90, 90));
  temp_.WriteFile("src/b.jpg.txt", "\xEF\xBB\xBF" "Dawn <3\n");
  AddSource("c.jpg", MakeSolidJpeg(32, 24, 90, 90, 90));
  project_.Set("Others", "DateFormat", "%Y年%-m月%-d日(%J) %H:%M");
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  EXPECT_EQ(Read("out/sub/a.htm"),
            PageText({"32x24", "<h1>&lt;b&gt;Harbour&lt;/b&gt; &amp; &quot;co&quot;</h1>",
                      "<p>Boats &#36;NEXT_PAGE&#36;</p>",
                      "2024年2月3日(土) 15:30|Canon EOS R6|RF50mm F1.8 STM|f/5.6|1/250|400|50mm|80mm",
                      "-33.865000,151.210000"}));
  EXPECT_EQ(Read("out/sub/b.htm"),
            PageText({"32x24", "<h1></h1>", "<p>Dawn &lt;3</p>", "|||||||", ","}));
  EXPECT_EQ(Read("out/sub/c.htm"), PageText({"32x24", "<h1></h1>", "no caption", "|||||||", ","}));
  EXPECT_THAT(Read("out/index.htm"),
              HasSubstr("<td>50x37 32x24 &lt;b&gt;Harbour&lt;/b&gt; &amp; &quot;co&quot;</td>"));
}

TEST_F(AlbumMetadataTest, StripLocationTakesTheLocationFromCopiesAndPages) {
  const std::string photo =
      TaggedJpeg(MakeTestJpeg(64, 48), {.exif = {{"Exif.Image.Make", "Canon"},
                                                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                                 {"Exif.GPSInfo.GPSLatitude", "35/1 39/1 29/1"},
                                                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                                                 {"Exif.GPSInfo.GPSLongitude", "139/1 44/1 28/1"}}});
  AddSource("a.jpg", photo);

  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(Read("out/image/a.jpg"), photo);  // without the key: the user's bytes, location too
  EXPECT_THAT(Read("out/sub/a.htm"), HasSubstr("35.658056,139.741111"));

  project_.Set("InOut", "StripLocation", "1");
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string copy = Read("out/image/a.jpg");
  EXPECT_EQ(FromFirstScan(copy), FromFirstScan(photo));  // the picture's bytes untouched
  const PhotoMetadata read_back = ReadPhotoMetadata(MetadataMarkersOf(HeaderMarkers(copy)));
  EXPECT_FALSE(read_back.latitude.has_value());
  EXPECT_FALSE(read_back.longitude.has_value());
  EXPECT_EQ(read_back.camera, "Canon");  // the rest of the block stays
  EXPECT_THAT(Read("out/sub/a.htm"), HasSubstr("\r\n,\r\n"));
  EXPECT_THAT(Read("out/sub/a.htm"), Not(HasSubstr("35.65")));
}

TEST_F(AlbumMetadataTest, OrdersByTheCameraDate) {
  const auto dated = [](const char* when) {
    return TaggedJpeg(MakeSolidJpeg(16, 16, 90, 90, 90),
                      {.exif = {{"Exif.Photo.DateTimeOriginal", when}}});
  };
  AddSource("a.jpg", dated("2024:05:01 09:00:00"));
  AddSource("b.jpg", dated("2023:12:31 23:59:59"));
  AddSource("c.jpg", dated("2024:05:01 08:59:59"));
  project_.Set("InOut", "SortBy", "date").Set("InOut", "ImgNameFormat", "p$SER_NO$");
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("b.jpg  →p001.jpg"));
  EXPECT_THAT(result.out, HasSubstr("c.jpg  →p002.jpg"));
  EXPECT_THAT(result.out, HasSubstr("a.jpg  →p003.jpg"));
}

}  // namespace
}  // namespace vellumix::testing
