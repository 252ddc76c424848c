// SPDX-License-Identifier: GPL-2.0-or-later
// TVellumixForm is the program's one window. It holds the program's state (the open project and
// the options), shows the build run's log and reports of a run, and turns the user's clicks into
// the handlers named after their controls, which hand the work to the builder.
//
// Lifecycle: the constructor runs FormCreate (settings read, command line scanned, project
// opened); the first show runs FormShow (placement restored, the unattended build of -S/-H
// started); closing runs FormClose (settings written); the destructor runs FormDestroy.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "builder/build_run.h"
#include "builder/run_log.h"
#include "platform/ini_file.h"
#include "shell/editor_launcher.h"
#include "shell/form_layout.h"
#include "shell/popup_menu.h"
#include "shell/preview_session.h"
#include "shell/run_worker.h"
#include "shell/shell_environment.h"
#include "shell/vellumix_state.h"

namespace vellumix {

class TVellumixForm : public QMainWindow, public RunLog {
  Q_OBJECT

 public:
  explicit TVellumixForm(ShellEnvironment environment, QWidget* parent = nullptr);
  ~TVellumixForm() override;

  // What the window holds, for reading.
  const VellumixState& State() const { return state_; }

  // RunLog: the log pane's lines, the buttons, the progress, the beep and the completion actions
  // of a run, all on the GUI thread but PlaySound, which the run's own thread calls and waits
  // for.
  void Clear() override;
  void AddLine(std::string_view line) override;
  void AppendToLastLine(std::string_view text) override;
  void Beep() override;
  void OpenIndexPage(const std::string& path) override;
  void PlaySound(const std::string& path) override;
  void ButtonsChanged(bool exec_enabled, bool menu_enabled) override;
  void Progress(size_t done, size_t total) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The window's events.
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();

  // The controls' handlers; `sender` carries the tag that tells shared handlers apart.
  void ExecBtnClick();
  void MenuBtnClick();
  void RefDirBtnClick(QObject* sender);
  void PopupMenu1Popup();
  void NewAlbumItemClick();
  void SelPrjItemClick();
  void EditItemClick(QObject* sender);
  void MakeHtmlItemClick();
  void OpenAlbumItemClick();
  void CheckTemplateItemClick();
  void GoWebpageItemClick();
  void PreviewItemClick();

  // The live preview (preview_session.h). Stopped when the project changes or the window closes.
  void StartPreview();
  void StopPreview();
  // From the preview's timer: starts the build a change calls for once no build runs.
  void PreviewTick();
  // After each build while the preview runs: the pages reload, the watch follows the project.
  void PreviewBuildFinished(const RunOutcome& outcome);

  void ConnectHandlers();
  // Opens ProjectPath and shows what it holds.
  void OpenProjectNow();
  // Makes `path` the project, as a chosen or dropped file. Throws Failure, the open project
  // staying, when it cannot be a project (ProjectRefusal).
  void OpenChosenProject(const std::string& path);
  // Before the window writes the project file: refuses another program's file, and makes its
  // folder (MakeProjectFolder).
  void PrepareProjectWrite();
  // Makes the settings folder when the project is the default one there, which a first start
  // lacks; any other project's folder is the user's.
  void MakeProjectFolder();
  // Hands a local file to the desktop's browser; false when none could be started.
  bool OpenInBrowser(const std::string& path);
  // Hands an http address to the desktop's browser; false when none could be started.
  bool OpenUrlInBrowser(const std::string& url);
  void ShowStatus(const std::string& text);
  // The caption, the two folders and the start button as the state has them.
  void ShowProjectState();
  // The one place that starts a build. The work goes on on a thread of its own while the window
  // stays alive; RunFinished follows on the GUI thread on every way out.
  // A build of the preview's does no completion actions: the browser already shows the album.
  void RunBuildNow(bool for_preview = false);
  void RunFinished(const RunOutcome& outcome);
  void CheckFinished(const RunOutcome& outcome);
  // True while no build, nor the checker alone, is running.
  bool Idle() const { return !run_worker_.Running(); }

  ShellEnvironment environment_;
  VellumixState state_;
  std::unique_ptr<IniFile> app_ini_;  // AppIni: the application settings file
  FormControls controls_;
  PopupMenuItems menu_;
  bool shown_ = false;
  bool close_after_run_ = false;  // the unattended build closes the window when it finishes
  bool close_after_stop_ = false;  // the window was closed during a run: close when it ends
  bool browser_failed_ = false;    // the run's index page could not be handed to a browser
  EditorLauncher editor_launcher_;
  std::unique_ptr<PreviewSession> preview_;  // while the preview runs
  QTimer preview_timer_;
  RunWorker run_worker_{this, *this};  // last: its run must end before the rest goes
};

}  // namespace vellumix
