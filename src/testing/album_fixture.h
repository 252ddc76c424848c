// SPDX-License-Identifier: GPL-2.0-or-later
// AlbumTest builds whole albums with the real vellumix-cli in a fresh folder and lets a test check
// what a user gets: the log on stdout, the exit status, every page byte for byte, the copied
// images, and the thumbnails by size and decoded pixels. The project album.prj takes its sources
// from src/ and writes the album into out/; its templates are tiny on purpose, so that the
// expected pages can be written out in full. Beside the fixture: what the album tests share of
// expected logs and pages, and checks of pixels and memory.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rgb_image.h"
#include "testing/cli_runner.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"

namespace vellumix::testing {

// ---------------------------------------------------------------------------------------------
// The fixture's templates.

inline constexpr std::string_view kIndexTemplate =
    "<html><title>$TEXT1$</title>\n"
    "<p>$TOTAL_P$ $SUB_DIR$ $IMG_DIR$ $THUMB_COL$</p>\n"
    "<table>\n"
    "<!--THUMBNAIL-->\n"
    "<td><a href=\"$HREF$\"><img src=\"$SRC$\" width=\"$WIDTH$\" height=\"$HEIGHT$\"></a>"
    "$INDEX$ $IMG_FNAME$ $IMG_FSIZE$ $IMG_WIDTH$x$IMG_HEIGHT$</td>\n"
    "<!--THUMBNAIL-->\n"
    "</table>\n"
    "<a href=\"$SUB_DIR$/$FIRST_PAGE$\">first</a> <a href=\"$SUB_DIR$/$LAST_PAGE$\">last</a>\n"
    "<a href=\"$MENU_PAGE$\">menu</a> <a href=\"$SUB_DIR$/$BLANK_PAGE$\">blank</a> $CUR_P$\n"
    "</html>\n";

inline constexpr std::string_view kImageTemplate =
    "<html>$TEXT1$ $CUR_P$/$TOTAL_P$\n"
    "<img src=\"$IMG_SRC$\" width=\"$IMG_WIDTH$\" height=\"$IMG_HEIGHT$\"> $IMG_FNAME$ "
    "$IMG_FSIZE$KB\n"
    "<!--IF_FIRST-->\n"
    "first\n"
    "<!--ELSE-->\n"
    "<a href=\"$PREV_PAGE$\">prev</a>\n"
    "<!--ENDIF-->\n"
    "<!--IF_LAST-->\n"
    "last $NEXT_PAGE$\n"
    "<!--ELSE-->\n"
    "<a href=\"$NEXT_PAGE$\">next</a>\n"
    "<!--ENDIF-->\n"
    "<a href=\"$INDEX_PAGE$\">index</a> $FIRST_PAGE$ $LAST_PAGE$ $SUB_DIR$ $MENU_PAGE$\n"
    "</html>\n";

// No table cell tag: the menu's cells follow one another without rows or fillers.
inline constexpr std::string_view kMenuTemplate =
    "<p>menu $TOTAL_P$ $SUB_DIR$ $THUMB_COL$ $TEXT1$</p>\n"
    "<!--THUMBNAIL-->\n"
    "<a href=\"$HREF$\">$INDEX$</a>\n"
    "<!--THUMBNAIL-->\n"
    "<p>$FIRST_PAGE$</p>\n";

// The blank page has no thumbnail section: its marker line is ordinary text.
inline constexpr std::string_view kBlankTemplate =
    "<p>blank $SUB_DIR$ $IMG_DIR$ $TOTAL_P$ $TEXT1$ $MENU_PAGE$</p>\n"
    "<!--THUMBNAIL-->\n";

// ---------------------------------------------------------------------------------------------
// What those templates make of AddThreeSources() with the fixture's project, typed out.

inline constexpr std::string_view kIndexPage =
    "<html><title>Album</title>\r\n"
    "<p>3 sub image 2</p>\r\n"
    "<table>\r\n"
    "<tr>\r\n"
    "<td><a href=\"sub/a.htm\"><img src=\"sub/a.jpg\" width=\"50\" height=\"37\"></a>"
    "1 a.jpg 1 64x48</td>\r\n"
    "<td><a href=\"sub/b.htm\"><img src=\"sub/b.jpg\" width=\"37\" height=\"50\"></a>"
    "2 b.jpg 2 48x64</td>\r\n"
    "</tr>\r\n"
    "<tr>\r\n"
    "<td><a href=\"sub/c.htm\"><img src=\"sub/c.jpg\" width=\"50\" height=\"37\"></a>"
    "3 c.jpg 4 40x30</td>\r\n"
    "<td>BLANK</td>\r\n"
    "</tr>\r\n"
    "\r\n"
    "</table>\r\n"
    "<a href=\"sub/a.htm\">first</a> <a href=\"sub/c.htm\">last</a>\r\n"
    "<a href=\"menu.htm\">menu</a> <a href=\"sub/blank.htm\">blank</a> $CUR_P$\r\n"
    "</html>\r\n";

inline constexpr std::string_view kFirstImagePage =
    "<html>Album 1/3\r\n"
    "<img src=\"../image/a.jpg\" width=\"64\" height=\"48\"> a.jpg 1KB\r\n"
    "first\r\n"
    "<a href=\"b.htm\">next</a>\r\n"
    "<a href=\"../index.htm\">index</a> a.htm c.htm $SUB_DIR$ $MENU_PAGE$\r\n"
    "</html>\r\n";

inline constexpr std::string_view kMiddleImagePage =
    "<html>Album 2/3\r\n"
    "<img src=\"../image/b.jpg\" width=\"48\" height=\"64\"> b.jpg 2KB\r\n"
    "<a href=\"a.htm\">prev</a>\r\n"
    "<a href=\"c.htm\">next</a>\r\n"
    "<a href=\"../index.htm\">index</a> a.htm c.htm $SUB_DIR$ $MENU_PAGE$\r\n"
    "</html>\r\n";

inline constexpr std::string_view kLastImagePage =
    "<html>Album 3/3\r\n"
    "<img src=\"../image/c.jpg\" width=\"40\" height=\"30\"> c.jpg 4KB\r\n"
    "<a href=\"b.htm\">prev</a>\r\n"
    "last $NEXT_PAGE$\r\n"
    "<a href=\"../index.htm\">index</a> a.htm c.htm $SUB_DIR$ $MENU_PAGE$\r\n"
    "</html>\r\n";

inline constexpr std::string_view kMenuPage =
    "<p>menu 3 sub $THUMB_COL$ Album</p>\r\n"
    "<a href=\"sub/a.htm\">1</a>\r\n"
    "<a href=\"sub/b.htm\">2</a>\r\n"
    "<a href=\"sub/c.htm\">3</a>\r\n"
    "\r\n"
    "<p>$FIRST_PAGE$</p>\r\n";

inline constexpr std::string_view kBlankPage =
    "<p>blank sub image 3 Album $MENU_PAGE$</p>\r\n"
    "<!--THUMBNAIL-->\r\n";

// ---------------------------------------------------------------------------------------------
// Expected logs, made sources and checks.

// The first four lines of every run's log of album.prj.
std::string LogHead(int image_count);
// The last four lines of a finished run's log of the fixture's project: its menu, blank and index
// pages, and the end.
std::string LogTail();

// A JPEG grown to exactly `size` bytes by zeros after its end marker, which decoders never read;
// the file sizes on the pages then come out as chosen.
std::string PaddedTo(std::string jpeg, size_t size);

// Whether a decoded pixel is within `tolerance` of (r, g, b) in every channel.
::testing::AssertionResult PixelNear(const RgbImage& image, int x, int y, int r, int g, int b,
                                     int tolerance = 8);

// The peak resident memory, in MiB, of the largest CLI run this test process has waited for:
// the one run of the test when CTest runs each test in a process of its own.
long LargestRunMiB();

// The sanitizers' shadow memory and quarantine make resident sizes meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeasuresMemory = false;
#else
inline constexpr bool kMeasuresMemory = true;
#endif

// Parameterised cases go by their `name`, in test names and in failure messages alike.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// ---------------------------------------------------------------------------------------------
// The fixture.

class AlbumTest : public ::testing::Test {
 protected:
  // The project with the four templates above, and an empty src/.
  void SetUp() override;

  // The three sources of most tests: sorted without regard to case they are a.jpg, B.JPG and
  // c.jpg; their sizes give 1, 2 and 4 kilobytes with halves counted up.
  void AddThreeSources();
  // Writes src/`name` and keeps its bytes in sources_.
  void AddSource(const std::string& name, const std::string& bytes);

  // Writes the project as album.prj and runs the CLI on it from the temp folder, with env_.
  CliResult Run(std::vector<std::string> options = {}, const RunLimits& limits = {});
  CliResult RunHtmlOnly() { return Run({"-H"}); }

  std::string Read(std::string_view relative) const { return temp_.ReadFile(relative); }
  bool Exists(std::string_view relative) const { return temp_.Exists(relative); }

  // Every file under the folder but its folders, hidden ones included, relative to the temp
  // folder and sorted.
  std::vector<std::string> FilesUnder(std::string_view relative) const;

  // The pixel size of a JPEG written by the run.
  std::pair<int, int> JpegSize(std::string_view relative) const;
  RgbImage Decoded(std::string_view relative) const;

  TempDir temp_;
  ProjectFile project_;
  Environment env_ = {{"VELLUMIX_CODEPAGE", "utf-8"}};
  std::map<std::string, std::string> sources_;  // by name in src/
};

}  // namespace vellumix::testing
