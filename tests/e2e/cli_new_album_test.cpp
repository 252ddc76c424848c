// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli --new and --list-themes: a new album's project from a theme, never over a file of
// the user's, and what the command says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// A malformed --new or --list-themes command prints this text whole on standard error. A malformed
// build command prints the build usage instead.
constexpr const char* kAlbumUsage =
    "usage: vellumix-cli --new PROJECT --photos DIR [--output DIR] [--theme NAME] [--title TEXT]\n"
    "       vellumix-cli --list-themes\n";

// A folder with photos, an empty one, and a theme of the test's own in the user's data folder,
// so that what is checked does not depend on the shipped themes' looks.
class CliNewAlbumTest : public ::testing::Test {
 protected:
  // two.JPG has an upper-case extension yet is still taken as a photo: the build below links
  // photo002. The folder named empty has no JPEG file.
  CliNewAlbumTest() {
    dir_.WriteFile("photos/one.jpg", MakeTestJpeg(40, 30));
    dir_.WriteFile("photos/two.JPG", MakeTestJpeg(30, 40));
    dir_.MakeDir("empty");
    // The path is relative to the fixture's folder, and Run sets XDG_DATA_HOME to its data/, so
    // the program finds the theme as vellumix/themes/plain under its data home.
    const std::string theme = "data/vellumix/themes/plain/";
    dir_.WriteFile(theme + "theme.ini",
                   "[ja]\nTitle=無地\nDescription=飾りのない一覧\n"
                   "[en]\nTitle=Plain\nDescription=A list and nothing more\n"
                   "[Thumbnail]\nWidth=100\nHeight=100\n");
    // Each language copy of the index template ends with a paragraph naming its folder, so a test
    // can tell which copy --new took.
    for (const char* language : {"ja/", "en/"}) {
      dir_.WriteFile(theme + language + "index.tpl.htm",
                     "<h1>$TEXT1$</h1>\n<!--THUMBNAIL-->\n<a href=\"$HREF$\">$INDEX$</a>\n"
                     "<!--THUMBNAIL-->\n<p>" + std::string(language) + "</p>\n");
      dir_.WriteFile(theme + language + "image.tpl.htm", "<img src=\"$IMG_SRC$\">\n");
    }
  }

  // The default C.UTF-8 gives Japanese messages, which the refusal test expects. The cache goes
  // into the fixture's folder too.
  CliResult Run(const std::vector<std::string>& args, const char* lang = "C.UTF-8") const {
    return RunCli(dir_.Root(), args,
                  {{"XDG_DATA_HOME", dir_.Path("data")}, {"XDG_CACHE_HOME", dir_.Path("cache")},
                   {"LANG", lang}, {"LC_ALL", ""}, {"LANGUAGE", ""}});
  }

  TempDir dir_;
};

TEST_F(CliNewAlbumTest, WritesAProjectThatBuilds) {
  // The en_US locale makes --new copy the en/ templates, as the EndsWith below confirms.
  const CliResult made = Run({"--new", "trip/trip.prj", "--photos", "photos", "--theme", "plain",
                              "--title", "Trip"}, "en_US.UTF-8");
  ASSERT_EQ(0, made.status) << made.err;
  EXPECT_EQ("", made.err);
  EXPECT_THAT(made.out, HasSubstr("trip/trip.prj\n"));
  // Without --output, the album folder defaults to photos-album/ beside the photo folder, named
  // here in full.
  EXPECT_THAT(made.out, HasSubstr(dir_.Path("photos-album/")));
  EXPECT_THAT(dir_.ReadFile("trip/trip-index.tpl.htm"), EndsWith("<p>en/</p>\n"));
  EXPECT_TRUE(dir_.Exists("trip/trip-image.tpl.htm"));
  EXPECT_FALSE(dir_.Exists("photos-album")) << "--new builds nothing";

  // The project names its folders in full: it builds from any folder.
  const CliResult built = RunCli(dir_.Path("empty"), {dir_.Path("trip/trip.prj")},
                                 {{"XDG_CACHE_HOME", dir_.Path("cache")}});
  ASSERT_EQ(0, built.status) << built.out << built.err;
  const std::string index = ReadWholeFile(dir_.Path("photos-album/index.html"));
  EXPECT_THAT(index, HasSubstr("<h1>Trip</h1>"));
  // The link to photo002 with index 2 shows that both photos, including two.JPG, made it into the
  // album.
  EXPECT_THAT(index, HasSubstr("<a href=\"pages/photo002.html\">2</a>"));
}

TEST_F(CliNewAlbumTest, RefusesWithStatus2AndWritesNothing) {
  // Both the project itself and one template that --new would write count as taken, and either one
  // stops the whole command.
  dir_.WriteFile("taken/trip.prj", "; mine\n");
  dir_.WriteFile("templated/trip-image.tpl.htm", "mine");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--new", "taken/trip.prj", "--photos", "photos", "--theme", "plain"},
       "taken/trip.prj は既にあります"},
      {{"--new", "templated/trip.prj", "--photos", "photos", "--theme", "plain"},
       "templated/trip-image.tpl.htm は既にあります"},
      {{"--new", "new/trip.prj", "--photos", "photos", "--theme", "nope"},
       "テーマがありません: nope\n使えるテーマ: "},
      {{"--new", "new/trip.prj", "--photos", "empty", "--theme", "plain"},
       "写真のフォルダーに JPEG ファイルがありません: empty\n"},
      {{"--new", "new/trip.prj", "--photos", "missing", "--theme", "plain"},
       "写真のフォルダーがありません: missing\n"},
  };
  for (const auto& c : cases) {
    // The snapshot is retaken per case, so each refusal is shown to write nothing, not even a
    // folder.
    const auto before = TreeSnapshot(dir_.Root());
    const CliResult r = Run(c.args);
    EXPECT_EQ(2, r.status) << ::testing::PrintToString(c.args);
    EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
    EXPECT_EQ("", r.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(before, TreeSnapshot(dir_.Root())) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ("; mine\n", dir_.ReadFile("taken/trip.prj"));
}

TEST_F(CliNewAlbumTest, ListsTheThemesInTheUsersLanguage) {
  const CliResult ja = Run({"--list-themes"});
  EXPECT_EQ(0, ja.status) << ja.err;
  // The Japanese listing joins title and description with a full-width colon and marks the shipped
  // grid theme as the default.
  EXPECT_THAT(ja.out, ContainsRegex("\nplain +無地：飾りのない一覧\n"));
  EXPECT_THAT(ja.out, ContainsRegex("(^|\n)grid +[^\n]+（標準）："));
  const CliResult en = Run({"--list-themes"}, "en_US.UTF-8");
  EXPECT_THAT(en.out, ContainsRegex("\nplain +Plain: A list and nothing more\n"));
  // The English listing uses ": " and "(default)" in place of the full-width forms.
  EXPECT_THAT(en.out, ContainsRegex("(^|\n)grid +[^\n]+ \\(default\\): "));
}

TEST_F(CliNewAlbumTest, UsageErrorsSayHowANewAlbumIsAskedFor) {
  // Each list breaks a rule of the album commands, and each one ends in status 64 with the album
  // usage.
  const std::vector<std::vector<std::string>> cases = {
      {"--new", "a.prj"},                                     // no photos
      {"--new"},                                              // no project
      {"--new", "a.prj", "--photos", "photos", "-H"},         // a build's switch
      {"--new", "a.prj", "--photos", "photos", "b.prj"},      // a project to build as well
      {"--new", "a.prj", "--new", "b.prj", "--photos", "p"},  // twice
      {"--photos", "photos", "p.prj"},                        // an option without --new
      {"--list-themes", "p.prj"},
      {"--list-themes", "--theme", "plain"},
      {"--new", "a.prj", "--photos"},  // an option without its value
  };
  for (const auto& args : cases) {
    const CliResult r = Run(args);
    EXPECT_EQ(64, r.status) << ::testing::PrintToString(args);
    EXPECT_EQ(kAlbumUsage, r.err) << ::testing::PrintToString(args);
    // a.prj is never written, even by the cases that name it as the project.
    EXPECT_FALSE(dir_.Exists("a.prj"));
  }
}

}  // namespace
}  // namespace vellumix::testing
