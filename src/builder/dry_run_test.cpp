// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/dry_run.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "testing/files.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vellumix::testing::RecordingLog;
using vellumix::testing::TempDir;
using vellumix::testing::TreeSnapshot;

// Photos settled an hour ago, so that the build record vouches for them.
void AddSettledPhoto(const TempDir& dir, const std::string& relative, int width, int height) {
  dir.WriteFile(relative, testing::MakeTestJpeg(width, height));
  // Both entries (access time, then modification time) are set an hour back, so each photo looks
  // settled when the build record is checked; ASSERT_EQ here only returns from this helper.
  const struct timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir.Path(relative).c_str(), hour_ago, 0));
}

// Two photos of opposite shapes, an index, image and menu template and a project naming them give
// every run the same starting album.
class DryRunTest : public ::testing::Test {
 protected:
  DryRunTest() {
    AddSettledPhoto(dir_, "src/a.jpg", 16, 12);
    AddSettledPhoto(dir_, "src/b.jpg", 12, 16);
    dir_.WriteFile("idx.htm", "x\n");
    // The conditional block is meant to leave the second photo's page empty, which the expected
    // lines below rely on: b.jpg gets no page entry.
    dir_.WriteFile("img.htm", "<!--IF_FIRST-->\n$IMG_FNAME$\n<!--ENDIF-->\n");
    dir_.WriteFile("menu.htm", "m\n");
    WriteProject();
    options_.record_folder = dir_.Path("records");
    // The project's folders "src" and "out" are relative, so runs resolve them against the
    // temporary root; the destructor body leaves it before dir_ is destroyed.
    fs::current_path(dir_.Root());
  }
  ~DryRunTest() override { fs::current_path(fs::temp_directory_path()); }

  void WriteProject() const {
    dir_.WriteFile("p.prj",
                   "[InOut]\nImgSrcDir=src\nOutputDir=out\nThmNameFormat=t_$IMG_NAME$\n"
                   "[Thumbnail]\nWidth=8\n[Template]\nIndexPage=" +
                       dir_.Path("idx.htm") + "\nImagePage=" + dir_.Path("img.htm") +
                       "\nMenuPage=" + dir_.Path("menu.htm") + "\n");
  }
  // Clearing first lets each run's lines be compared alone; the code page is fixed to UTF-8 so the
  // Japanese expectations match byte for byte.
  RunResult Run(RunSwitches switches) {
    log_.lines.clear();
    return RunProject("p.prj", switches, log_, options_, CodePage::kUtf8);
  }
  // The lines after "Project File", the empty line and "作成開始".
  std::vector<std::string> Tail() const { return {log_.lines.begin() + 3, log_.lines.end()}; }

  TempDir dir_;
  RecordingLog log_;
  RunOptions options_;
};

TEST_F(DryRunTest, PrintsThePlanAndWritesNothing) {
  const auto before = TreeSnapshot(dir_.Root());
  EXPECT_EQ(RunEnd::kFinished, Run({.DryRun = true}).end);
  // The second photo's page is left empty by its conditional block: it is not written.
  EXPECT_THAT(
      Tail(),
      ElementsAre("2個の画像ファイルがあります",
                  "a.jpg  →a.jpg [書き込み]/  →t_a.jpg [書き込み]/  →a.htm [書き込み]",
                  "b.jpg  →b.jpg [書き込み]/  →t_b.jpg [書き込み]", "→ menu.htm [書き込み]",
                  "→ index.htm [書き込み]", "ドライランを終了しました: 何も書き込んでいません"));
  // The snapshot taken before and after proves the dry run made no folder, file or record at all.
  EXPECT_EQ(before, TreeSnapshot(dir_.Root())) << "no folder, no file, no record";
  EXPECT_TRUE(log_.opened.empty() && log_.sounds.empty());

  // A real build makes the album; overwriting t_b.jpg afterwards means only that thumbnail is
  // planned as written, while the other outputs show [変更なし].
  ASSERT_EQ(RunEnd::kFinished, Run({}).end);
  dir_.WriteFile("out/htmsub/t_b.jpg", "edited since");
  const auto built = TreeSnapshot(dir_.Root());
  Run({.DryRun = true});
  EXPECT_THAT(
      Tail(),
      ElementsAre("2個の画像ファイルがあります",
                  "a.jpg  →a.jpg [変更なし]/  →t_a.jpg [変更なし]/  →a.htm [書き込み]",
                  "b.jpg  →b.jpg [変更なし]/  →t_b.jpg [書き込み]", "→ menu.htm [書き込み]",
                  "→ index.htm [書き込み]", "ドライランを終了しました: 何も書き込んでいません"));
  // With Incremental off, outputs that are already right are still planned as written.
  Run({.Incremental = false, .DryRun = true});
  EXPECT_EQ("a.jpg  →a.jpg [書き込み]/  →t_a.jpg [書き込み]/  →a.htm [書き込み]", Tail()[1]);
  // An HTML-only run verifies instead of copying, so both the copy and the thumbnail read [既存を使用].
  Run({.HtmlOnly = true, .DryRun = true});
  EXPECT_EQ("a.jpg  →a.jpg [既存を使用]/  →t_a.jpg [既存を使用]/  →a.htm [書き込み]", Tail()[1]);
  // Neither this dry run nor the two before it changed the built album.
  EXPECT_EQ(built, TreeSnapshot(dir_.Root()));
}

// What stops a run before its first write stops a dry run the same way, after the same lines:
// a dry run answers "would this build go through?" truthfully.
TEST_F(DryRunTest, EndsAsTheRunWouldUpToItsFirstWrite) {
  // Each case names itself for failure messages, alters the built album, then gives the switches
  // both runs use.
  const struct {
    const char* name;
    std::function<void(const TempDir&)> setup;  // after a first full run
    RunSwitches switches;
  } cases[] = {
      {"HTML only, a copy missing",
       [](const TempDir& d) { fs::remove(d.Path("out/image/b.jpg")); },
       {.HtmlOnly = true}},
      {"HTML only, a thumbnail missing",
       [](const TempDir& d) { fs::remove(d.Path("out/htmsub/t_b.jpg")); },
       {.HtmlOnly = true}},
      {"HTML only, all there", [](const TempDir&) {}, {.HtmlOnly = true}},
      {"a template gone", [](const TempDir& d) { fs::remove(d.Path("menu.htm")); }, {}},
      {"photos renamed in place into a taken name",
       [](const TempDir& d) {
         fs::rename(d.Path("src/a.jpg"), d.Path("out/image/2.jpg"));
         fs::rename(d.Path("src/b.jpg"), d.Path("out/image/3.jpg"));
         // A folder is put where the second photo's new name would go, so the in-place rename
         // finds that name taken.
         d.MakeDir("out/image/x3.jpg");
         d.WriteFile("p.prj",
                     "[InOut]\nImgSrcDir=out/image\nOutputDir=out\n"
                     "ImgNameFormat=x$ORG_NAME$\n[Template]\nIndexPage=idx.htm\n");
       },
       {}},
      {"photos renamed in place, each into the name the one before left",
       [](const TempDir& d) {
         fs::remove_all(d.Path("out/image"));
         d.MakeDir("out/image");
         // Each new name is one that a photo renamed earlier has left, which the planner's
         // vacated_ set must treat as free.
         fs::rename(d.Path("src/a.jpg"), d.Path("out/image/002.jpg"));
         fs::rename(d.Path("src/b.jpg"), d.Path("out/image/003.jpg"));
         d.WriteFile("p.prj",
                     "[InOut]\nImgSrcDir=out/image\nOutputDir=out\n"
                     "ImgNameFormat=$SER_NO$\n[Template]\nIndexPage=idx.htm\n");
       },
       {}},
  };
  for (const auto& c : cases) {
    // The records are removed with the album so the previous case's records cannot vouch for this
    // case's files.
    fs::remove_all(dir_.Path("out"));
    fs::remove_all(dir_.Path("records"));
    ASSERT_EQ(RunEnd::kFinished, Run({}).end) << c.name;
    c.setup(dir_);
    const auto before = TreeSnapshot(dir_.Root());
    RunSwitches dry = c.switches;
    dry.DryRun = true;
    const RunResult planned = Run(dry);
    // The dry log is copied now because the next Run clears log_.
    const std::vector<std::string> dry_log = log_.lines;
    EXPECT_EQ(before, TreeSnapshot(dir_.Root())) << c.name;

    const RunResult done = Run(c.switches);
    EXPECT_EQ(done.end, planned.end) << c.name;
    EXPECT_EQ(done.message, planned.message) << c.name;
    // Equal line counts mean the dry run stopped after the same photo as the real one.
    ASSERT_EQ(log_.lines.size(), dry_log.size()) << c.name << ": a line for each step taken";
    // Each photo's line starts with its name; an abort ends both alike, a finish each its way.
    const auto start = [](const std::string& line) {
      // Only the part before the first space or slash is compared, the source name, since the
      // statuses after it differ between the two logs.
      return line.substr(0, line.find_first_of(" /"));
    };
    // The last line is skipped: the dry run's closing line and the real run's own ending differ.
    for (size_t i = 0; i + 1 < dry_log.size(); ++i) {
      EXPECT_EQ(start(log_.lines[i]), start(dry_log[i])) << c.name << ", line " << i;
    }
    if (done.end == RunEnd::kAborted) {
      // When both abort, the line before the last must match in full.
      EXPECT_EQ(log_.lines.end()[-2], dry_log.end()[-2]) << c.name;
    }
    // The setups moved or removed photos, the menu template and the project, so they are restored
    // for the next case.
    AddSettledPhoto(dir_, "src/a.jpg", 16, 12);
    AddSettledPhoto(dir_, "src/b.jpg", 12, 16);
    dir_.WriteFile("menu.htm", "m\n");
    WriteProject();
  }
}

}  // namespace
}  // namespace vellumix
