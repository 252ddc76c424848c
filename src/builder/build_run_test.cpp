// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "builder/image_collection.h"
#include "builder/output_layout.h"
#include "platform/errors.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"
#include "userfunc/userfunc.h"

namespace vellumix {
namespace {

using vellumix::testing::RecordingLog;
using vellumix::testing::TempDir;

// How a run ends comes back as a value, with the log's last lines, the beep and the completion
// actions to match; a dry run asks for no completion action.
TEST(BuildRun, EndComesBackAsAValue) {
  const struct {
    const char* name;
    const char* index_template;  // "" for none named
    RunSwitches switches;
    RunEnd end;
    std::string message;
    std::vector<std::string> last_lines;
    bool completion_actions;
  } cases[] = {
      {"finished", "idx.htm", {}, RunEnd::kFinished, "", {"→ index.htm", "終了しました"}, true},
      {"aborted",
       "",
       {},
       RunEnd::kAborted,
       "インデックスページのテンプレートが指定されていません",
       {"エラー: インデックスページのテンプレートが指定されていません", "中断しました"},
       false},
      {"dry run",
       "idx.htm",
       {.DryRun = true},
       RunEnd::kFinished,
       "",
       {"→ index.htm [書き込み]", "ドライランを終了しました: 何も書き込んでいません"},
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("src/a.jpg", testing::MakeTestJpeg(8, 8));
    dir.WriteFile("idx.htm", "x\n");
    dir.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir.Path("src") +
                               "\nOutputDir=" + dir.Path("out") +
                               "\n[Template]\nIndexPage=" + c.index_template + "\n");
    RecordingLog log;
    RunRequest request = RequestFor(OpenProjectFile(dir.Path("p.prj"), log), c.switches);
    StartRunLog(log);
    request.OpenResult = true;
    request.CompleteSound = "done.wav";
    const RunResult result = ExecuteRun(request, log, {});

    EXPECT_EQ(c.end, result.end) << c.name;
    EXPECT_EQ(c.message, result.message) << c.name;
    EXPECT_THAT(std::vector(log.lines.end() - 2, log.lines.end()),
                ::testing::ElementsAreArray(c.last_lines))
        << c.name;
    EXPECT_EQ(c.end == RunEnd::kAborted ? 1 : 0, log.beeps) << c.name;
    EXPECT_EQ(c.completion_actions, !log.opened.empty()) << c.name;
    EXPECT_EQ(c.completion_actions, !log.sounds.empty()) << c.name;
    EXPECT_EQ(c.end == RunEnd::kAborted ? "" : dir.Path("idx.htm"), result.templates.IndexPage)
        << c.name;
  }
}

// Two runs into one fresh album: each finds some folder made by the other between its test and
// its creation, and must take it as made.
TEST(MakeOutputFolders, RunsAtOnceIntoAFreshAlbumAllSucceed) {
  TempDir dir;
  NameSettings names;
  names.SubDirName = "htmsub";
  names.ImgDirName = "image";
  constexpr int kRuns = 8;
  for (int round = 0; round < 20; ++round) {
    const OutputLayout layout(dir.Path("out" + std::to_string(round)) + "/", names);
    std::latch start(kRuns);
    std::atomic<int> failed{0};
    std::vector<std::thread> runs;
    runs.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&] {
        start.arrive_and_wait();
        try {
          MakeOutputFolders(layout);
        } catch (const Abort&) {
          ++failed;
        }
      });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(0, failed.load()) << round;
    EXPECT_TRUE(DirectoryExists(layout.SubFolder())) << round;
  }
}

}  // namespace
}  // namespace vellumix
