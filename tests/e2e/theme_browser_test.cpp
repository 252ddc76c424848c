// SPDX-License-Identifier: GPL-2.0-or-later
// Every theme of themes/, in Japanese and in English, as a new album gets it: made with
// `vellumix-cli --new`, built from photos that stretch a layout (a portrait, a panorama, camera
// data, no metadata at all), and checked in a real browser by tests/browser/check_album.py:
// valid pages, accessible in light and in dark, usable from a phone's width to a wide screen,
// by keyboard and without JavaScript, with nothing fetched from outside the album.
//
// The checks themselves are tested on an album with known faults: a checker that finds nothing
// would otherwise pass every theme.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/project_file.h"
#include "testing/tagged_jpeg.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kThemes = VELLUMIX_SOURCE_DIR "/themes";
const std::string kCheckAlbum = VELLUMIX_SOURCE_DIR "/tests/browser/check_album.py";

// Every folder of themes/: one that is meant as a theme but lacks a part fails its test rather
// than dropping out of it.
std::vector<std::string> ThemeNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kThemes, error)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The locale variables that choose the language, all but LANG emptied: the test's own
// environment must not decide which of the theme's two folders a new album gets. Nor may a
// theme of the same name in the user's data folder stand in for the shipped one: the data
// folder is an empty one of the test's own.
Environment NewAlbumEnvironment(const TempDir& temp, const std::string& lang) {
  return {{"LANG", lang},
          {"LC_ALL", ""},
          {"LC_MESSAGES", ""},
          {"LANGUAGE", ""},
          {"XDG_DATA_HOME", temp.Path("data")},
          {"VELLUMIX_CODEPAGE", "utf-8"}};
}

// Runs check_album.py over `albums`; its report is in `out`.
CliResult CheckAlbums(const TempDir& temp, const std::vector<std::string>& albums) {
  std::vector<std::string> args = {kCheckAlbum, VELLUMIX_CHECKERS};
  args.insert(args.end(), albums.begin(), albums.end());
  return RunProgram(VELLUMIX_BROWSER_PYTHON, temp.Root(), args, {}, {.deadline = 240s});
}

// The sample photos with their titles, captions and years, and the photos that push a theme's
// layout and metadata lines to their ends.
void WritePhotos(const TempDir& temp, const std::string& folder) {
  temp.MakeDir(folder);
  for (const auto& entry : fs::directory_iterator(VELLUMIX_SOURCE_DIR "/examples/photos")) {
    if (entry.path().extension() == ".jpg") {
      fs::copy_file(entry.path(), temp.Path(folder + "/" + entry.path().filename().string()));
    }
  }
  temp.WriteFile(folder + "/portrait.jpg",
                 TaggedJpeg(MakeTestJpeg(800, 1200),
                            {.xmp = {{"Xmp.dc.title", "lang=\"x-default\" Lighthouse"}}}));
  temp.WriteFile(
      folder + "/panorama.jpg",
      TaggedJpeg(MakeTestJpeg(3200, 800),
                 {.xmp = {{"Xmp.dc.title", "lang=\"x-default\" The bay from the ridge"},
                          {"Xmp.dc.description",
                           "lang=\"x-default\" The whole bay at first light, from the lighthouse "
                           "on the left to the harbour wall on the right, with the fishing boats "
                           "still at their moorings."}}}));
  temp.WriteFile(folder + "/IMG_20240203_153012.jpg",
                 TaggedJpeg(MakeTestJpeg(1200, 800),
                            {.exif = {{"Exif.Image.Make", "Canon"},
                                      {"Exif.Image.Model", "Canon EOS R6"},
                                      {"Exif.Photo.LensModel", "RF24-105mm F4 L IS USM"},
                                      {"Exif.Photo.FNumber", "56/10"},
                                      {"Exif.Photo.ExposureTime", "1/250"},
                                      {"Exif.Photo.ISOSpeedRatings", "400"},
                                      {"Exif.Photo.FocalLength", "50/1"},
                                      {"Exif.Photo.DateTimeOriginal", "2024:02:03 15:30:12"}}}));
  temp.WriteFile(folder + "/untitled.jpg", MakeTestJpeg(1024, 768));
}

class ThemeInBrowserTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ThemeInBrowserTest, NewAlbumsPassTheBrowserChecks) {
  TempDir temp;
  WritePhotos(temp, "photos");
  const struct {
    std::string language, locale, title;
  } variants[] = {
      {"ja", "ja_JP.UTF-8", "小さな驚き"},
      {"en", "en_US.UTF-8", "Small Wonders"},
  };
  std::vector<std::string> albums;
  for (const auto& v : variants) {
    // A folder for each project: a new album's templates go beside its project file.
    const std::string project = temp.Path(v.language + "/album.prj");
    const std::string album = temp.Path(v.language + "/album");
    const CliResult made =
        RunCli(temp.Root(),
               {"--new", project, "--photos", temp.Path("photos") + "/", "--output", album + "/",
                "--theme", GetParam(), "--title", v.title},
               NewAlbumEnvironment(temp, v.locale));
    ASSERT_EQ(made.status, 0) << v.language << "\n" << made.out << made.err;
    const CliResult built = RunCli(temp.Root(), {project}, NewAlbumEnvironment(temp, v.locale));
    ASSERT_EQ(built.status, 0) << v.language << "\n" << built.out << built.err;
    // The locale chose the theme's folder: the index speaks its language.
    const std::string index = ReadWholeFile(album + "/index.html");
    EXPECT_TRUE(std::regex_search(index, std::regex("<html[^>]*\\slang=\"" + v.language + "\"")))
        << v.language << " index:\n"
        << index.substr(0, 400);
    albums.push_back(album);
  }
  const CliResult checked = CheckAlbums(temp, albums);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeInBrowserTest, ::testing::ValuesIn(ThemeNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

TEST(ThemeFolders, HoldAtLeastOneTheme) { EXPECT_THAT(ThemeNames(), Not(::testing::IsEmpty())); }

// An album whose templates hold one fault for each check, in a few places only, so that the
// report must also leave out what is right: the dark scheme's faint text is fine in light, the
// wide block fits from 1024 pixels up.
constexpr std::string_view kFaultyIndex = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Faults</title>
<link rel="stylesheet" href="https://example.com/album.css">
<style>
.wide { width: 600px; }
@media (prefers-color-scheme: dark) {
  body { background: #000; color: #fff; }
  a { color: #8cf; }
  #faint { color: #222; }
}
</style>
</head>
<body>
<h1>Faults</h1>
<p id="faint">Faint only in the dark</p>
<div class="wide">Too wide for a phone</div>
<!--THUMBNAIL-->
<a href="$HREF$"><img src="$SRC$"></a>
<!--THUMBNAIL-->
<p><a href="about.html">About</a></p>
</body>
</html>
)";

// The neighbours are reached only by script, and the keys lead to the wrong pages; the photo is
// shown at its own width.
constexpr std::string_view kFaultyImage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Photo $CUR_P$</title>
</head>
<body>
<img src="$IMG_SRC$" width="$IMG_WIDTH$" height="$IMG_HEIGHT$" alt="Photo $CUR_P$">
<p><a href="$INDEX_PAGE$">Index</a></p>
<script>
document.addEventListener("keydown", (e) => {
  const to = {ArrowRight: "$PREV_PAGE$", ArrowLeft: "$NEXT_PAGE$", Escape: "$FIRST_PAGE$"}[e.key];
  if (to) location.href = to;
});
undefinedFunction();
</script>
</body>
</html>
)";

// The places check_album.py lists under `finding`, a line "  [check] message" of its report,
// without their indent; empty when the report does not have that finding.
std::vector<std::string> PlacesOf(const std::string& report, std::string_view finding) {
  std::vector<std::string> places;
  std::istringstream lines(report);
  bool under = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("      ") && under) {
      places.push_back(line.substr(6));
    } else {
      under = line == "  " + std::string(finding);
    }
  }
  return places;
}

TEST(CheckAlbum, ReportsEachFaultWhereItIs) {
  TempDir temp;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    temp.WriteFile(std::string("photos/") + name, MakeTestJpeg(400, 300));
  }
  temp.WriteFile("index.tpl.htm", kFaultyIndex);
  temp.WriteFile("image.tpl.htm", kFaultyImage);
  ProjectFile()
      .Set("InOut", "ImgSrcDir", "photos/")
      .Set("InOut", "OutputDir", "album/")
      .Set("InOut", "SubDirName", "pages")
      .Set("InOut", "ImgDirName", "images")
      .Set("Thumbnail", "Width", "120")
      .Set("Thumbnail", "Height", "90")
      .Set("Template", "IndexPage", "index.tpl.htm")
      .Set("Template", "ImagePage", "image.tpl.htm")
      .WriteTo(temp, "faults.prj");
  const CliResult built = RunCli(temp.Root(), {"faults.prj"}, {{"VELLUMIX_CODEPAGE", "utf-8"}});
  ASSERT_EQ(built.status, 0) << built.out << built.err;

  const CliResult checked = CheckAlbums(temp, {temp.Path("album")});
  EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
  // Each finding with the beginnings of all the places it is listed at, in any order.
  const std::vector<std::string> each_thumbnail = {"index.htm:20 ", "index.htm:21 ",
                                                   "index.htm:22 "};
  const struct {
    std::string finding;
    std::vector<std::string> places;
  } cases[] = {
      {R"([html-validate] <img> is missing required "alt" attribute (wcag/h37))",
       {"index.htm:20:", "index.htm:21:", "index.htm:22:"}},
      {"[thumbnails] a thumbnail without a width in pixels", each_thumbnail},
      {"[thumbnails] a thumbnail without a height in pixels", each_thumbnail},
      {R"([thumbnails] a thumbnail without loading="lazy")", each_thumbnail},
      {"[thumbnails] a thumbnail without a text in alt", each_thumbnail},
      {R"([outside] <link href="https://example.com/album.css">)", {"index.htm:6"}},
      {"[outside] loads https://example.com/album.css", {"index.htm"}},
      {"[links] leads to a file the album does not hold", {"index.htm:24 about.html"}},
      // Faint only in the dark: the emulated preference reached the page.
      {"[axe] color-contrast (serious): Elements must meet minimum color contrast ratio "
       "thresholds",
       {"index.htm (dark) #faint"}},
      // The wide block fits from 1024 pixels up, as the photo does.
      {"[layout] the page scrolls sideways",
       {"index.htm at 320 px: ", "pages/a.htm at 320 px: ", "pages/b.htm at 320 px: ",
        "pages/c.htm at 320 px: "}},
      {"[layout] the photo reaches beyond the window's width",
       {"pages/a.htm at 320 px: ../images/a.jpg spans 8–408 of ",
        "pages/b.htm at 320 px: ../images/b.jpg spans 8–408 of ",
        "pages/c.htm at 320 px: ../images/c.jpg spans 8–408 of "}},
      // The first page has no previous one, the last no next one.
      {"[links] no <a href> to the next page, so without JavaScript it cannot be reached",
       {"pages/a.htm", "pages/b.htm"}},
      {"[links] no <a href> to the previous page, so without JavaScript it cannot be reached",
       {"pages/b.htm", "pages/c.htm"}},
      {R"([links] no rel="next" link)", {"pages/a.htm", "pages/b.htm"}},
      {R"([links] no rel="prev" link)", {"pages/b.htm", "pages/c.htm"}},
      {"[keyboard] ArrowRight does not lead to pages/c.htm", {"pages/b.htm → pages/a.htm"}},
      {"[keyboard] ArrowLeft does not lead to pages/a.htm", {"pages/b.htm → pages/c.htm"}},
      {"[keyboard] Escape does not lead to index.htm", {"pages/b.htm → pages/a.htm"}},
      {"[console] Uncaught ReferenceError: undefinedFunction is not defined",
       {"pages/a.htm:14:", "pages/b.htm:14:", "pages/c.htm:14:"}},
  };
  for (const auto& c : cases) {
    std::vector<::testing::Matcher<std::string>> places;
    for (const std::string& place : c.places) places.push_back(::testing::StartsWith(place));
    EXPECT_THAT(PlacesOf(checked.out, c.finding), ::testing::UnorderedElementsAreArray(places))
        << c.finding;
  }
  if (HasFailure()) ADD_FAILURE() << "The report:\n" << checked.out;
}

TEST(CheckAlbum, MissingCheckersAreNamedWithTheirRemedy) {
  TempDir temp;
  temp.MakeDir("album");
  const CliResult checked = RunProgram(VELLUMIX_BROWSER_PYTHON, temp.Root(),
                                       {kCheckAlbum, temp.Path("no-checkers"), temp.Path("album")},
                                       {}, {.deadline = 60s});
  EXPECT_EQ(checked.status, 2);
  EXPECT_THAT(checked.err, HasSubstr(temp.Path("no-checkers/node_modules/.bin/html-validate")));
  EXPECT_THAT(checked.err, HasSubstr("scripts/install-deps.sh checkers DIR"));
}

}  // namespace
}  // namespace vellumix::testing
