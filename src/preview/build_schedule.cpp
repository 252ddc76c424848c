// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/build_schedule.h"

#include <algorithm>

namespace vellumix {

void PreviewSchedule::Changed(Rebuild rebuild) {
  if (rebuild == Rebuild::kNone) return;
  waiting_ = std::max(waiting_, rebuild);
  if (pages_building_) overtaken_->store(true);
}

Rebuild PreviewSchedule::TakeDue() {
  const Rebuild due =
      waiting_ == Rebuild::kPages && !last_build_finished_ ? Rebuild::kAlbum : waiting_;
  waiting_ = Rebuild::kNone;
  // The project or the photos changed: what the last build read of them stands no more.
  if (due == Rebuild::kAlbum) kept_plan_->Forget();
  return due;
}

PreviewRun PreviewSchedule::Started(bool pages_alone) {
  PreviewRun preview;
  preview.kept_plan = kept_plan_;
  pages_building_ = pages_alone;
  if (pages_alone) {
    overtaken_->store(false);
    preview.superseded = [overtaken = overtaken_] { return overtaken->load(); };
  }
  return preview;
}

void PreviewSchedule::Ended(const std::optional<RunResult>& result) {
  pages_building_ = false;
  // An overtaken build of the pages left the images of the build before it.
  if (result && result->end == RunEnd::kSuperseded) return;
  last_build_finished_ = result && result->end == RunEnd::kFinished;
}

}  // namespace vellumix
