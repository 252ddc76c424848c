// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/watch_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using std::chrono::milliseconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

// Only a failure limit: every build a test waits for comes long before it.
constexpr auto kLimit = std::chrono::seconds(10);

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A small album: two photos with a caption in src/, templates in tpl/, the album in out/, and a
// loop watching it on a thread of its own. The log and the hooks are shared with the test thread.
class WatchLoopTest : public ::testing::Test, public RunLog {
 protected:
  WatchLoopTest() {
    dir_.WriteFile("src/a.jpg", testing::MakeSolidJpeg(32, 24, 200, 0, 0));
    dir_.WriteFile("src/b.jpg", testing::MakeSolidJpeg(24, 32, 0, 200, 0));
    dir_.WriteFile("src/a.txt", "caption");
    dir_.WriteFile("tpl/idx.htm", "index\n<!--THUMBNAIL-->\n<td>$INDEX$</td>\n<!--THUMBNAIL-->\n");
    dir_.WriteFile("tpl/img.htm", "image one\n");
    dir_.WriteFile("p.prj",
                   "[InOut]\nImgSrcDir=" + dir_.Path("src") + "\nOutputDir=" + dir_.Path("out") +
                       "\n[Template]\nIndexPage=" + dir_.Path("tpl/idx.htm") + "\nImagePage=" +
                       dir_.Path("tpl/img.htm") + "\n[Thumbnail]\nWidth=16\nHeight=16\n");
    options_.threads = 1;
    options_.stop = &stop_;
    options_.record_folder = dir_.Path("records");
    hooks_.built = [this](const RunResult& result, const std::string& output_folder) {
      std::lock_guard lock(mutex_);
      ends_.push_back(result.end);
      output_folders_.push_back(output_folder);
      changed_.notify_all();
    };
    hooks_.failed = [this](const std::string& message) {
      std::lock_guard lock(mutex_);
      failures_.push_back(message);
      changed_.notify_all();
    };
  }

  ~WatchLoopTest() override { Stop(); }

  void Start(const RunSwitches& switches) {
    loop_ = std::thread([this, switches] {
      WatchProject(dir_.Path("p.prj"), switches, *this, options_, CodePage::kUtf8, stop_, hooks_,
                   milliseconds(50));
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
  }

  void Stop() {
    stop_ = true;
    if (loop_.joinable()) loop_.join();
  }

  // Whether `count` builds have ended (finished, aborted or failed) within the limit.
  bool BuildsEnded(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLimit,
                             [&] { return ends_.size() + failures_.size() >= count; });
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> ChangeLines() {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.starts_with("==== ")) found.push_back(line);
    }
    return found;
  }

  // RunLog, called on the loop's thread. `on_line` runs there too, outside the lock, so that it
  // can change files while the build is under way.
  void Clear() override {}
  void AddLine(std::string_view line) override {
    {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    }
    if (on_line) on_line(line);
  }
  void AppendToLastLine(std::string_view text) override {
    std::lock_guard lock(mutex_);
    lines_.back() += text;
  }
  void Beep() override {}
  void OpenIndexPage(const std::string&) override {}
  void PlaySound(const std::string&) override {}

  TempDir dir_;
  std::atomic<bool> stop_{false};
  RunOptions options_;
  WatchHooks hooks_;
  std::function<void(std::string_view)> on_line;  // set before Start

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<RunEnd> ends_;
  std::vector<std::string> output_folders_;
  std::vector<std::string> failures_;
  bool ended_ = false;
  std::thread loop_;
};

// Without Incremental an album build writes every image again, and an HTML-only one none, so the
// copy's inode tells which kind of build a change made.
TEST_F(WatchLoopTest, TemplateSaveBuildsPagesOnlyAndPhotoChangeTheAlbum) {
  Start({.Incremental = false});
  ASSERT_TRUE(BuildsEnded(1));
  const ino_t first_copy = InodeOf(dir_.Path("out/image/a.jpg"));
  ASSERT_NE(0u, first_copy);
  EXPECT_THAT(Lines(), ElementsAre("Project File = " + dir_.Path("p.prj"), "", "作成開始",
                                   "2個の画像ファイルがあります", HasSubstr("a.jpg"),
                                   HasSubstr("b.jpg"), "→ index.htm", "終了しました"));

  dir_.WriteFile("tpl/img.htm", "image two\n");
  ASSERT_TRUE(BuildsEnded(2));
  EXPECT_THAT(dir_.ReadFile("out/htmsub/a.htm"), HasSubstr("image two"));
  EXPECT_EQ(first_copy, InodeOf(dir_.Path("out/image/a.jpg")));

  dir_.WriteFile("src/a.txt", "another caption");
  ASSERT_TRUE(BuildsEnded(3));
  EXPECT_NE(first_copy, InodeOf(dir_.Path("out/image/a.jpg")));

  Stop();
  EXPECT_THAT(ChangeLines(), ElementsAre("==== 変更: img.htm ====", "==== 変更: a.txt ===="));
  std::lock_guard lock(mutex_);
  EXPECT_THAT(ends_, ElementsAre(RunEnd::kFinished, RunEnd::kFinished, RunEnd::kFinished));
  EXPECT_THAT(output_folders_, Contains(dir_.Path("out") + "/").Times(3));
  EXPECT_TRUE(failures_.empty());
}

// A template saved builds the pages alone, and the page a browser shows comes first: the loop
// asks which pages are shown before such a build only, and the build says so when that page
// and the index are written, before the others and before it ends.
TEST_F(WatchLoopTest, TemplateSaveWritesTheShownPageFirst) {
  int asked = 0;                   // on the loop's thread only
  std::vector<std::string> ready;  // what was on disk then, and how many builds had ended
  hooks_.shown_pages = [&] {
    ++asked;
    return std::vector<std::string>{"htmsub/b.htm"};
  };
  hooks_.shown_pages_ready = [&] {
    size_t ended = 0;
    {
      std::lock_guard lock(mutex_);
      ended = ends_.size();
    }
    ready.push_back(std::to_string(ended) + " " + dir_.ReadFile("out/htmsub/a.htm") + "/" +
                    dir_.ReadFile("out/htmsub/b.htm"));
  };
  Start({});
  ASSERT_TRUE(BuildsEnded(1));
  dir_.WriteFile("tpl/img.htm", "image two\n");
  ASSERT_TRUE(BuildsEnded(2));
  dir_.WriteFile("src/a.txt", "another caption");
  ASSERT_TRUE(BuildsEnded(3));
  Stop();
  EXPECT_EQ(1, asked);
  EXPECT_THAT(ready, ElementsAre("1 image one\r\n/image two\r\n"));
  EXPECT_THAT(dir_.ReadFile("out/htmsub/a.htm"), HasSubstr("image two"));
}

// The pages alone are built from what the last build read of the photos; after a photo's caption
// changed, that is the album build it made, not anything before it.
TEST_F(WatchLoopTest, PagesAfterAPhotoChangeShowThePhotoAsItIsNow) {
  dir_.WriteFile("tpl/img.htm", "$CAPTION$\n");
  Start({});
  ASSERT_TRUE(BuildsEnded(1));
  dir_.WriteFile("tpl/img.htm", "<$CAPTION$>\n");
  ASSERT_TRUE(BuildsEnded(2));
  EXPECT_EQ("<caption>\r\n", dir_.ReadFile("out/htmsub/a.htm"));
  dir_.WriteFile("src/a.txt", "another caption");
  ASSERT_TRUE(BuildsEnded(3));
  dir_.WriteFile("tpl/img.htm", "[$CAPTION$]\n");
  ASSERT_TRUE(BuildsEnded(4));
  Stop();
  EXPECT_EQ("[another caption]\r\n", dir_.ReadFile("out/htmsub/a.htm"));
  EXPECT_THAT(
      ChangeLines(),
      ElementsAre("==== 変更: img.htm ====", "==== 変更: a.txt ====", "==== 変更: img.htm ===="));
}

// A save while the pages alone are being written stops that build at the next photo, and the
// build after it writes them again, still the pages alone: the images are those of the build
// before.
TEST_F(WatchLoopTest, SaveDuringABuildOfThePagesOvertakesIt) {
  std::atomic<bool> armed{false};
  on_line = [&](std::string_view line) {
    if (line.starts_with("a.jpg") && armed.exchange(false)) {
      dir_.WriteFile("tpl/img.htm", "image three\n");
    }
  };
  Start({.Incremental = false});
  ASSERT_TRUE(BuildsEnded(1));
  const ino_t first_copy = InodeOf(dir_.Path("out/image/a.jpg"));
  armed = true;
  dir_.WriteFile("tpl/img.htm", "image two\n");
  ASSERT_TRUE(BuildsEnded(3));
  Stop();
  EXPECT_EQ("image three\r\n", dir_.ReadFile("out/htmsub/b.htm"));
  EXPECT_EQ(first_copy, InodeOf(dir_.Path("out/image/a.jpg")));
  EXPECT_THAT(Lines(), Contains("作成中に変更があったため打ち切りました").Times(1));
  EXPECT_THAT(ChangeLines(), ElementsAre("==== 変更: img.htm ====", "==== 変更: img.htm ===="));
  std::lock_guard lock(mutex_);
  EXPECT_THAT(ends_, ElementsAre(RunEnd::kFinished, RunEnd::kSuperseded, RunEnd::kFinished));
}

// Saves made while a build reads are not lost, and however many there are they make one more
// build. A save of the project after it shows that nothing else came in between.
TEST_F(WatchLoopTest, ChangesDuringABuildMakeExactlyOneMoreBuild) {
  bool changed = false;  // used on the loop's thread only
  on_line = [this, &changed](std::string_view line) {
    if (changed || !line.starts_with("a.jpg")) return;
    changed = true;
    dir_.WriteFile("tpl/idx.htm",
                   "index two\n<!--THUMBNAIL-->\n<td>$INDEX$</td>\n<!--THUMBNAIL-->\n");
    dir_.WriteFile("src/c.jpg", testing::MakeSolidJpeg(8, 8, 0, 0, 200));
    dir_.WriteFile("src/a.txt", "new caption");
  };
  Start({});
  ASSERT_TRUE(BuildsEnded(2));
  EXPECT_THAT(dir_.ReadFile("out/index.htm"), HasSubstr("index two"));
  EXPECT_TRUE(dir_.Exists("out/image/c.jpg"));
  dir_.WriteFile("p.prj", dir_.ReadFile("p.prj"));
  ASSERT_TRUE(BuildsEnded(3));
  Stop();
  EXPECT_THAT(ChangeLines(),
              ElementsAre("==== 変更: idx.htm, c.jpg, a.txt ====", "==== 変更: p.prj ===="));
}

// More than three names are cut short with the number of the others.
TEST(WatchLoop, ChangeLineNamesThreeAndCountsTheRest) {
  EXPECT_EQ("==== 変更: a.jpg ====", ChangeLine({"a.jpg"}));
  EXPECT_EQ("==== 変更: a.jpg, b.jpg, c.txt ====", ChangeLine({"a.jpg", "b.jpg", "c.txt"}));
  EXPECT_EQ("==== 変更: a.jpg, b.jpg, c.txt ほか 2 件 ====",
            ChangeLine({"a.jpg", "b.jpg", "c.txt", "d.jpg", "idx.htm"}));
}

// A template too large to be read (a sparse file, which costs no disk) fails the build: the
// failure is reported and watching goes on. Once it is fixed the album is built in full, since the
// failed build left the images as they were.
TEST_F(WatchLoopTest, FailedBuildIsReportedAndTheNextChangeBuildsTheAlbum) {
  Start({.Incremental = false});
  ASSERT_TRUE(BuildsEnded(1));
  const ino_t first_copy = InodeOf(dir_.Path("out/image/a.jpg"));

  dir_.WriteFile("tpl/huge.tmp", "");
  ASSERT_EQ(0, ::truncate(dir_.Path("tpl/huge.tmp").c_str(), off_t{65} << 20));
  ASSERT_EQ(0, std::rename(dir_.Path("tpl/huge.tmp").c_str(), dir_.Path("tpl/img.htm").c_str()));
  ASSERT_TRUE(BuildsEnded(2));
  {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(1u, failures_.size());
    EXPECT_THAT(failures_[0], HasSubstr("img.htm"));
  }

  dir_.WriteFile("tpl/img.htm", "image fixed\n");
  ASSERT_TRUE(BuildsEnded(3));
  Stop();
  EXPECT_THAT(dir_.ReadFile("out/htmsub/b.htm"), HasSubstr("image fixed"));
  EXPECT_NE(first_copy, InodeOf(dir_.Path("out/image/a.jpg")));
  std::lock_guard lock(mutex_);
  EXPECT_THAT(ends_, ElementsAre(RunEnd::kFinished, RunEnd::kFinished));
}

// A build that aborts for a missing template is built again once the template is there.
TEST_F(WatchLoopTest, MissingTemplateIsWatchedForAfterTheAbort) {
  ASSERT_EQ(0, std::remove(dir_.Path("tpl/img.htm").c_str()));
  Start({});
  ASSERT_TRUE(BuildsEnded(1));
  EXPECT_THAT(Lines(), Contains("エラー: 画像ページのテンプレートが見つかりません"));
  dir_.WriteFile("tpl/img.htm", "image back\n");
  ASSERT_TRUE(BuildsEnded(2));
  Stop();
  EXPECT_THAT(dir_.ReadFile("out/htmsub/a.htm"), HasSubstr("image back"));
  std::lock_guard lock(mutex_);
  EXPECT_THAT(ends_, ElementsAre(RunEnd::kAborted, RunEnd::kFinished));
}

// A photo replaced by another of the same size and modification time: the incremental build must
// not take the old thumbnail and copy for right.
TEST_F(WatchLoopTest, PhotoReplacedWithSameSizeAndTimeIsBuiltAgain) {
  Start({});
  ASSERT_TRUE(BuildsEnded(1));
  const std::string thumbnail = dir_.ReadFile("out/htmsub/a.jpg");
  const std::string copy = dir_.ReadFile("out/image/a.jpg");
  ASSERT_FALSE(thumbnail.empty());

  std::string old_photo = dir_.ReadFile("src/a.jpg");
  std::string new_photo = testing::MakeSolidJpeg(32, 24, 0, 0, 200);
  // Zeros after the end marker, which decoders never read, make the sizes equal.
  old_photo.resize(std::max(old_photo.size(), new_photo.size()), '\0');
  new_photo.resize(old_photo.size(), '\0');
  dir_.WriteFile("src/a.jpg", old_photo);
  ASSERT_TRUE(BuildsEnded(2));
  struct stat old_stat {};
  ASSERT_EQ(0, ::stat(dir_.Path("src/a.jpg").c_str(), &old_stat));
  dir_.WriteFile("new.tmp", new_photo);
  testing::SetModifiedTime(dir_.Path("new.tmp"), old_stat.st_mtim.tv_sec, old_stat.st_mtim.tv_nsec);
  ASSERT_EQ(0, std::rename(dir_.Path("new.tmp").c_str(), dir_.Path("src/a.jpg").c_str()));
  ASSERT_TRUE(BuildsEnded(3));
  Stop();

  EXPECT_NE(thumbnail, dir_.ReadFile("out/htmsub/a.jpg"));
  EXPECT_NE(copy, dir_.ReadFile("out/image/a.jpg"));
  EXPECT_THAT(ChangeLines(), ElementsAre("==== 変更: a.jpg ====", "==== 変更: a.jpg ===="));
}

// A stop during a build ends the build at an image boundary, as an abort, and then the loop.
TEST_F(WatchLoopTest, StopDuringABuildAbortsItAndEndsTheLoop) {
  on_line = [this](std::string_view line) {
    if (line.starts_with("a.jpg")) stop_ = true;
  };
  Start({});
  {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, kLimit, [this] { return ended_; }));
    EXPECT_THAT(ends_, ElementsAre(RunEnd::kAborted));
    EXPECT_THAT(lines_, Contains("エラー: 中止しました"));
  }
}

// A stop while waiting for changes ends the loop at once.
TEST_F(WatchLoopTest, StopWhileWaitingEndsTheLoop) {
  Start({});
  ASSERT_TRUE(BuildsEnded(1));
  stop_ = true;
  std::unique_lock lock(mutex_);
  EXPECT_TRUE(changed_.wait_for(lock, kLimit, [this] { return ended_; }));
}

}  // namespace
}  // namespace vellumix
