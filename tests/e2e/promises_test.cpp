// SPDX-License-Identifier: GPL-2.0-or-later
// What Vellumix promises about the user's photos and disk, each held to by vellumix-cli here
// (the README lists the promises; the tests of the rest live beside the features they guard:
// in-place renames in album_test.cpp's InPlaceTest, clashes in its ClashTest, HTML-only runs in
// its HtmlOnlyTest).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "testing/cli_runner.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;

// What a file is, as far as a user could tell: its bytes, permissions and modification time.
struct FileState {
  std::string bytes;
  mode_t mode = 0;
  struct timespec modified = {};
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && mode == other.mode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under `root` by its path relative to it; none when `root` is not there.
std::map<std::string, FileState> Snapshot(const fs::path& root) {
  std::map<std::string, FileState> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat info;
    EXPECT_EQ(0, ::stat(entry.path().c_str(), &info));
    files[fs::relative(entry.path(), root).string()] = {ReadAll(entry.path()), info.st_mode,
                                                        info.st_mtim};
  }
  return files;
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
  const auto before = Snapshot(dir_.Path("src"));
  for (int run = 0; run < 2; ++run) {  // the second over the album of the first
    const CliResult r = RunCli(dir_.Root(), {"p.prj"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(before == Snapshot(dir_.Path("src"))) << "run " << run;
  }
  const CliResult html_only = RunCli(dir_.Root(), {"-H", "p.prj"});
  ASSERT_EQ(0, html_only.status) << html_only.err;
  EXPECT_TRUE(before == Snapshot(dir_.Path("src")));
}

// A run killed outright (no chance to clean up) leaves every file under its real name whole:
// each is written beside it under a temporary name and renamed into place once complete.
TEST_F(PromisesTest, AKilledRunLeavesNoTruncatedFileUnderARealName) {
  Album(30, 1600, 1200);
  ASSERT_EQ(0, RunCli(dir_.Root(), {"p.prj"}).status);
  fs::rename(dir_.Path("out"), dir_.Path("whole"));  // what each file is when complete
  const auto whole = Snapshot(dir_.Path("whole"));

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

    for (const auto& [relative, state] : Snapshot(dir_.Path("out"))) {
      if (fs::path(relative).filename().string().starts_with(".vellumix-")) continue;
      const auto complete = whole.find(relative);
      ASSERT_NE(whole.end(), complete) << relative << " is no file of the album";
      EXPECT_EQ(complete->second.bytes, state.bytes)
          << relative << " is not whole after a kill at image " << images_done;
    }
  }
}

}  // namespace
}  // namespace vellumix::testing
