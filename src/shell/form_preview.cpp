// SPDX-License-Identifier: GPL-2.0-or-later
// The window's live preview: its menu item, the line that shows the address, and the builds the
// watched changes call for. Each build is started as the start button starts one, so it shows in
// the log and locks the buttons as any build does, and never overlaps another.
#include <QAction>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/translation.h"
#include "shell/qt_text.h"
#include "shell/status_line.h"
#include "shell/vellumix_form.h"

namespace vellumix {

namespace {

// How often the window asks the watcher what changed: well under the quarter second that a burst
// of changes is given to settle, so a build starts soon after it.
constexpr int kPreviewPollMilliseconds = 50;

}  // namespace

void TVellumixForm::PreviewItemClick() {
  if (preview_) {
    StopPreview();
    return;
  }
  if (!Idle() || !state_.ExecBtnEnabled || state_.ProjectPath.empty()) return;
  StartPreview();
}

void TVellumixForm::StartPreview() {
  preview_ = std::make_unique<PreviewSession>(state_, ActiveCodePage());
  menu_.PreviewItem->setText(TrQ("プレビューを停止 (&V)"));
  controls_.PreviewLine->setText(
      ToQString(FormatMessage(Tr("プレビュー: %s"), {preview_->server->Url()})));
  controls_.PreviewBar->show();
  preview_timer_.start(kPreviewPollMilliseconds);
  RunBuildNow(/*for_preview=*/true);
}

void TVellumixForm::StopPreview() {
  if (!preview_) return;
  preview_timer_.stop();
  preview_.reset();  // the browsers' event streams end, the watch stops
  menu_.PreviewItem->setText(TrQ("プレビュー (&V)"));
  controls_.PreviewBar->hide();
  controls_.PreviewLine->clear();
}

void TVellumixForm::PreviewTick() {
  if (!preview_) return;
  if (std::optional<PendingChange> change = preview_->feed.Take()) {
    for (const std::string& notice : change->notices) AddLine(notice);
    preview_->schedule.Changed(change->rebuild);
  }
  if (!Idle()) return;
  const Rebuild due = preview_->schedule.TakeDue();
  if (due == Rebuild::kNone) return;
  state_.HtmlOnly = due == Rebuild::kPages;
  RunBuildNow(/*for_preview=*/true);
}

void TVellumixForm::PreviewBuildFinished(const RunOutcome& outcome) {
  preview_->schedule.Ended(outcome.result);
  // The build may have found other templates or folders in the project: the watch follows it.
  preview_->feed.Retarget(PreviewTargets(state_, ActiveCodePage()));
  preview_->server->SetRoot(state_.OutputDir);
  preview_->server->AnnounceBuild();
  if (preview_->browser_opened || !preview_->schedule.LastBuildFinished() || !state_.ProjectIni) {
    return;
  }
  preview_->browser_opened = true;
  const std::string url =
      PreviewPageUrl(preview_->server->Url(), AlbumIndexPage(*state_.ProjectIni), state_.OutputDir);
  if (!OpenUrlInBrowser(url)) ShowStatus(BrowserFailure(url));
}

}  // namespace vellumix
