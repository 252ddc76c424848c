// SPDX-License-Identifier: GPL-2.0-or-later
// The window's handlers, named after the control and event that call them. Each hands its work
// to the builder or to one of the shell's small units; none lets an exception out (the callers
// in vellumix_form.cpp show failures in the error box).
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <optional>
#include <utility>

#include "builder/build_run.h"
#include "builder/new_album.h"
#include "builder/project_check.h"
#include "builder/project_settings.h"
#include "platform/byte_string.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/translation.h"
#include "shell/app_settings.h"
#include "shell/command_line.h"
#include "shell/dialogs.h"
#include "shell/edit_target.h"
#include "shell/editor_command.h"
#include "shell/menu_enabling.h"
#include "shell/new_album_dialog.h"
#include "shell/project_refusal.h"
#include "shell/qt_text.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/vellumix_form.h"

namespace vellumix {

void TVellumixForm::FormCreate() {
  app_ini_ = std::make_unique<IniFile>(environment_.settings_path);
  ReadOptions(*app_ini_, environment_.default_editor, state_);
  state_.ProjectPath.clear();
  state_.AutoRun = false;

  const CommandLine command_line = ParseCommandLine(environment_.args);
  state_.ProjectPath = command_line.project_path;
  state_.AutoRun = command_line.auto_run;
  if (command_line.html_only) state_.HtmlOnly = true;

  if (state_.ProjectPath.empty() && state_.OpenLastPrj) {
    state_.ProjectPath = ReadLastProject(*app_ini_);
  }
  if (state_.ProjectPath.empty()) state_.ProjectPath = environment_.default_project;
  state_.ProjectIni.reset();
  OpenProjectNow();
}

void TVellumixForm::FormShow() {
  const WindowPlacement placement =
      ReadPlacement(*app_ini_, environment_.screen_width, environment_.screen_height);
  const WindowBounds& b = placement.bounds;
  setGeometry(b.left, b.top, b.width, b.height);
  if (placement.state == WindowShowState::kMinimized) {
    setWindowState(windowState() | Qt::WindowMinimized);
  } else if (placement.state == WindowShowState::kMaximized) {
    setWindowState(windowState() | Qt::WindowMaximized);
  }

  // A project that cannot be read would show as an empty one, and a missing one named for an
  // unattended build would abort for want of photos, hiding a mistyped name: the user is told,
  // and nothing is built.
  const bool auto_run = std::exchange(state_.AutoRun, false);
  if (std::optional<std::string> refusal = ProjectRefusal(state_.ProjectPath, auto_run)) {
    // From the event loop, so that the box stands over the window on the screen.
    QTimer::singleShot(0, this,
                       [this, message = ToQString(*refusal)] { ShowErrorBox(this, message); });
    return;
  }
  if (auto_run && state_.ExecBtnEnabled) {
    close_after_run_ = true;
    // Started from the event loop, so that the window is on the screen while it runs.
    QTimer::singleShot(0, this, [this] { RunBuildNow(); });
  }
}

void TVellumixForm::FormClose() {
  WindowShowState show_state = WindowShowState::kNormal;
  if (isMinimized()) {
    show_state = WindowShowState::kMinimized;
  } else if (isMaximized()) {
    show_state = WindowShowState::kMaximized;
  }
  std::optional<WindowBounds> bounds;
  if (const QRect normal = normalGeometry(); normal.isValid()) {
    bounds = WindowBounds{normal.x(), normal.y(), normal.width(), normal.height()};
  }
  WriteSettings(*app_ini_, show_state, bounds, state_);
}

void TVellumixForm::FormDestroy() {
  state_.ProjectIni.reset();
  app_ini_.reset();
}

void TVellumixForm::OpenProjectNow() {
  StopPreview();  // it watches and serves the project that was open
  OpenProject(state_, *this);
  ShowProjectState();
  ShowStatus("");
}

void TVellumixForm::OpenChosenProject(const std::string& path) {
  // Opening it would show it as an empty project, and choosing a folder would then write into
  // it: the project open now stays open instead.
  if (const std::optional<std::string> refusal = ProjectRefusal(path)) throw Failure(*refusal);
  state_.ProjectPath = path;
  OpenProjectNow();
}

void TVellumixForm::PrepareProjectWrite() {
  // Section InOut appended to a map projection's .prj would spoil another program's file.
  if (const std::optional<std::string> refusal = ForeignFileRefusal(state_.ProjectPath)) {
    throw Failure(*refusal);
  }
  MakeProjectFolder();
}

void TVellumixForm::MakeProjectFolder() {
  if (FolderPart(state_.ProjectPath) == FolderPart(environment_.settings_path)) {
    MakeSettingsFolder(environment_.settings_path);
  }
}

void TVellumixForm::RunBuildNow(bool for_preview) {
  if (!Idle()) return;  // one build at a time, whatever asks for it
  RunRequest request = StartRun(state_, *this);
  if (for_preview) {
    request.OpenResult = false;
    request.CompleteSound.clear();
  }
  ShowProjectState();  // the project was opened again: its caption and folders as they are now
  ShowStatus("");
  browser_failed_ = false;
  PreviewRun preview;
  if (for_preview && preview_) {
    preview = preview_->schedule.Started(request.switches.HtmlOnly);
    // The pages a browser shows are written first and reloaded at once.
    if (request.switches.HtmlOnly) {
      preview.shown_pages = preview_->server->ShownPages();
      preview.shown_pages_ready = [server = preview_->server, pages = preview.shown_pages] {
        server->AnnounceShownPages(pages);
      };
    }
  }
  run_worker_.Start(
      request, ActiveCodePage(), [this](const RunOutcome& outcome) { RunFinished(outcome); },
      std::move(preview));
}

void TVellumixForm::RunFinished(const RunOutcome& outcome) {
  const std::optional<RunResult>& result = outcome.result;
  const std::optional<std::string>& failure = outcome.failure;
  FinishRun(state_, result, *this);
  controls_.ProgressBar->hide();
  ShowProjectState();
  if (preview_) PreviewBuildFinished(outcome);
  if (result) {
    RunSummary summary;
    summary.end = result->end;
    if (state_.ProjectIni) summary.index_page = AlbumIndexPage(*state_.ProjectIni);
    summary.browser_failed = browser_failed_;
    summary.next_step = outcome.next_step;
    if (outcome.findings) summary.findings = outcome.findings->size();
    ShowStatus(StatusAfterRun(summary));
  }
  // A failure that is not an abort leaves the log without a closing line; the box says why.
  if (failure) ShowErrorBox(this, ToQString(*failure));
  if (close_after_stop_) {
    close_after_stop_ = false;
    close();
    return;
  }
  if (close_after_run_) {
    close_after_run_ = false;
    // Only a finished run ends the program: after an abort or a failure the log or the error
    // box tells the user why, and the window stays.
    if (!failure && state_.LastError.empty()) close();
  }
}

void TVellumixForm::ExecBtnClick() { RunBuildNow(); }

void TVellumixForm::MenuBtnClick() {
  const QPoint at(controls_.MenuBtn->x() + 16, 16);
  menu_.PopupMenu1->popup(controls_.ToolPanel->mapToGlobal(at));
}

void TVellumixForm::PopupMenu1Popup() {
  const MenuEnabling enabling = ComputeMenuEnabling(state_);
  for (size_t i = 0; i < menu_.EditItems.size(); ++i) {
    menu_.EditItems[i]->setEnabled(enabling.edit_items[i]);
  }
  menu_.MakeHtmlItem->setEnabled(enabling.make_html);
  menu_.OpenAlbumItem->setEnabled(enabling.open_album);
  menu_.CheckTemplateItem->setEnabled(enabling.check);
  menu_.PreviewItem->setEnabled(preview_ != nullptr || enabling.preview);
}

void TVellumixForm::RefDirBtnClick(QObject* sender) {
  // Clicks that arrive while a build runs would change the folders under it.
  if (!Idle()) return;
  const int tag = sender->property("tag").toInt();
  std::string* field = nullptr;
  const char* key = nullptr;
  const char* title = nullptr;
  QLineEdit* edit = nullptr;
  if (tag == 0) {
    field = &state_.ImgSrcDir;
    key = "ImgSrcDir";
    title = Tr("元画像の場所を選択");
    edit = controls_.ImgSrcEdit;
  } else if (tag == 1) {
    field = &state_.OutputDir;
    key = "OutputDir";
    title = Tr("出力先を指定");
    edit = controls_.OutputEdit;
  }
  if (field != nullptr) {
    std::string chosen = *field;
    if (SelectFolder(this, chosen, Native(title))) {
      // The output folder keeps its case, as opening the project reads it: on this file system
      // an upper-cased path would name another folder.
      if (!chosen.empty()) {
        chosen = NormaliseFolder(chosen);
        if (!state_.ProjectIni) return;
        PrepareProjectWrite();
        // Written before the field changes, so that a failed write leaves the window showing
        // what the project file holds.
        state_.ProjectIni->WriteString("InOut", key, chosen);
      }
      *field = chosen;
      edit->setText(ToQString(*field));
      edit->setCursorPosition(0);
      // A folder without photos is the usual slip here, and shows at once.
      if (tag == 0 && !chosen.empty()) ShowStatus(PhotoCount(CountPhotos(chosen)));
    }
  }
  state_.ExecBtnEnabled = !state_.ImgSrcDir.empty() && !state_.OutputDir.empty();
  ButtonsChanged(state_.ExecBtnEnabled, state_.MenuBtnEnabled);
}

void TVellumixForm::NewAlbumItemClick() {
  // The menu is locked during a build; the project must not change under one either way.
  if (!Idle()) return;
  NewAlbumDialog dialog(environment_.theme_folders, environment_.language, this);
  if (!ExecDialog(dialog) || !dialog.Created()) return;
  // Opened as a chosen project is, so that the start button builds the new album.
  state_.ProjectPath = dialog.Created()->project;
  OpenProjectNow();
}

void TVellumixForm::SelPrjItemClick() {
  const std::optional<std::string> path = SelectProjectFile(this);
  if (!path) return;
  OpenChosenProject(*path);
}

void TVellumixForm::EditItemClick(QObject* sender) {
  const int tag = sender->property("tag").toInt();
  const std::optional<EditorCommand> command = EditorCommandFor(state_, tag);
  if (!command) return;
  // An editor handed a file that is not there opens an empty buffer, or refuses: the file is
  // made first, from what a new album would start with.
  if (tag == 0) MakeProjectFolder();
  CreateMissingEditTarget(tag, command->argument, environment_.theme_folders,
                          environment_.language);
  editor_launcher_.Start(*command);
}

void TVellumixForm::MakeHtmlItemClick() {
  state_.HtmlOnly = true;
  RunBuildNow();
}

void TVellumixForm::OpenAlbumItemClick() {
  if (!state_.ProjectIni) return;
  const std::string index_page = AlbumIndexPage(*state_.ProjectIni);
  if (index_page.empty()) return;
  if (!OpenInBrowser(index_page)) throw Failure(BrowserFailure(index_page));
}

void TVellumixForm::CheckTemplateItemClick() {
  if (!Idle() || state_.ProjectPath.empty()) return;
  // Locked as during a build: the checker reads the project and its photos on a thread of its
  // own, and the project must not change under it.
  ButtonsChanged(false, false);
  AddLine("");
  AddLine(Native(Tr("テンプレートの検査")));
  run_worker_.StartCheck(state_.ProjectPath, ActiveCodePage(),
                         [this](const RunOutcome& outcome) { CheckFinished(outcome); });
}

void TVellumixForm::CheckFinished(const RunOutcome& outcome) {
  ButtonsChanged(state_.ExecBtnEnabled, state_.MenuBtnEnabled);
  if (outcome.findings) {
    for (const CheckFinding& finding : *outcome.findings) AddLine(FindingLine(finding));
    const std::string summary = FindingsSummary(outcome.findings->size());
    AddLine(summary);
    ShowStatus(summary);
  }
  if (outcome.failure) ShowErrorBox(this, ToQString(*outcome.failure));
  if (close_after_stop_) {
    close_after_stop_ = false;
    close();
  }
}

void TVellumixForm::GoWebpageItemClick() {
  if (environment_.guide_page.empty()) throw Failure(Native(Tr("ユーザーガイドが見つかりません")));
  if (!OpenInBrowser(environment_.guide_page)) {
    throw Failure(BrowserFailure(environment_.guide_page));
  }
}

}  // namespace vellumix
