// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/build_schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/open_project.h"
#include "builder/run_plan.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

std::optional<RunResult> Ended(RunEnd end) {
  RunResult result;
  result.end = end;
  return result;
}

// A template saved after a build that finished builds the pages alone; anything else, or any
// change after a build that did not finish, builds the album. Nothing is due twice.
TEST(PreviewSchedule, PagesAloneOnlyForTemplatesAfterAFinishedBuild) {
  const struct {
    const char* name;
    std::optional<RunResult> last;  // nullopt: the build failed
    std::vector<Rebuild> changes;
    Rebuild due;
  } cases[] = {
      {"template saved", Ended(RunEnd::kFinished), {Rebuild::kPages}, Rebuild::kPages},
      {"template, then photo",
       Ended(RunEnd::kFinished),
       {Rebuild::kPages, Rebuild::kAlbum},
       Rebuild::kAlbum},
      {"photo, then template",
       Ended(RunEnd::kFinished),
       {Rebuild::kAlbum, Rebuild::kPages},
       Rebuild::kAlbum},
      {"after an abort", Ended(RunEnd::kAborted), {Rebuild::kPages}, Rebuild::kAlbum},
      {"after a failure", std::nullopt, {Rebuild::kPages}, Rebuild::kAlbum},
      {"nothing changed", Ended(RunEnd::kFinished), {}, Rebuild::kNone},
  };
  for (const auto& c : cases) {
    PreviewSchedule schedule;
    schedule.Started(false);
    for (const Rebuild change : c.changes) schedule.Changed(change);  // while it runs
    schedule.Ended(c.last);
    EXPECT_EQ(c.due, schedule.TakeDue()) << c.name;
    EXPECT_EQ(Rebuild::kNone, schedule.TakeDue()) << c.name;
  }
}

// A change while the pages alone are built tells that build to stop; the album it was built over
// still counts as finished, so the next build is again of the pages alone, and it starts
// untold. A build of the album is never told.
TEST(PreviewSchedule, ChangeOvertakesABuildOfThePagesAloneOnly) {
  PreviewSchedule schedule;
  const PreviewRun album = schedule.Started(false);
  EXPECT_FALSE(album.superseded);
  schedule.Changed(Rebuild::kPages);
  schedule.Ended(Ended(RunEnd::kFinished));
  ASSERT_EQ(Rebuild::kPages, schedule.TakeDue());

  const PreviewRun pages = schedule.Started(true);
  ASSERT_TRUE(pages.superseded);
  EXPECT_FALSE(pages.superseded());
  schedule.Changed(Rebuild::kPages);
  EXPECT_TRUE(pages.superseded());
  schedule.Ended(Ended(RunEnd::kSuperseded));
  EXPECT_TRUE(schedule.LastBuildFinished());
  ASSERT_EQ(Rebuild::kPages, schedule.TakeDue());
  EXPECT_FALSE(schedule.Started(true).superseded());
}

// Every build shares the plan the last one kept; a build of the album forgets it first, since
// the project or the photos changed, and a build of the pages keeps it.
TEST(PreviewSchedule, KeptPlanIsForgottenBeforeABuildOfTheAlbum) {
  testing::TempDir dir;
  dir.WriteFile("src/a.jpg", testing::MakeTestJpeg(8, 8));
  dir.WriteFile("idx.htm", "index\n");
  dir.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir.Path("src") + "\nOutputDir=" +
                             dir.Path("out") + "\n[Template]\nIndexPage=idx.htm\n");
  testing::RecordingLog log;
  const RunRequest request = RequestFor(OpenProjectFile(dir.Path("p.prj"), log), {});

  PreviewSchedule schedule;
  RunOptions options;
  options.preview = schedule.Started(false);
  ASSERT_EQ(RunEnd::kFinished, ExecuteRun(request, log, options).end);
  const std::shared_ptr<KeptPlan> kept = options.preview.kept_plan;
  schedule.Ended(Ended(RunEnd::kFinished));
  ASSERT_NE(nullptr, kept->For(request));

  schedule.Changed(Rebuild::kPages);
  ASSERT_EQ(Rebuild::kPages, schedule.TakeDue());
  EXPECT_EQ(kept, schedule.Started(true).kept_plan);
  EXPECT_NE(nullptr, kept->For(request));
  schedule.Ended(Ended(RunEnd::kFinished));

  schedule.Changed(Rebuild::kAlbum);
  ASSERT_EQ(Rebuild::kAlbum, schedule.TakeDue());
  EXPECT_EQ(nullptr, kept->For(request));
}

}  // namespace
}  // namespace vellumix
