// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli --check: its lines, its exit statuses, and a clean report for every album the
// program makes itself (each theme's new album, the sample).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every run in this file gets this code page, so the program writes UTF-8, the encoding the
// expected Japanese lines below are written in.
const Environment kUtf8 = {{"VELLUMIX_CODEPAGE", "utf-8"}};

// Each test starts from two photos and a project p.prj that names photos/ as source, album/ as
// output, and index.htm and image.htm as templates. Only index.htm is written here, so each test
// writes image.htm itself and chooses whether the image template is clean or faulty.
class CliCheckTest : public ::testing::Test {
 protected:
  CliCheckTest() {
    dir_.WriteFile("photos/a.jpg", MakeTestJpeg(40, 30));
    dir_.WriteFile("photos/b.jpg", MakeTestJpeg(30, 40));
    dir_.WriteFile("p.prj",
                   "[InOut]\nImgSrcDir=photos/\nOutputDir=album/\n[Thumbnail]\nColumn=3\n"
                   "[Others]\nText1=Trip\n[Template]\nIndexPage=index.htm\nImagePage=image.htm\n");
    dir_.WriteFile("index.htm",
                   "<h1>$TEXT1$</h1>\n<!--THUMBNAIL-->\n<a href=\"$HREF$\">$INDEX$</a>\n"
                   "<!--THUMBNAIL-->\n");
  }

  // Relative paths in `args`, such as p.prj, resolve against the fixture's folder, because the
  // program runs there.
  CliResult Check(const std::vector<std::string>& args) const {
    return RunCli(dir_.Root(), args, kUtf8);
  }

  TempDir dir_;
};

// `$5` and `$6` are not reported: a dollar followed by a digit passes the check, while a misspelt
// name such as `$IMG_SCR$` does not.
TEST_F(CliCheckTest, CleanProjectSaysNothingAndExitsWith0) {
  dir_.WriteFile("image.htm", "<img src=\"$IMG_SRC$\"> $5 and $6\n");
  const CliResult r = Check({"--check", "p.prj"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
}

TEST_F(CliCheckTest, EachProblemIsOneLineAndTheStatusIs1) {
  // Each template line carries one problem, so the expected reports come in file order with line
  // numbers 1, 2 and 3: a misspelt placeholder with a suggestion, an IF_FIRST never closed, and a
  // lower-case endif that is not read as a marker.
  dir_.WriteFile("image.htm", "<img src=\"$IMG_SCR$\">\n<!--IF_FIRST-->\n<!--endif-->\n");
  // The tree is snapshotted before the run so that the test can prove the check writes nothing.
  const auto before = TreeSnapshot(dir_.Root());
  const CliResult r = Check({"--check", "p.prj"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_THAT(r.lines,
              ElementsAre("image.htm:1: $IMG_SCR$ はプレースホルダーではありません。$IMG_SRC$ "
                          "のことですか？",
                          "image.htm:2: <!--IF_FIRST--> が <!--ENDIF--> で閉じられていません",
                          "image.htm:3: 目印の行として読まれません: 前後に空白のない <!--ENDIF--> "
                          "だけの行にしてください"));
  EXPECT_EQ("", r.err);
  EXPECT_EQ(before, TreeSnapshot(dir_.Root())) << "no folder, no file, no record";
}

// A path that is missing and a path that is a folder both count as unreadable: status 2, nothing
// on standard output, and the path named on standard error.
TEST_F(CliCheckTest, ProjectThatCannotBeReadIsStatus2) {
  dir_.MakeDir("folder.prj");
  for (const char* project : {"missing.prj", "folder.prj"}) {
    const CliResult r = Check({"--check", project});
    EXPECT_EQ(2, r.status) << project;
    EXPECT_EQ("", r.out) << project;
    EXPECT_THAT(r.err, HasSubstr(project));
  }
}

// Each of these argument lists ends in usage status 64 with an empty standard output. The lists
// cover no project, two projects, a build switch, another mode, an option of --new, and --check
// given twice.
TEST_F(CliCheckTest, CheckMixesWithNoOtherMode) {
  const std::vector<std::string> rejected[] = {
      {"--check"},
      {"--check", "p.prj", "q.prj"},
      {"--check", "-H", "p.prj"},
      {"--full", "--check", "p.prj"},
      {"--check", "--dry-run", "p.prj"},
      {"--check", "p.prj", "--list-themes"},
      {"--check", "p.prj", "--photos", "photos"},
      {"--new", "n.prj", "--photos", "photos", "--check", "p.prj"},
      {"--check", "--check", "p.prj"},
  };
  for (const std::vector<std::string>& args : rejected) {
    const CliResult r = Check(args);
    EXPECT_EQ(64, r.status) << args.back();
    EXPECT_EQ("", r.out) << args.back();
  }
}

// What the program makes by itself must pass its own check: a new album of every theme, in
// both languages, and the sample.
TEST(CliCheckAlbums, EveryThemesNewAlbumIsClean) {
  // Every subfolder of the source tree's themes folder counts as one theme.
  std::vector<std::string> themes;
  for (const auto& entry : fs::directory_iterator(VELLUMIX_SOURCE_DIR "/themes")) {
    if (entry.is_directory()) themes.push_back(entry.path().filename().string());
  }
  // Sorting fixes the order of runs, and the assertion keeps the loop from passing with no theme
  // at all.
  std::sort(themes.begin(), themes.end());
  ASSERT_THAT(themes, ::testing::Not(IsEmpty()));
  TempDir temp;
  temp.WriteFile("photos/a.jpg", MakeTestJpeg(40, 30));
  temp.WriteFile("photos/b.jpg", MakeTestJpeg(30, 40));
  for (const std::string& theme : themes) {
    for (const char* lang : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
      // LC_ALL, LC_MESSAGES and LANGUAGE are emptied so that LANG alone picks the language.
      // XDG_DATA_HOME points into the temporary folder, so the user's own data folder is not read.
      const Environment env = {{"LANG", lang},
                               {"LC_ALL", ""},
                               {"LC_MESSAGES", ""},
                               {"LANGUAGE", ""},
                               {"XDG_DATA_HOME", temp.Path("data")},
                               {"VELLUMIX_CODEPAGE", "utf-8"}};
      // Each theme and language pair gets its own folder, so --new never meets files an earlier
      // pair wrote.
      const std::string project = temp.Path(theme + "-" + lang + "/album.prj");
      const CliResult made = RunCli(
          temp.Root(), {"--new", project, "--photos", temp.Path("photos"), "--theme", theme}, env);
      // This is an ASSERT because without a written project there is nothing to check.
      ASSERT_EQ(0, made.status) << theme << " " << lang << "\n" << made.err;
      const CliResult checked = RunCli(temp.Root(), {"--check", project}, env);
      EXPECT_EQ(0, checked.status) << theme << " " << lang << "\n" << checked.out << checked.err;
    }
  }
}

TEST(CliCheckAlbums, SampleProjectIsClean) {
  TempDir temp;
  // The check runs on a copy of the examples folder, away from the source tree.
  fs::copy(VELLUMIX_SOURCE_DIR "/examples", temp.Root(), fs::copy_options::recursive);
  const CliResult checked = RunCli(temp.Root(), {"--check", "sample.prj"}, kUtf8);
  EXPECT_EQ(0, checked.status) << checked.out << checked.err;
  EXPECT_EQ("", checked.out);
}

}  // namespace
}  // namespace vellumix::testing
