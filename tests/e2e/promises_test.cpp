// SPDX-License-Identifier: GPL-2.0-or-later
// What Vellumix promises about the user's photos and disk, each held to by vellumix-cli here
// (the README lists the promises; the tests of the rest live beside the features they guard:
// in-place renames in album_in_place_test.cpp, clashes in album_clash_test.cpp, HTML-only runs in
// album_html_only_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;

// Whether the two folders' files are the same as far as a user could tell: by their bytes,
// permissions and modification times.
bool LookTheSame(const std::map<std::string, FileSnapshot>& a,
                 const std::map<std::string, FileSnapshot>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    const struct stat& s = x.second.info;
    const struct stat& t = y.second.info;
    return x.first == y.first && x.second.bytes == y.second.bytes && s.st_mode == t.st_mode &&
           s.st_mtim.tv_sec == t.st_mtim.tv_sec && s.st_mtim.tv_nsec == t.st_mtim.tv_nsec;
  });
}

class PromisesTest : public ::testing::Test {
 protected:
  // `count` photos in src/ and a project that copies them with thumbnails and pages into out/.
  void Album(int count, int width, int height) {
    const std::string photo = MakeTestJpeg(width, height);
    for (int i = 0; i < count; ++i) {
      dir_.WriteFile("src/p" + std::to_string(100 + i) + ".jpg", photo + std::string(i, '\0'));
    }
    dir_.WriteFile("index.tpl", "<!--THUMBNAIL-->\n<img src=\"$SRC$\">\n<!--THUMBNAIL-->\n");
    dir_.WriteFile("image.tpl", "<img src=\"$IMG_SRC$\"> $CUR_P$/$TOTAL_P$\n");
    ProjectFile()
        .Set("InOut", "ImgSrcDir", "src")
        .Set("InOut", "OutputDir", "out")
        .Set("InOut", "ThmNameFormat", "t_$IMG_NAME$")
        .Set("Thumbnail", "Width", "160")
        .Set("Thumbnail", "Height", "120")
        .Set("Template", "IndexPage", "index.tpl")
        .Set("Template", "ImagePage", "image.tpl")
        .WriteTo(dir_, "p.prj");
  }

  TempDir dir_;
};

TEST_F(PromisesTest, AFullRunNeverChangesTheSourceFolder) {
  Album(4, 64, 48);
  dir_.WriteFile("src/notes.txt", "not a photo");
  const auto before = SnapshotTree(dir_.Path("src"));
  for (int run = 0; run < 2; ++run) {  // the second over the album of the first
    const CliResult r = RunCli(dir_.Root(), {"p.prj"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(LookTheSame(before, SnapshotTree(dir_.Path("src")))) << "run " << run;
  }
  const CliResult html_only = RunCli(dir_.Root(), {"-H", "p.prj"});
  ASSERT_EQ(0, html_only.status) << html_only.err;
  EXPECT_TRUE(LookTheSame(before, SnapshotTree(dir_.Path("src"))));
}

// A run killed outright (no chance to clean up) leaves every file under its real name whole:
// each is written beside it under a temporary name and renamed into place once complete.
TEST_F(PromisesTest, AKilledRunLeavesNoTruncatedFileUnderARealName) {
  Album(30, 1600, 1200);
  ASSERT_EQ(0, RunCli(dir_.Root(), {"p.prj"}).status);
  fs::rename(dir_.Path("out"), dir_.Path("whole"));  // what each file is when complete
  const auto whole = FileBytesUnder(dir_.Path("whole"));

  for (const int images_done : {0, 1, 4, 12}) {
    fs::remove_all(dir_.Path("out"));
    CliProcess cli(dir_.Root(), {"p.prj"});
    int image_lines = 0;
    while (image_lines < images_done || images_done == 0) {
      const auto line = cli.ReadLine();
      ASSERT_TRUE(line) << "the run ended before it could be killed";
      if (images_done == 0 && *line == "作成開始") break;
      if (line->starts_with("p1")) ++image_lines;
    }
    cli.Signal(SIGKILL);
    cli.Wait();

    for (const auto& [relative, bytes] : FileBytesUnder(dir_.Path("out"))) {
      if (fs::path(relative).filename().string().starts_with(".vellumix-")) continue;
      const auto complete = whole.find(relative);
      ASSERT_NE(whole.end(), complete) << relative << " is no file of the album";
      EXPECT_EQ(complete->second, bytes)
          << relative << " is not whole after a kill at image " << images_done;
    }
  }
}

}  // namespace
}  // namespace vellumix::testing
