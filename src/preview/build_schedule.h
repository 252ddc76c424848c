// SPDX-License-Identifier: GPL-2.0-or-later
// The rules by which a live preview builds: after a template saved, the pages alone, over the
// images of a build that finished; after anything else, the album.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "builder/build_run.h"
#include "builder/run_plan.h"
#include "builder/run_request.h"
#include "preview/change_watcher.h"

namespace vellumix {

// Which build a live preview starts next, from the changes its watch reports and how its builds
// end; and what each build gets for the preview (PreviewRun): the plan the last one kept, and for
// a build of the pages alone, a way to be told that a change has overtaken it. The watch loop and
// the window each keep one.
class PreviewSchedule {
 public:
  // A change the watch reported, also while a build runs. A build of the pages alone under way
  // stops at its next photo for it.
  void Changed(Rebuild rebuild);
  // The build due now that no build runs, and no longer due: kPages for the pages alone (only
  // templates changed since a build that finished), kAlbum for the album, kNone for none. What the
  // kept plan says of the photos is forgotten before a build of the album.
  Rebuild TakeDue();
  // A preview build starts, of the pages alone or not: what its run gets.
  PreviewRun Started(bool pages_alone);
  // The preview build has ended: with `result`, or with a failure when it has none.
  void Ended(const std::optional<RunResult>& result);
  // Whether the last build that was not overtaken finished: only then are its images there for
  // a build of the pages alone, and the album there to be opened.
  bool LastBuildFinished() const { return last_build_finished_; }

 private:
  Rebuild waiting_ = Rebuild::kNone;  // what came since the last build started
  bool last_build_finished_ = false;  // until one has, every change makes a whole build
  bool pages_building_ = false;
  // Shared with the build of the pages under way, which may outlast the preview.
  std::shared_ptr<std::atomic<bool>> overtaken_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<KeptPlan> kept_plan_ = std::make_shared<KeptPlan>();
};

}  // namespace vellumix
