// SPDX-License-Identifier: GPL-2.0-or-later
// The window's construction, its Qt events and the log it offers a build run. The handlers the
// events lead to are in form_handlers.cpp.
#include "shell/vellumix_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <utility>

#include "shell/completion_sound.h"
#include "shell/dialogs.h"
#include "shell/log_pane.h"
#include "shell/project_drop.h"
#include "shell/qt_text.h"

namespace vellumix {

TVellumixForm::TVellumixForm(ShellEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      environment_(std::move(environment)),
      editor_launcher_(
          [this](const std::string& message) { ShowErrorBox(this, ToQString(message)); }) {
  controls_ = BuildFormControls(*this);
  menu_ = BuildPopupMenu(*this);
  setAcceptDrops(true);
  ConnectHandlers();
  ShowFailures(this, [this] { FormCreate(); });
}

TVellumixForm::~TVellumixForm() { FormDestroy(); }

void TVellumixForm::ConnectHandlers() {
  const auto guarded = [this](auto handler) {
    return [this, handler] { ShowFailures(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(controls_.ExecBtn, &QPushButton::clicked, this, guarded(&TVellumixForm::ExecBtnClick));
  connect(controls_.MenuBtn, &QToolButton::clicked, this, guarded(&TVellumixForm::MenuBtnClick));
  for (QToolButton* button : {controls_.RefImgSrcBtn, controls_.RefOutputBtn}) {
    connect(button, &QToolButton::clicked, this,
            [this, button] { ShowFailures(this, [this, button] { RefDirBtnClick(button); }); });
  }
  connect(menu_.PopupMenu1, &QMenu::aboutToShow, this, guarded(&TVellumixForm::PopupMenu1Popup));
  connect(menu_.NewAlbumItem, &QAction::triggered, this,
          guarded(&TVellumixForm::NewAlbumItemClick));
  connect(menu_.SelPrjItem, &QAction::triggered, this, guarded(&TVellumixForm::SelPrjItemClick));
  for (QAction* item : menu_.EditItems) {
    connect(item, &QAction::triggered, this,
            [this, item] { ShowFailures(this, [this, item] { EditItemClick(item); }); });
  }
  connect(menu_.MakeHtmlItem, &QAction::triggered, this,
          guarded(&TVellumixForm::MakeHtmlItemClick));
  connect(menu_.OpenAlbumItem, &QAction::triggered, this,
          guarded(&TVellumixForm::OpenAlbumItemClick));
  connect(menu_.CheckTemplateItem, &QAction::triggered, this,
          guarded(&TVellumixForm::CheckTemplateItemClick));
  connect(menu_.GoWebpageItem, &QAction::triggered, this,
          guarded(&TVellumixForm::GoWebpageItemClick));
  connect(menu_.PreviewItem, &QAction::triggered, this, guarded(&TVellumixForm::PreviewItemClick));
  connect(&preview_timer_, &QTimer::timeout, this, guarded(&TVellumixForm::PreviewTick));
}

void TVellumixForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  ShowFailures(this, [this] { FormShow(); });
}

void TVellumixForm::closeEvent(QCloseEvent* event) {
  if (run_worker_.Running()) {
    // Closing during a build stops it at the next image, as an abort; the window closes as
    // usual once the run has ended, so no file is left half-written.
    close_after_stop_ = true;
    run_worker_.RequestStop();
    event->ignore();
    return;
  }
  StopPreview();
  // A settings file that cannot be written is reported, and the window closes all the same:
  // keeping it open would leave the user no way to quit.
  ShowFailures(this, [this] { FormClose(); });
  QMainWindow::closeEvent(event);
}

void TVellumixForm::keyPressEvent(QKeyEvent* event) {
  // A main window has no default button of its own: Enter and Return press the start button
  // here, from wherever the focus is, and do nothing while it is disabled.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (controls_.ExecBtn->isEnabled()) controls_.ExecBtn->click();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TVellumixForm::dragEnterEvent(QDragEnterEvent* event) {
  if (Idle() && DroppedProjectFile(*event->mimeData())) event->acceptProposedAction();
}

void TVellumixForm::dropEvent(QDropEvent* event) {
  // The buttons are locked during a run; a drop must not change the project under it either.
  if (!Idle()) return;
  const std::optional<std::string> path = DroppedProjectFile(*event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  ShowFailures(this, [this, &path] { OpenChosenProject(*path); });
}

void TVellumixForm::Clear() { controls_.LogMemo->Clear(); }

void TVellumixForm::AddLine(std::string_view line) { controls_.LogMemo->AddLine(ToQString(line)); }

void TVellumixForm::AppendToLastLine(std::string_view text) {
  controls_.LogMemo->AppendToLastLine(ToQString(text));
}

void TVellumixForm::Beep() { QApplication::beep(); }

void TVellumixForm::OpenIndexPage(const std::string& path) {
  // Told in the status line when the run has ended: an error box would stop an album that is
  // otherwise finished.
  if (!OpenInBrowser(path)) browser_failed_ = true;
}

bool TVellumixForm::OpenUrlInBrowser(const std::string& url) {
  if (environment_.open_in_browser) return environment_.open_in_browser(url);
  return QDesktopServices::openUrl(QUrl(ToQString(url)));
}

bool TVellumixForm::OpenInBrowser(const std::string& path) {
  if (environment_.open_in_browser) return environment_.open_in_browser(path);
  // A file URL needs an absolute path; the output folder may be relative to the current one.
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFileInfo(ToQString(path)).absoluteFilePath()));
}

void TVellumixForm::ShowStatus(const std::string& text) {
  if (text.empty()) {
    statusBar()->clearMessage();
  } else {
    statusBar()->showMessage(ToQString(text));
  }
}

void TVellumixForm::PlaySound(const std::string& path) { PlayCompletionSound(path); }

void TVellumixForm::ButtonsChanged(bool exec_enabled, bool menu_enabled) {
  controls_.ExecBtn->setEnabled(exec_enabled);
  controls_.MenuBtn->setEnabled(menu_enabled);
}

void TVellumixForm::Progress(size_t done, size_t total) {
  QProgressBar* bar = controls_.ProgressBar;
  bar->setRange(0, static_cast<int>(total));
  bar->setValue(static_cast<int>(done));
  bar->show();
}

void TVellumixForm::ShowProjectState() {
  QString caption = ToQString(state_.Caption);
  // "[*]" in a window title is Qt's placeholder for a modified mark; doubled it shows as itself.
  caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(caption);
  controls_.ImgSrcEdit->setText(ToQString(state_.ImgSrcDir));
  controls_.ImgSrcEdit->setCursorPosition(0);
  controls_.OutputEdit->setText(ToQString(state_.OutputDir));
  controls_.OutputEdit->setCursorPosition(0);
  ButtonsChanged(state_.ExecBtnEnabled, state_.MenuBtnEnabled);
}

}  // namespace vellumix
