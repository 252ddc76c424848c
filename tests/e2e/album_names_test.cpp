// SPDX-License-Identifier: GPL-2.0-or-later
// Whole albums as AlbumTest builds them: the log of every step, every page of a full run byte for
// byte, an album of one image, and the names the patterns and NameUpperCase give the files, seen
// in the log, on disk and in the links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;

// With the fixture's three sources, LogHead(3) opens the log. Each image line then shows the copy,
// thumbnail and page names, and LogTail closes it.
TEST_F(AlbumTest, FullRunLogsEveryStepAndWritesEveryPage) {
  AddThreeSources();
  const CliResult result = Run();

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            LogHead(3) +
                LogText({"a.jpg  →a.jpg/  →a.jpg/  →a.htm", "B.JPG  →b.jpg/  →b.jpg/  →b.htm",
                         "c.jpg  →c.jpg/  →c.jpg/  →c.htm"}) +
                LogTail());
  EXPECT_EQ(Read("out/index.htm"), kIndexPage);
  EXPECT_EQ(Read("out/sub/a.htm"), kFirstImagePage);
  EXPECT_EQ(Read("out/sub/b.htm"), kMiddleImagePage);
  EXPECT_EQ(Read("out/sub/c.htm"), kLastImagePage);
  EXPECT_EQ(Read("out/menu.htm"), kMenuPage);
  EXPECT_EQ(Read("out/sub/blank.htm"), kBlankPage);

  EXPECT_EQ(Read("out/image/a.jpg"), sources_["a.jpg"]);
  // The sources map is keyed by the source's own name. B.JPG is copied under the lower-case name
  // b.jpg.
  EXPECT_EQ(Read("out/image/b.jpg"), sources_["B.JPG"]);
  EXPECT_EQ(Read("out/image/c.jpg"), sources_["c.jpg"]);
  // Thumbnails fit within 50 pixels. A 64x48 source gives 50 by 48*50/64 = 37.5, kept as 37, and
  // the portrait b.jpg gives 37x50.
  EXPECT_EQ(JpegSize("out/sub/a.jpg"), std::make_pair(50, 37));
  EXPECT_EQ(JpegSize("out/sub/b.jpg"), std::make_pair(37, 50));
  EXPECT_EQ(JpegSize("out/sub/c.jpg"), std::make_pair(50, 37));
}

TEST_F(AlbumTest, SingleImageIsFirstAndLast) {
  // Padding to 1024 bytes makes the page read "1KB".
  AddSource("only.jpg", PaddedTo(testing::MakeSolidJpeg(16, 16, 90, 90, 90), 1024));
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.err;
  // With one image, both the first-page and the last-page branches are taken. $NEXT_PAGE$,
  // $SUB_DIR$ and $MENU_PAGE$ stay on the page as literal text, and the page links to itself as
  // both neighbours.
  EXPECT_EQ(Read("out/sub/only.htm"),
            PageText({
                "<html>Album 1/1",
                "<img src=\"../image/only.jpg\" width=\"16\" height=\"16\"> only.jpg 1KB",
                "first",
                "last $NEXT_PAGE$",
                "<a href=\"../index.htm\">index</a> only.htm only.htm $SUB_DIR$ $MENU_PAGE$",
                "</html>",
            }));
}

// Output names: the patterns and NameUpperCase, seen in the log, on disk and in the links.
struct NamingCase {
  // Used by CaseName as the test's name.
  const char* name;
  std::vector<std::pair<std::string, std::string>> in_out;  // keys set in section InOut
  // LogText lines of the three images, each with its copy, thumbnail and page name.
  std::string image_lines;                                  // log lines of the three images
  std::string closing_lines;                                // menu, blank and index lines
  // Each of these must exist after the run. Checking a few names is enough to show that the
  // pattern or case rule was applied.
  std::vector<std::string> files;                           // written, relative to the temp root
  // Names that would exist had the pattern or upper-casing not been applied, or had the output
  // folder's own case been changed.
  std::vector<std::string> absent;                          // not written
  std::string index_path;
  // Matched as a substring of the index page, so it must end with the cell's CRLF.
  std::string index_first_cell;
  std::string first_page_path;
  // Each part is matched separately as a substring of the first image's page.
  std::vector<std::string> first_page_parts;
};
// Lets gtest print a case by its name alone.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class AlbumNamingTest : public AlbumTest, public ::testing::WithParamInterface<NamingCase> {};

// The InOut keys are set before the sources are added and the album is run. The expected log is
// the case's image and closing lines followed by the closing line shown.
TEST_P(AlbumNamingTest, NamesFilesLogAndLinks) {
  const NamingCase& c = GetParam();
  for (const auto& [key, value] : c.in_out) project_.Set("InOut", key, value);
  AddThreeSources();
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, LogHead(3) + c.image_lines + c.closing_lines + LogText({"終了しました"}));
  for (const std::string& file : c.files) EXPECT_TRUE(Exists(file)) << file;
  for (const std::string& file : c.absent) EXPECT_FALSE(Exists(file)) << file;
  EXPECT_THAT(Read(c.index_path), HasSubstr(c.index_first_cell));
  for (const std::string& part : c.first_page_parts) {
    EXPECT_THAT(Read(c.first_page_path), HasSubstr(part));
  }
}

// The last case's image folder "/" loses its one trailing separator and becomes the output folder
// itself. The copies land in out/ and the page links to "../a.jpg".
INSTANTIATE_TEST_SUITE_P(
    Names, AlbumNamingTest,
    ::testing::Values(
        NamingCase{
            "SerialNumberAndThumbnailPatterns",
            {{"ImgNameFormat", "photo$SER_NO$"}, {"ThmNameFormat", "t_$IMG_NAME$"}},
            LogText({"a.jpg  →photo001.jpg/  →t_photo001.jpg/  →photo001.htm",
                     "B.JPG  →photo002.jpg/  →t_photo002.jpg/  →photo002.htm",
                     "c.jpg  →photo003.jpg/  →t_photo003.jpg/  →photo003.htm"}),
            LogText({"→ menu.htm", "→ blank.htm", "→ index.htm"}),
            {"out/image/photo001.jpg", "out/image/photo003.jpg", "out/sub/t_photo001.jpg",
             "out/sub/t_photo003.jpg", "out/sub/photo001.htm", "out/sub/photo003.htm"},
            {"out/image/a.jpg", "out/sub/a.jpg", "out/sub/a.htm"},
            "out/index.htm",
            "<td><a href=\"sub/photo001.htm\"><img src=\"sub/t_photo001.jpg\" width=\"50\" "
            "height=\"37\"></a>1 photo001.jpg 1 64x48</td>\r\n",
            "out/sub/photo001.htm",
            {"<img src=\"../image/photo001.jpg\"", "<a href=\"photo002.htm\">next</a>",
             " photo001.htm photo003.htm "},
        },
        NamingCase{
            "UpperCaseKeepsTheOutputFolderAsWritten",
            {{"OutputDir", "Out/"}, {"NameUpperCase", "1"}},
            LogText({"a.jpg  →A.JPG/  →A.JPG/  →A.HTM", "B.JPG  →B.JPG/  →B.JPG/  →B.HTM",
                     "c.jpg  →C.JPG/  →C.JPG/  →C.HTM"}),
            LogText({"→ MENU.HTM", "→ BLANK.HTM", "→ INDEX.HTM"}),
            {"Out/INDEX.HTM", "Out/MENU.HTM", "Out/SUB/BLANK.HTM", "Out/IMAGE/A.JPG",
             "Out/IMAGE/C.JPG", "Out/SUB/A.JPG", "Out/SUB/A.HTM", "Out/SUB/C.HTM"},
            {"OUT", "out", "Out/index.htm", "Out/menu.htm", "Out/image", "Out/sub"},
            "Out/INDEX.HTM",
            "<td><a href=\"SUB/A.HTM\"><img src=\"SUB/A.JPG\" width=\"50\" height=\"37\"></a>"
            "1 A.JPG 1 64x48</td>\r\n",
            "Out/SUB/A.HTM",
            {"<img src=\"../IMAGE/A.JPG\"", "<a href=\"../INDEX.HTM\">index</a> A.HTM C.HTM",
             "<a href=\"B.HTM\">next</a>"},
        },
        NamingCase{
            "UpperCaseAppliesToPatternNames",
            {{"NameUpperCase", "1"},
             {"ImgNameFormat", "photo$SER_NO$"},
             {"ThmNameFormat", "t_$IMG_NAME$"}},
            LogText({"a.jpg  →PHOTO001.JPG/  →T_PHOTO001.JPG/  →PHOTO001.HTM",
                     "B.JPG  →PHOTO002.JPG/  →T_PHOTO002.JPG/  →PHOTO002.HTM",
                     "c.jpg  →PHOTO003.JPG/  →T_PHOTO003.JPG/  →PHOTO003.HTM"}),
            LogText({"→ MENU.HTM", "→ BLANK.HTM", "→ INDEX.HTM"}),
            {"out/IMAGE/PHOTO002.JPG", "out/SUB/T_PHOTO002.JPG", "out/SUB/PHOTO002.HTM"},
            {"OUT"},
            "out/INDEX.HTM",
            "<td><a href=\"SUB/PHOTO001.HTM\"><img src=\"SUB/T_PHOTO001.JPG\" width=\"50\" "
            "height=\"37\"></a>1 PHOTO001.JPG 1 64x48</td>\r\n",
            "out/SUB/PHOTO001.HTM",
            {"<img src=\"../IMAGE/PHOTO001.JPG\""},
        },
        NamingCase{
            // The one trailing separator goes, leaving an empty name: the output folder itself.
            "ImageFolderOfASeparatorIsTheOutputFolder",
            {{"ImgDirName", "/"}},
            LogText({"a.jpg  →a.jpg/  →a.jpg/  →a.htm", "B.JPG  →b.jpg/  →b.jpg/  →b.htm",
                     "c.jpg  →c.jpg/  →c.jpg/  →c.htm"}),
            LogText({"→ menu.htm", "→ blank.htm", "→ index.htm"}),
            {"out/a.jpg", "out/b.jpg", "out/c.jpg", "out/sub/a.jpg", "out/sub/a.htm"},
            {"out/image"},
            "out/index.htm",
            "<td><a href=\"sub/a.htm\"><img src=\"sub/a.jpg\" width=\"50\" height=\"37\"></a>"
            "1 a.jpg 1 64x48</td>\r\n",
            "out/sub/a.htm",
            {"<img src=\"../a.jpg\""},
        }),
    CaseName<NamingCase>);

}  // namespace
}  // namespace vellumix::testing
