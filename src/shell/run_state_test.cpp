// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/run_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using vellumix::testing::RecordingLog;
using vellumix::testing::TempDir;

// Each test gets a fresh temp folder, state and recording log. Tests that need a new folder for
// each case build their own instead.
class BuildRunTest : public ::testing::Test {
 protected:
  // A project in the temp folder with photos in src/ and the album going to out/.
  void WriteProject(const std::string& extra_inout, const std::string& rest) {
    // ImgSrcDir and OutputDir are absolute paths under the temp folder. extra_inout goes inside
    // [InOut], and rest follows it, so rest may open further sections.
    dir_.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir_.Path("src") +
                                "\nOutputDir=" + dir_.Path("out") + "\n" + extra_inout + rest);
  }
  // Photos are real JPEGs of the given size, 64 by 48 unless the test says otherwise.
  void AddPhoto(const std::string& name, int w = 64, int h = 48) {
    dir_.WriteFile("src/" + name, testing::MakeTestJpeg(w, h));
  }
  void Run() {
    // RunBuild reopens the project from ProjectPath, so setting the path is all a test needs
    // before a run.
    state_.ProjectPath = dir_.Path("p.prj");
    RunBuild(state_, log_);
  }
  // The lines after the three opening lines.
  std::vector<std::string> Tail() {
    // The opening lines are "Project File = " + path, an empty line and "作成開始". Tail drops them so
    // a test checks only what the run itself logged.
    EXPECT_GE(log_.lines.size(), 3u);
    return {log_.lines.begin() + 3, log_.lines.end()};
  }

  TempDir dir_;
  VellumixState state_;
  RecordingLog log_;
};

TEST_F(BuildRunTest, OpenProjectSetsWhatTheWindowShows) {
  // The relative folders come back with a "/" appended, and the start button is on because both
  // folders are set.
  dir_.WriteFile("trip.prj", "[InOut]\nImgSrcDir=photos\nOutputDir=Album\nNameUpperCase=1\n");
  state_.ProjectPath = dir_.Path("trip.prj");
  state_.LastError = "old";
  // This earlier line must vanish, because opening begins a fresh log.
  log_.lines = {"earlier run"};
  OpenProject(state_, log_);
  EXPECT_THAT(log_.lines, ElementsAre("Project File = " + dir_.Path("trip.prj")));
  EXPECT_EQ("Vellumix- [trip.prj]", state_.Caption);
  EXPECT_EQ(dir_.Root() + "/", state_.ProjectDir);
  EXPECT_EQ("photos/", state_.ImgSrcDir);
  EXPECT_EQ("Album/", state_.OutputDir);
  EXPECT_TRUE(state_.ExecBtnEnabled);
  EXPECT_TRUE(state_.LastError.empty());
  EXPECT_FALSE(dir_.ReadFile("trip.prj").find("photos/") != std::string::npos)
      << "the normalised folders are not written back";
}

TEST_F(BuildRunTest, OpenProjectStartButtonNeedsBothFolders) {
  const struct {
    const char* text;
    bool enabled;
  } cases[] = {
      {"[InOut]\nImgSrcDir=a\n", false},
      {"[InOut]\nOutputDir=b\n", false},
      {"", false},
      {"\x01\x02\xff binary\0\n[", false},
      {"[InOut]\nImgSrcDir=a\nOutputDir=b\n", true},
  };
  // Every case reuses the same state, so each open must set the button afresh rather than keep the
  // last value.
  for (const auto& c : cases) {
    dir_.WriteFile("p.prj", c.text);
    state_.ProjectPath = dir_.Path("p.prj");
    OpenProject(state_, log_);
    EXPECT_EQ(c.enabled, state_.ExecBtnEnabled) << c.text;
  }
  // A missing file opens as a project without keys: the button is off, ImgSrcDir is empty, and
  // there is no error.
  state_.ProjectPath = dir_.Path("missing.prj");
  OpenProject(state_, log_);
  EXPECT_FALSE(state_.ExecBtnEnabled);
  EXPECT_TRUE(state_.ImgSrcDir.empty());
}

// ProjectPath is empty in a fresh state, so OpenProject returns before touching the caption or the
// log.
TEST_F(BuildRunTest, OpenProjectWithoutPathChangesNothing) {
  state_.Caption = "kept";
  log_.lines = {"kept"};
  OpenProject(state_, log_);
  EXPECT_EQ("kept", state_.Caption);
  EXPECT_THAT(log_.lines, ElementsAre("kept"));
}

// These are free versions of the fixture helpers, for tests that make a new TempDir for each case.
// AddPhotoIn always writes src/a.jpg at 8 by 8.
void WriteProjectIn(const TempDir& dir, const std::string& extra_inout,
                    const std::string& rest = "") {
  dir.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir.Path("src") +
                             "\nOutputDir=" + dir.Path("out") + "\n" + extra_inout + rest);
}

void AddPhotoIn(const TempDir& dir) { dir.WriteFile("src/a.jpg", testing::MakeTestJpeg(8, 8)); }

// Each case builds a project that aborts for its own reason. HtmlOnly is set beforehand to check
// that the abort still clears it.
TEST(BuildRunAbort, EndsTheLogBeepsAndCleansUp) {
  const struct {
    const char* name;
    void (*setup)(const TempDir&);
    const char* message;
  } cases[] = {
      {"empty sub folder name", [](const TempDir& d) { WriteProjectIn(d, "SubDirName=\n"); },
       "サブディレクトリが無指定です"},
      {"empty image folder name", [](const TempDir& d) { WriteProjectIn(d, "ImgDirName=\n"); },
       "画像サブディレクトリが無指定です"},
      {"no images", [](const TempDir& d) { WriteProjectIn(d, ""); },
       "対象となる画像ファイルがありません"},
      {"output parent missing",
       [](const TempDir& d) {
         // A photo is present so the run gets past the image check and reaches the output folder,
         // whose parent no/ does not exist.
         AddPhotoIn(d);
         d.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + d.Path("src") +
                                  "\nOutputDir=" + d.Path("no/out") + "\n");
       },
       "出力先ディレクトリが作成できません"},
      {"file where the image folder goes",
       [](const TempDir& d) {
         AddPhotoIn(d);
         // A plain file named image inside out/ blocks creating the image folder.
         d.WriteFile("out/image", "x");
         WriteProjectIn(d, "");
       },
       "画像ディレクトリが作成できません"},
      {"file where the sub folder goes",
       [](const TempDir& d) {
         AddPhotoIn(d);
         // Likewise, a plain file named htmsub blocks the sub folder.
         d.WriteFile("out/htmsub", "x");
         WriteProjectIn(d, "");
       },
       "サブディレクトリが作成できません"},
      {"no index template",
       [](const TempDir& d) {
         AddPhotoIn(d);
         // The template section names only an image page, so the index page is unset.
         WriteProjectIn(d, "", "[Template]\nImagePage=i.htm\n");
       },
       "インデックスページのテンプレートが指定されていません"},
      {"index template missing",
       [](const TempDir& d) {
         AddPhotoIn(d);
         WriteProjectIn(d, "", "[Template]\nIndexPage=nothere.htm\n");
       },
       "インデックスページのテンプレートが見つかりません"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.setup(dir);
    VellumixState state;
    RecordingLog log;
    state.ProjectPath = dir.Path("p.prj");
    state.HtmlOnly = true;
    // An abort does not throw. Its outcome arrives through the log and LastError.
    RunBuild(state, log);

    const std::string error = std::string("エラー: ") + c.message;
    ASSERT_GE(log.lines.size(), 5u) << c.name;
    // Log entry 0 is the project line, entries 1 and 2 begin the run, and the last two entries are
    // the error and the closing line.
    EXPECT_EQ("", log.lines[1]) << c.name;
    EXPECT_EQ("作成開始", log.lines[2]) << c.name;
    EXPECT_THAT(std::vector(log.lines.end() - 2, log.lines.end()),
                ElementsAre(error, "中断しました"))
        << c.name;
    EXPECT_EQ(error, state.LastError) << c.name;
    // An abort beeps once and asks neither to open the result nor to play the completion sound.
    EXPECT_EQ(1, log.beeps) << c.name;
    EXPECT_TRUE(log.opened.empty() && log.sounds.empty()) << c.name;
    EXPECT_TRUE(state.ExecBtnEnabled && state.MenuBtnEnabled) << c.name;
    EXPECT_FALSE(state.HtmlOnly) << c.name;
  }
}

TEST_F(BuildRunTest, FinishedRunRequestsTheCompletionActions) {
  AddPhoto("b.jpg");
  // The expected log lists A.JPG before b.jpg and renames it a.jpg.
  AddPhoto("A.JPG");
  // $TOTAL_P$ becomes the photo count, 2, and the written page ends its lines in CRLF.
  dir_.WriteFile("idx.htm", "<p>$TOTAL_P$</p>\n");
  WriteProject("", "[Template]\nIndexPage=idx.htm\n");
  // Both completion actions are set, so the run must ask the log to open out/index.htm and to play
  // this sound.
  state_.OpenResult = true;
  state_.CompleteSound = "/sounds/done.wav";
  Run();
  EXPECT_THAT(Tail(), ElementsAre("2個の画像ファイルがあります", "A.JPG  →a.jpg", "b.jpg  →b.jpg",
                                  "→ index.htm", "終了しました"));
  EXPECT_TRUE(state_.LastError.empty());
  EXPECT_EQ(0, log_.beeps);
  EXPECT_THAT(log_.opened, ElementsAre(dir_.Path("out/index.htm")));
  EXPECT_THAT(log_.sounds, ElementsAre("/sounds/done.wav"));
  EXPECT_EQ("<p>2</p>\r\n", dir_.ReadFile("out/index.htm"));
  EXPECT_EQ(dir_.Path("idx.htm"), state_.IndexPage);
  EXPECT_TRUE(state_.ExecBtnEnabled);
}

TEST_F(BuildRunTest, OtherFailurePassesOnAfterTheCleanUp) {
  // A .jpg name with no JPEG data makes the run throw Failure instead of aborting.
  dir_.WriteFile("src/a.jpg", "this is no JPEG");
  dir_.WriteFile("idx.htm", "x\n");
  WriteProject("", "[Template]\nIndexPage=idx.htm\n");
  state_.HtmlOnly = true;
  EXPECT_THROW(Run(), Failure);
  // The photo's header is read with the plan, before the first write: the log ends there.
  EXPECT_EQ("1個の画像ファイルがあります", log_.lines.back()) << "no closing line after a failure";
  // Because this is not an abort, there is no LastError and no beep, yet FinishRun still turns the
  // buttons on and clears HtmlOnly.
  EXPECT_TRUE(state_.LastError.empty());
  EXPECT_EQ(0, log_.beeps);
  EXPECT_TRUE(state_.ExecBtnEnabled && state_.MenuBtnEnabled);
  EXPECT_FALSE(state_.HtmlOnly);
}

// The second run writes the edited Text1 because StartRun rereads the file.
TEST_F(BuildRunTest, EveryRunRereadsTheProject) {
  AddPhoto("a.jpg");
  dir_.WriteFile("idx.htm", "$TEXT1$\n");
  WriteProject("", "[Template]\nIndexPage=idx.htm\n[Others]\nText1=first\n");
  Run();
  EXPECT_EQ("first\r\n", dir_.ReadFile("out/index.htm"));
  WriteProject("", "[Template]\nIndexPage=idx.htm\n[Others]\nText1=second\n");
  Run();
  EXPECT_EQ("second\r\n", dir_.ReadFile("out/index.htm"));
  EXPECT_EQ("Project File = " + dir_.Path("p.prj"), log_.lines[0]) << "a fresh log each run";
}

TEST_F(BuildRunTest, NamesThatLeaveTheOutputFolderAreRefused) {
  AddPhoto("a.jpg");
  dir_.WriteFile("idx.htm", "x\n");
  // A name format that climbs out of the output folder makes the run throw, and no image lands in
  // the temp folder's root.
  WriteProject("ImgNameFormat=../../escaped\n", "[Template]\nIndexPage=idx.htm\n");
  EXPECT_THROW(Run(), Failure);
  EXPECT_FALSE(dir_.Exists("escaped.jpg"));
}

// A log that asks the run to stop once image `after` has been processed.
class StoppingLog : public RecordingLog {
 public:
  // stop_ refers to the same flag the run polls through RunOptions::stop.
  StoppingLog(std::atomic<bool>& stop, size_t after) : stop_(stop), after_(after) {}
  void Progress(size_t done, size_t total) override {
    RecordingLog::Progress(done, total);
    // Progress reports finished images, so after_ images complete before the stop is asked for.
    if (done == after_) stop_.store(true);
  }

 private:
  std::atomic<bool>& stop_;
  size_t after_;
};

TEST_F(BuildRunTest, StopEndsTheRunAtTheNextImageAsAnAbort) {
  // With after 0 the stop is set before the run, so no image is processed. With after 3 the run
  // stops after the last image but before the index page.
  for (const size_t after : {size_t{0}, size_t{1}, size_t{3}}) {
    TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      dir.WriteFile(std::string("src/") + name, testing::MakeTestJpeg(16, 12));
    }
    dir.WriteFile("idx.htm", "x\n");
    dir.WriteFile("img.htm", "$IMG_FNAME$\n");
    WriteProjectIn(dir, "",
                   "[Thumbnail]\nWidth=8\n[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n");
    std::atomic<bool> stop{after == 0};
    StoppingLog log(stop, after);
    VellumixState state;
    state.ProjectPath = dir.Path("p.prj");
    RunOptions options;
    options.stop = &stop;
    RunBuild(state, log, options);

    EXPECT_EQ("エラー: 中止しました", state.LastError) << after;
    EXPECT_THAT(std::vector(log.lines.end() - 2, log.lines.end()),
                ElementsAre("エラー: 中止しました", "中断しました"))
        << after;
    EXPECT_EQ(1, log.beeps) << after;
    // There is one Progress call per finished image, so the count equals after.
    EXPECT_EQ(after, log.progress.size()) << "images processed before the stop";
    // The images finished before the stop keep all their files; no later one has any.
    const char* names[] = {"a", "b", "c"};
    for (size_t i = 0; i < 3; ++i) {
      const std::string name = names[i];
      const bool done = i < after;
      // A finished image has its copy in image/ and both of its files in htmsub/.
      EXPECT_EQ(done, dir.Exists("out/image/" + name + ".jpg")) << after << name;
      EXPECT_EQ(done, dir.Exists("out/htmsub/" + name + ".jpg")) << after << name;
      EXPECT_EQ(done, dir.Exists("out/htmsub/" + name + ".htm")) << after << name;
    }
    EXPECT_FALSE(dir.Exists("out/index.htm")) << "a stopped run writes no index page";
    EXPECT_TRUE(state.ExecBtnEnabled && state.MenuBtnEnabled);
  }
}

TEST_F(BuildRunTest, ButtonsAreReportedWithTheirValues) {
  AddPhoto("a.jpg");
  dir_.WriteFile("idx.htm", "x\n");
  WriteProject("", "[Template]\nIndexPage=idx.htm\n");
  Run();
  // Opened with both folders set, disabled for the run, enabled after it.
  EXPECT_THAT(log_.buttons, ElementsAre(Pair(true, true), Pair(false, false), Pair(true, true)));
  // A single photo gives one progress report, 1 of 1.
  EXPECT_THAT(log_.progress, ElementsAre(Pair(1u, 1u)));
}

// A project that is there but cannot be read used to read as one without keys, and the run then
// aborted for a reason that was not the real one ("no images"). It fails naming the file.
TEST_F(BuildRunTest, ProjectThatCannotBeReadFailsNamingIt) {
  AddPhoto("a.jpg");
  dir_.WriteFile("idx.htm", "x\n");
  WriteProject("", "[Template]\nIndexPage=idx.htm\n");
  // Larger than a project may be, though it starts as a good one.
  ASSERT_EQ(0, truncate(dir_.Path("p.prj").c_str(), (4 << 20) + 1));
  // A folder, a named pipe and /dev/zero are each there, but none is a regular file.
  dir_.MakeDir("folder.prj");
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe.prj").c_str(), 0600));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir_.Path("p.prj"), dir_.Path("p.prj") + ": larger than 4 MiB"},
      {dir_.Path("folder.prj"), dir_.Path("folder.prj") + ": Is a directory"},
      {dir_.Path("pipe.prj"), dir_.Path("pipe.prj") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
  };
  for (const auto& c : cases) {
    state_.ProjectPath = c.path;
    // The log holds only the three opening lines, so the refusal comes after StartRun and before
    // any output folder is made.
    EXPECT_THAT([&] { RunBuild(state_, log_); }, ::testing::ThrowsMessage<Failure>(c.message))
        << c.path;
    // The log is not reset between cases: OpenProject in StartRun begins a fresh one each time.
    EXPECT_THAT(log_.lines, ElementsAre("Project File = " + c.path, "", "作成開始")) << c.path;
    EXPECT_TRUE(state_.LastError.empty()) << c.path;
    EXPECT_TRUE(state_.ExecBtnEnabled && state_.MenuBtnEnabled) << c.path;
    EXPECT_FALSE(dir_.Exists("out")) << c.path;
  }
  // Opening such a project outside a run shows it as an empty one, without waiting or failing.
  state_.ProjectPath = dir_.Path("pipe.prj");
  OpenProject(state_, log_);
  EXPECT_FALSE(state_.ExecBtnEnabled);
  EXPECT_THAT(log_.lines, ElementsAre("Project File = " + dir_.Path("pipe.prj")));
}

// What a run killed during a write left behind (kill -9, a power cut) is removed by the next run
// from every folder it writes; a write in progress of a run still alive is not touched.
TEST_F(BuildRunTest, RunRemovesTemporaryFilesLeftByEndedRuns) {
  AddPhoto("a.jpg");
  dir_.WriteFile("idx.htm", "x\n");
  WriteProject("", "[Template]\nIndexPage=idx.htm\n[Thumbnail]\nWidth=8\n");
  // A child that exits at once and is reaped gives a process id whose owner has ended.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_EQ(child, waitpid(child, nullptr, 0));
  // Temporary names carry a process id. The ended child's name counts as left behind, and the
  // test's own id counts as a write in progress.
  const std::string stale = ".vellumix-" + std::to_string(child) + "-3.tmp";
  const std::string live = ".vellumix-" + std::to_string(getpid()) + "-3.tmp";
  for (const char* folder : {"out/", "out/image/", "out/htmsub/"}) {
    dir_.WriteFile(folder + stale, "partial copy");
    dir_.WriteFile(folder + live, "being written");
  }
  // The same stale name beside the project must survive, since only folders the run writes are
  // cleaned.
  dir_.WriteFile(stale, "beside the project: not a folder the run writes");
  Run();
  ASSERT_EQ("終了しました", log_.lines.back());
  for (const std::string folder : {"out/", "out/image/", "out/htmsub/"}) {
    EXPECT_FALSE(dir_.Exists(folder + stale)) << folder;
    EXPECT_EQ("being written", dir_.ReadFile(folder + live)) << folder;
  }
  EXPECT_TRUE(dir_.Exists(stale));
}

// The window's way of running: start and finish on its own thread, the work on another, the
// state free to change meanwhile because the run only works on the request.
TEST_F(BuildRunTest, RunOnAnotherThreadLeavesTheStateToItsOwner) {
  AddPhoto("a.jpg");
  AddPhoto("b.jpg");
  dir_.WriteFile("idx.htm", "$TOTAL_P$\n");
  WriteProject("", "[Thumbnail]\nWidth=8\n[Template]\nIndexPage=idx.htm\n");
  state_.ProjectPath = dir_.Path("p.prj");
  // StartRun and FinishRun run on the test thread and ExecuteRun on a worker, the way the window
  // does it.
  const RunRequest request = StartRun(state_, log_);
  EXPECT_FALSE(state_.ExecBtnEnabled || state_.MenuBtnEnabled);

  std::optional<RunResult> result;
  RecordingLog run_log;
  std::thread::id logged_from;
  std::thread worker([&] {
    // The worker logs into its own RecordingLog and records its thread id, which shows the log was
    // called there.
    result = ExecuteRun(request, run_log);
    logged_from = std::this_thread::get_id();
  });
  const std::thread::id worker_id = worker.get_id();
  // These changes do not reach the run: the index page still counts the 2 photos.
  state_.ImgSrcDir = "changed meanwhile/";  // the owner's to change
  state_.IndexPage.clear();
  worker.join();
  EXPECT_EQ(worker_id, logged_from);

  EXPECT_THAT(run_log.lines, ElementsAre("2個の画像ファイルがあります", "a.jpg  →a.jpg/  →a.jpg",
                                         "b.jpg  →b.jpg/  →b.jpg", "→ index.htm", "終了しました"));
  EXPECT_TRUE(run_log.buttons.empty()) << "the buttons are the owner's business";
  EXPECT_EQ("2\r\n", dir_.ReadFile("out/index.htm"));

  // FinishRun restores IndexPage from the result, replacing the value cleared meanwhile.
  FinishRun(state_, result, log_);
  EXPECT_EQ(dir_.Path("idx.htm"), state_.IndexPage);
  EXPECT_TRUE(state_.LastError.empty());
  EXPECT_TRUE(state_.ExecBtnEnabled && state_.MenuBtnEnabled);
  EXPECT_THAT(log_.buttons.back(), Pair(true, true));
}

}  // namespace
}  // namespace vellumix
