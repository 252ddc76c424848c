// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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

// Under the live preview an HTML-only run writes the pages a browser shows, and the index,
// before the others, and says so at once; its log and its album in the end are those of a run
// without them. Where the pass stops before those pages (here at a missing thumbnail), nothing
// is written ahead of it.
TEST(BuildRun, ShownPagesComeFirstWithTheLogAndAlbumUnchanged) {
  struct Album {
    TempDir dir;
    RecordingLog log;
    RunRequest Request(const RunSwitches& switches) {
      return RequestFor(OpenProjectFile(dir.Path("p.prj"), log), switches);
    }
    void Templates(const std::string& version) {
      dir.WriteFile("idx.htm", "index " + version +
                                   "\n<!--THUMBNAIL-->\n<a href=\"$HREF$\">$INDEX$</a>\n"
                                   "<!--THUMBNAIL-->\n");
      dir.WriteFile("img.htm", "page " + version + " $CUR_P$ $IMG_FSIZE$\n");
    }
  };
  const auto make = [](Album& album) {
    for (const char* name : {"a", "b", "c"}) {
      album.dir.WriteFile(std::string("src/") + name + ".jpg", testing::MakeTestJpeg(8, 8));
    }
    album.dir.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + album.dir.Path("src") +
                                     "\nOutputDir=" + album.dir.Path("out") +
                                     "\n[Thumbnail]\nWidth=4\nHeight=4\n"
                                     "[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n");
    album.Templates("v1");
    ASSERT_EQ(RunEnd::kFinished, ExecuteRun(album.Request({}), album.log, {}).end);
    album.Templates("v2");
    album.log.lines.clear();
  };

  Album plain;
  make(plain);
  ASSERT_EQ(RunEnd::kFinished, ExecuteRun(plain.Request({.HtmlOnly = true}), plain.log, {}).end);

  Album shown;
  make(shown);
  RunOptions options;
  options.shown_pages = {"htmsub/b.htm", "htmsub/gone.htm"};
  std::vector<std::string> at_once;  // the pages as they were when the browser was told
  options.shown_pages_ready = [&] {
    for (const char* page :
         {"out/htmsub/a.htm", "out/htmsub/b.htm", "out/htmsub/c.htm", "out/index.htm"}) {
      const std::string text = shown.dir.ReadFile(page);
      at_once.push_back(text.substr(0, text.find_first_of(" \r\n", text.find(' ') + 1)));
    }
  };
  ASSERT_EQ(RunEnd::kFinished,
            ExecuteRun(shown.Request({.HtmlOnly = true}), shown.log, options).end);
  EXPECT_THAT(at_once, ::testing::ElementsAre("page v1", "page v2", "page v1", "index v2"));
  // The logs name the project by its path, in folders of their own.
  const auto lines_of = [](const Album& album) {
    std::vector<std::string> lines = album.log.lines;
    for (std::string& line : lines) line = ReplaceAll(line, album.dir.Path(""), "ALBUM/");
    return lines;
  };
  EXPECT_EQ(lines_of(plain), lines_of(shown));
  for (const char* page :
       {"out/htmsub/a.htm", "out/htmsub/b.htm", "out/htmsub/c.htm", "out/index.htm"}) {
    EXPECT_EQ(plain.dir.ReadFile(page), shown.dir.ReadFile(page)) << page;
  }

  // c's thumbnail gone: the pass stops at c, before the index, and so nothing goes ahead.
  shown.Templates("v3");
  ASSERT_TRUE(std::filesystem::remove(shown.dir.Path("out/htmsub/c.jpg")));
  bool told = false;
  options.shown_pages = {"htmsub/a.htm"};
  options.shown_pages_ready = [&] { told = true; };
  EXPECT_EQ(RunEnd::kAborted,
            ExecuteRun(shown.Request({.HtmlOnly = true}), shown.log, options).end);
  EXPECT_FALSE(told);
  EXPECT_TRUE(shown.dir.ReadFile("out/index.htm").starts_with("index v2"));
}

}  // namespace
}  // namespace vellumix
