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
#include "builder/run_plan.h"
#include "platform/errors.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"
#include "userfunc/userfunc.h"

namespace vellumix {
namespace {

using vellumix::testing::RecordingLog;
using vellumix::testing::TempDir;

// An album in a folder of its own: p.prj, its photos and templates, the album in out/, and the
// log of its last run.
struct Album {
  TempDir dir;
  RecordingLog log;

  // The project: the photos in `photos`, then `rest` (more [InOut] keys, the other sections).
  void WriteProject(const std::string& rest, const std::string& photos = "src") {
    dir.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir.Path(photos) +
                               "\nOutputDir=" + dir.Path("out") + "\n" + rest);
  }
  // The project opened as a run opens it, beginning a new log.
  RunRequest Request(const RunSwitches& switches) {
    log = RecordingLog();
    return RequestFor(OpenProjectFile(dir.Path("p.prj"), log), switches);
  }
  // One run as vellumix-cli makes it; the log holds this run alone.
  RunResult Run(const RunSwitches& switches, const RunOptions& options = {}) {
    const RunRequest request = Request(switches);
    StartRunLog(log);
    return ExecuteRun(request, log, options);
  }
  // The log with the album's folder written ALBUM/, so that two albums' logs compare.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = log.lines;
    for (std::string& line : lines) line = ReplaceAll(line, dir.Path(""), "ALBUM/");
    return lines;
  }
};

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
  const auto templates = [](Album& album, const std::string& version) {
    album.dir.WriteFile("idx.htm", "index " + version +
                                       "\n<!--THUMBNAIL-->\n<a href=\"$HREF$\">$INDEX$</a>\n"
                                       "<!--THUMBNAIL-->\n");
    album.dir.WriteFile("img.htm", "page " + version + " $CUR_P$ $IMG_FSIZE$\n");
  };
  const auto make = [&](Album& album) {
    for (const char* name : {"a", "b", "c"}) {
      album.dir.WriteFile(std::string("src/") + name + ".jpg", testing::MakeTestJpeg(8, 8));
    }
    album.WriteProject(
        "[Thumbnail]\nWidth=4\nHeight=4\n[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n");
    templates(album, "v1");
    ASSERT_EQ(RunEnd::kFinished, album.Run({}).end);
    templates(album, "v2");
  };

  Album plain;
  make(plain);
  ASSERT_EQ(RunEnd::kFinished, plain.Run({.HtmlOnly = true}).end);

  Album shown;
  make(shown);
  RunOptions options;
  options.preview.shown_pages = {"htmsub/b.htm", "htmsub/gone.htm"};
  std::vector<std::string> at_once;  // the pages as they were when the browser was told
  options.preview.shown_pages_ready = [&] {
    for (const char* page :
         {"out/htmsub/a.htm", "out/htmsub/b.htm", "out/htmsub/c.htm", "out/index.htm"}) {
      const std::string text = shown.dir.ReadFile(page);
      at_once.push_back(text.substr(0, text.find_first_of(" \r\n", text.find(' ') + 1)));
    }
  };
  ASSERT_EQ(RunEnd::kFinished, shown.Run({.HtmlOnly = true}, options).end);
  EXPECT_THAT(at_once, ::testing::ElementsAre("page v1", "page v2", "page v1", "index v2"));
  EXPECT_EQ(plain.Lines(), shown.Lines());
  for (const char* page :
       {"out/htmsub/a.htm", "out/htmsub/b.htm", "out/htmsub/c.htm", "out/index.htm"}) {
    EXPECT_EQ(plain.dir.ReadFile(page), shown.dir.ReadFile(page)) << page;
  }

  // c's thumbnail gone: the pass stops at c, before the index, and so nothing goes ahead.
  templates(shown, "v3");
  ASSERT_TRUE(std::filesystem::remove(shown.dir.Path("out/htmsub/c.jpg")));
  bool told = false;
  options.preview.shown_pages = {"htmsub/a.htm"};
  options.preview.shown_pages_ready = [&] { told = true; };
  EXPECT_EQ(RunEnd::kAborted, shown.Run({.HtmlOnly = true}, options).end);
  EXPECT_FALSE(told);
  EXPECT_TRUE(shown.dir.ReadFile("out/index.htm").starts_with("index v2"));
}

// An HTML-only run of the preview told that a change came stops at the next photo, without an
// error, a beep or the completion actions; the pages before it are written. A run that writes
// images is never cut short so: it would leave its record and images half made.
TEST(BuildRun, OvertakenRunOfThePagesStopsAtTheNextPhoto) {
  const struct {
    const char* name;
    RunSwitches switches;
    RunEnd end;
    const char* last_line;
    const char* page_c;
  } cases[] = {
      {"pages alone",
       {.HtmlOnly = true},
       RunEnd::kSuperseded,
       "作成中に変更があったため打ち切りました",
       "one\r\n"},
      {"album", {}, RunEnd::kFinished, "終了しました", "two\r\n"},
  };
  for (const auto& c : cases) {
    Album album;
    for (const char* name : {"a", "b", "c"}) {
      album.dir.WriteFile(std::string("src/") + name + ".jpg", testing::MakeTestJpeg(8, 8));
    }
    album.dir.WriteFile("idx.htm", "index\n");
    album.dir.WriteFile("img.htm", "one\n");
    album.WriteProject("[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n");
    ASSERT_EQ(RunEnd::kFinished, album.Run({}).end);
    album.dir.WriteFile("img.htm", "two\n");
    RunOptions options;
    int asked = 0;
    options.preview.superseded = [&] { return ++asked == 2; };  // as b comes
    RunRequest request = album.Request(c.switches);
    request.OpenResult = true;
    StartRunLog(album.log);
    EXPECT_EQ(c.end, ExecuteRun(request, album.log, options).end) << c.name;
    EXPECT_EQ(c.last_line, album.log.lines.back()) << c.name;
    EXPECT_EQ(0, album.log.beeps) << c.name;
    EXPECT_EQ(c.end == RunEnd::kFinished, !album.log.opened.empty()) << c.name;
    EXPECT_EQ("two\r\n", album.dir.ReadFile("out/htmsub/a.htm")) << c.name;
    EXPECT_EQ(c.page_c, album.dir.ReadFile("out/htmsub/c.htm")) << c.name;
  }
}

// A run of the pages alone with a kept plan takes the photos from it, as they were when it was
// kept, and logs and writes exactly what a run that read them would; until the plan is
// forgotten it stands for the photos, even where one changed meanwhile.
TEST(BuildRun, KeptPlanGivesThePhotosToARunOfThePagesAlone) {
  const auto make = [](Album& album) {
    album.dir.WriteFile("src/a.jpg", testing::MakeTestJpeg(8, 6));
    album.dir.WriteFile("src/b.jpg", testing::MakeTestJpeg(6, 8));
    album.dir.WriteFile("src/b.txt", "Bee\n\nflying");
    album.dir.WriteFile("idx.htm", "<!--THUMBNAIL-->\n$INDEX$ $IMG_FSIZE$\n<!--THUMBNAIL-->\n");
    album.dir.WriteFile("img.htm", "one $IMG_WIDTH$x$IMG_HEIGHT$ $TITLE$/$CAPTION$\n");
    album.WriteProject(
        "[Thumbnail]\nWidth=4\nHeight=4\n[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n");
  };
  Album read;
  make(read);
  ASSERT_EQ(RunEnd::kFinished, read.Run({}).end);
  Album kept;
  make(kept);
  RunOptions options;
  options.preview.kept_plan = std::make_shared<KeptPlan>();
  ASSERT_EQ(RunEnd::kFinished, kept.Run({}, options).end);

  for (Album* album : {&read, &kept}) {
    album->dir.WriteFile("img.htm", "two $IMG_WIDTH$x$IMG_HEIGHT$ $TITLE$/$CAPTION$\n");
  }
  ASSERT_EQ(RunEnd::kFinished, read.Run({.HtmlOnly = true}).end);
  ASSERT_EQ(RunEnd::kFinished, kept.Run({.HtmlOnly = true}, options).end);
  EXPECT_EQ(read.Lines(), kept.Lines());
  for (const char* page : {"out/htmsub/a.htm", "out/htmsub/b.htm", "out/index.htm"}) {
    EXPECT_EQ(read.dir.ReadFile(page), kept.dir.ReadFile(page)) << page;
  }
  EXPECT_EQ("two 6x8 Bee/flying\r\n", kept.dir.ReadFile("out/htmsub/b.htm"));

  // b turned on its side behind the plan's back: the kept plan still has it upright, and a run
  // for another album, or one after Forget, reads it afresh.
  kept.dir.WriteFile("src/b.jpg", testing::MakeTestJpeg(16, 12));
  ASSERT_EQ(RunEnd::kFinished, kept.Run({.HtmlOnly = true}, options).end);
  EXPECT_EQ("two 6x8 Bee/flying\r\n", kept.dir.ReadFile("out/htmsub/b.htm"));
  RunRequest elsewhere = kept.Request({.HtmlOnly = true});
  EXPECT_NE(nullptr, options.preview.kept_plan->For(elsewhere));
  elsewhere.OutputDir = kept.dir.Path("other") + "/";
  EXPECT_EQ(nullptr, options.preview.kept_plan->For(elsewhere));
  options.preview.kept_plan->Forget();
  ASSERT_EQ(RunEnd::kFinished, kept.Run({.HtmlOnly = true}, options).end);
  EXPECT_EQ("two 16x12 Bee/flying\r\n", kept.dir.ReadFile("out/htmsub/b.htm"));
}

// Where the photos are renamed where they stand, the plan of the run that renamed them names
// files that are gone: a run of the pages alone after it reads the photos under their new names,
// as it would without a kept plan. (Here that names them once more, x + "xa.jpg", and it stops at
// the copy it cannot find.)
TEST(BuildRun, KeptPlanIsNotTakenFromARunThatRenamedThePhotos) {
  std::vector<std::string> pages;
  for (const bool kept : {false, true}) {
    Album album;
    album.dir.WriteFile("out/image/a.jpg", testing::MakeTestJpeg(8, 6));
    album.dir.WriteFile("idx.htm", "<!--THUMBNAIL-->\n$INDEX$\n<!--THUMBNAIL-->\n");
    album.dir.WriteFile("img.htm", "$IMG_SRC$\n");
    album.WriteProject(
        "ImgNameFormat=x$ORG_NAME$\n[Thumbnail]\nWidth=4\nHeight=4\n"
        "[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n",
        "out/image");
    RunOptions options;
    if (kept) options.preview.kept_plan = std::make_shared<KeptPlan>();
    ASSERT_EQ(RunEnd::kFinished, album.Run({}, options).end);
    const RunResult pages_alone = album.Run({.HtmlOnly = true}, options);
    pages.push_back(pages_alone.message + " | " + album.dir.ReadFile("out/index.htm"));
  }
  EXPECT_EQ(pages[0], pages[1]);
}

// A template that was empty when the plan was kept makes pages the kept plan never checked: a
// run of the pages alone checks its outputs again, and refuses one that lands on another.
TEST(BuildRun, KeptPlanChecksThePagesOfATemplateThatHadNoText) {
  Album album;
  album.dir.WriteFile("src/a.jpg", testing::MakeTestJpeg(8, 8));
  album.dir.WriteFile("src/blank.jpg", testing::MakeTestJpeg(8, 8));  // its page is blank.htm
  album.dir.WriteFile("idx.htm", "index\n");
  album.dir.WriteFile("img.htm", "image\n");
  album.dir.WriteFile("blank.tpl", "");
  album.WriteProject("[Template]\nIndexPage=idx.htm\nImagePage=img.htm\nBlankPage=blank.tpl\n");
  RunOptions options;
  options.preview.kept_plan = std::make_shared<KeptPlan>();
  ASSERT_EQ(RunEnd::kFinished, album.Run({}, options).end);
  album.dir.WriteFile("blank.tpl", "blank\n");
  const RunResult result = album.Run({.HtmlOnly = true}, options);
  EXPECT_EQ(RunEnd::kAborted, result.end);
  EXPECT_EQ("出力ファイル名が重複しています: " + album.dir.Path("out") + "/htmsub/blank.htm",
            result.message);
}

}  // namespace
}  // namespace vellumix
