// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/prune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_record.h"
#include "builder/run_plan.h"
#include "platform/file_system.h"
#include "testing/files.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using testing::RecordingLog;
using testing::TempDir;

// An album in out/ whose earlier run wrote what a test puts into the record; this run makes only
// out/index.htm and out/image/now.jpg, and its one photo is src/photo.jpg.
class PlanPruningTest : public ::testing::Test {
 protected:
  PlanPruningTest() {
    dir_.MakeDir("out/image");
    dir_.MakeDir("out/sub");
    dir_.WriteFile("src/photo.jpg", "photo");
    dir_.WriteFile("out/index.htm", "index");
    dir_.WriteFile("out/image/now.jpg", "now");
    record_.emplace(*IdOf(Out("")));
  }

  std::string Out(const std::string& relative) const { return dir_.Path("out/" + relative); }

  // A file the earlier run wrote, with its stamp in the record as a copy or as a page.
  void Written(const std::string& relative, bool page = false) {
    dir_.WriteFile("out/" + relative, "old " + relative);
    const FileStamp stamp = *StampOf(Out(relative));
    if (page) {
      record_->PutPage(Out(relative), stamp);
    } else {
      record_->Put(Out(relative), {"key", dir_.Path("src/gone.jpg"), stamp, stamp});
    }
  }

  RunPlan Plan(bool prune = true, bool html_only = false) const {
    NameSettings names{"sub", "image", "index", ".htm", "$ORG_NAME$", "", false};
    RunSwitches switches;
    switches.Prune = prune;
    switches.HtmlOnly = html_only;
    RunPlan plan(switches, names, OutputLayout(dir_.Path("out") + "/", names));
    ImageJob job;
    job.source = dir_.Path("src/photo.jpg");
    job.source_id = IdOf(job.source);
    job.image_name = "now.jpg";  // out/image/now.jpg
    plan.jobs.push_back(job);
    plan.last_record = record_;
    return plan;
  }

  std::vector<std::string> Names(const std::vector<std::string>& paths, bool folders) const {
    const RunPlan plan = Plan();
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) names.push_back(PrunedName(plan.layout, path, folders));
    return names;
  }

  TempDir dir_;
  std::optional<BuildRecord> record_;
};

// Only a file the record vouches for, still exactly as written, and no file of this run or photo.
TEST_F(PlanPruningTest, TakesOnlyRecordedFilesStillAsWritten) {
  Written("image/gone.jpg");
  Written("sub/gone.htm", true);
  Written("image/grown.jpg");
  dir_.WriteFile("out/image/grown.jpg", "old image/grown.jpg and more");
  Written("image/retimed.jpg");
  testing::SetModifiedTime(Out("image/retimed.jpg"), 1'000'000'000);
  Written("image/replaced.jpg");
  ASSERT_TRUE(RemoveFile(Out("image/replaced.jpg")));
  dir_.WriteFile("out/image/replaced.jpg", "old image/replaced.jpg");  // same bytes, new file
  Written("image/now.jpg");                                            // made again by this run
  Written("image/photo.jpg");  // now one of the photos, under another name
  ASSERT_EQ(::unlink(Out("image/photo.jpg").c_str()), 0);
  ASSERT_EQ(::link(dir_.Path("src/photo.jpg").c_str(), Out("image/photo.jpg").c_str()), 0);
  record_->Put(Out("image/photo.jpg"),
               {"key", "src", *StampOf(Out("image/photo.jpg")), *StampOf(Out("image/photo.jpg"))});
  ASSERT_EQ(::symlink("gone.jpg", Out("image/link.jpg").c_str()), 0);  // the user's link
  record_->PutPage(Out("image/link.jpg"), *StampOf(Out("image/gone.jpg")));
  dir_.WriteFile("out/sub/mine.txt", "the user's");
  dir_.WriteFile("elsewhere.jpg", "outside");
  record_->Put(dir_.Path("elsewhere.jpg"), {"", "", {}, *StampOf(dir_.Path("elsewhere.jpg"))});
  record_->Put(Out("../elsewhere.jpg"), {"", "", {}, *StampOf(dir_.Path("elsewhere.jpg"))});

  const PrunePlan prune = PlanPruning(Plan());
  EXPECT_EQ(Names(prune.files, false),
            (std::vector<std::string>{"image/gone.jpg", "sub/gone.htm"}));
  EXPECT_TRUE(prune.folders.empty());  // image/ keeps this run's copy, sub/ the user's file
}

TEST_F(PlanPruningTest, NothingWithoutPruneOrForAnHtmlOnlyRun) {
  Written("image/gone.jpg");
  EXPECT_EQ(PlanPruning(Plan(false)).files.size(), 0u);
  EXPECT_EQ(PlanPruning(Plan(true, true)).files.size(), 0u);
  EXPECT_EQ(PlanPruning(Plan()).files.size(), 1u);
}

// A folder goes with its last file, deepest first; the output folder never does.
TEST_F(PlanPruningTest, FoldersGoWhenNothingElseIsLeftInThem) {
  Written("old/deeper/a.jpg");
  Written("old/b.htm", true);
  Written("kept/c.jpg");
  dir_.WriteFile("out/kept/mine.txt", "the user's");
  ASSERT_TRUE(RemoveFile(Out("index.htm")));
  ASSERT_TRUE(RemoveFile(Out("image/now.jpg")));
  Written("top.htm", true);

  const PrunePlan prune = PlanPruning(Plan());
  EXPECT_EQ(Names(prune.folders, true), (std::vector<std::string>{"old/deeper/", "old/"}));

  RecordingLog log;
  std::vector<std::string> removed;
  Prune(prune, Plan().layout, log, [&](const std::string& path) { removed.push_back(path); });
  EXPECT_EQ(log.lines, (std::vector<std::string>{"削除: kept/c.jpg", "削除: old/b.htm",
                                                 "削除: old/deeper/a.jpg", "削除: top.htm",
                                                 "削除: old/deeper/", "削除: old/"}));
  EXPECT_EQ(removed, prune.files);
  EXPECT_TRUE(IsDirectory(Out("kept")));
  EXPECT_FALSE(EntryExists(Out("old")));
  EXPECT_TRUE(IsDirectory(Out("")));
}

}  // namespace
}  // namespace vellumix
