// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <deque>
#include <exception>
#include <utility>

#include "shell/project_file_name.h"
#include "shell/qt_text.h"

namespace vellumix {

namespace {

// These hooks stand in for real dialogs. Each queue's answers are used front first, one per call.
// record_errors sends messages into `errors` instead of message boxes. folder_requests records
// every SelectFolder call, whether a queued answer or a real dialog serves it.
struct Hooks {
  std::deque<std::optional<std::string>> folder_answers;
  std::deque<std::optional<std::string>> project_answers;
  std::deque<std::function<void(QDialog&)>> dialog_answers;
  bool record_errors = false;
  std::vector<QString> errors;
  std::vector<dialog_hooks::FolderRequest> folder_requests;
};

// This is a function-local static, built on first use and shared by every caller in the process.
Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

// Where the project dialog opens next: "" until a project has been chosen, meaning the current
// folder at that time.
QString& LastProjectFolder() {
  static QString folder;
  return folder;
}

}  // namespace

// While recording, no message box is shown, so nothing waits for a user.
void ShowErrorBox(QWidget* owner, const QString& message) {
  Hooks& hooks = TheHooks();
  if (hooks.record_errors) {
    hooks.errors.push_back(message);
    return;
  }
  QMessageBox::critical(owner, QApplication::applicationName(), message);
}

// It returns false once the error has been shown. An exception not derived from std::exception
// still gets a box, with a fixed message.
bool ShowFailures(QWidget* owner, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(owner, ToQString(e.what()));
  } catch (...) {
    ShowErrorBox(owner, TrQ("不明なエラーが発生しました"));
  }
  return false;
}

// The dialog is created with `owner` as its parent, and the caller deletes it, as
// SelectProjectFile does.
QFileDialog* MakeProjectFileDialog(QWidget* owner) {
  auto* dialog = new QFileDialog(owner, TrQ("プロジェクトの選択"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(TrQ("プロジェクトファイル (*.prj)"));
  // Project files made on other systems are often called NAME.PRJ. Qt's own dialog matches the
  // filter without regard to case; a desktop's native one may not.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Clearing QDir::CaseSensitive from the filter flags is what makes *.prj match NAME.PRJ in Qt's
  // dialog.
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  const QString& last = LastProjectFolder();
  // An empty remembered folder means the current folder at the time of this call, not at start-up.
  dialog->setDirectory(last.isEmpty() ? QDir::currentPath() : last);
  return dialog;
}

// Cancelling, or a queued nullopt, returns nullopt and leaves the remembered folder as it was. A
// chosen name first gets the project extension, and then its absolute folder is remembered for the
// next dialog.
std::optional<std::string> SelectProjectFile(QWidget* owner) {
  Hooks& hooks = TheHooks();
  std::optional<std::string> typed;
  if (!hooks.project_answers.empty()) {
    typed = std::move(hooks.project_answers.front());
    hooks.project_answers.pop_front();
  } else {
    QFileDialog* dialog = MakeProjectFileDialog(owner);
    // Acceptance alone is not enough; an empty selection would have no first element.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      typed = FromQString(dialog->selectedFiles().constFirst());
    }
    delete dialog;
  }
  if (!typed) return std::nullopt;
  std::string path = WithProjectExtension(*typed);
  LastProjectFolder() = QFileInfo(ToQString(path)).absolutePath();
  return path;
}

// The request is recorded before any answer, with the path as it was on entry. `path` changes only
// when a folder was chosen. An empty start QString leaves the starting folder to Qt.
bool SelectFolder(QWidget* owner, std::string& path, const std::string& title) {
  Hooks& hooks = TheHooks();
  hooks.folder_requests.push_back({path, title});
  std::optional<std::string> chosen;
  if (!hooks.folder_answers.empty()) {
    chosen = std::move(hooks.folder_answers.front());
    hooks.folder_answers.pop_front();
  } else {
    const QString start = path.empty() ? QString() : QFileInfo(ToQString(path)).absoluteFilePath();
    const QString folder = QFileDialog::getExistingDirectory(owner, ToQString(title), start);
    if (!folder.isEmpty()) chosen = FromQString(folder);
  }
  if (!chosen) return false;
  path = std::move(*chosen);
  return true;
}

// With a queued answer, the result is set to Rejected first, so an answer that does nothing counts
// as a rejection. The dialog is shown so the answer can work its widgets. If the answer leaves it
// open, it is rejected afterwards so that it does not linger.
bool ExecDialog(QDialog& dialog) {
  Hooks& hooks = TheHooks();
  if (hooks.dialog_answers.empty()) return dialog.exec() == QDialog::Accepted;
  const std::function<void(QDialog&)> answer = std::move(hooks.dialog_answers.front());
  hooks.dialog_answers.pop_front();
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  answer(dialog);
  const bool accepted = dialog.result() == QDialog::Accepted;
  if (dialog.isVisible()) dialog.reject();
  return accepted;
}

namespace dialog_hooks {

void SetNextFolderAnswer(std::optional<std::string> folder) {
  TheHooks().folder_answers.push_back(std::move(folder));
}

void SetNextProjectFileAnswer(std::optional<std::string> path) {
  TheHooks().project_answers.push_back(std::move(path));
}

void SetNextDialogAnswer(std::function<void(QDialog&)> answer) {
  TheHooks().dialog_answers.push_back(std::move(answer));
}

void RecordErrorBoxes(bool on) { TheHooks().record_errors = on; }

// std::exchange hands back what was collected and leaves the list empty for the next test.
std::vector<QString> TakeErrorBoxes() { return std::exchange(TheHooks().errors, {}); }

std::vector<FolderRequest> TakeFolderRequests() {
  return std::exchange(TheHooks().folder_requests, {});
}

// All queues, records and the remembered project folder are cleared, but whether error boxes are
// recorded stays as it was.
void Reset() {
  const bool record = TheHooks().record_errors;
  TheHooks() = Hooks();
  TheHooks().record_errors = record;
  LastProjectFolder().clear();
}

}  // namespace dialog_hooks

}  // namespace vellumix
