// SPDX-License-Identifier: GPL-2.0-or-later
// The program's modal dialogs: the error box, the project file dialog, the folder dialog and the
// program's own dialogs.
// Each is shown from here only, so that a test can answer it in advance instead of a person
// (see the hooks at the end).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QFileDialog;
class QWidget;

namespace vellumix {

// Shows `message` in the application's error box, owned by `owner` (may be null).
void ShowErrorBox(QWidget* owner, const QString& message);

// Runs `body`; an exception escaping it is shown in the error box instead (its what() is bytes
// in the active code page). Returns false when that happened. For Qt slots, which nothing may
// leave by an exception.
bool ShowFailures(QWidget* owner, const std::function<void()>& body);

// The project file dialog, set up for one use: title "プロジェクトの選択", one filter
// "プロジェクトファイル (*.prj)" that lists project files whatever the case of their extension,
// a file that need not exist yet. The caller owns it.
QFileDialog* MakeProjectFileDialog(QWidget* owner);

// Asks for a project file. The dialog opens in the current folder the first time and in the
// folder of the last confirmed choice after that. Returns the chosen path with the project
// extension supplied when the name has none (see WithProjectExtension), or nullopt when the
// dialog was cancelled.
std::optional<std::string> SelectProjectFile(QWidget* owner);

// The folder dialog, titled `title`, opening at `path` (bytes; a folder that does not exist opens
// the dialog at its default place). Returns true with the chosen folder in `path` (no trailing
// "/" except for the root), or false with `path` unchanged when it was cancelled.
bool SelectFolder(QWidget* owner, std::string& path, const std::string& title);

// Shows `dialog`, one of the program's own, modally. Returns true when it was accepted.
bool ExecDialog(QDialog& dialog);

// Test hooks. Queued answers are used in order, each instead of showing one dialog of its kind.
namespace dialog_hooks {

struct FolderRequest {
  std::string initial;  // the path SelectFolder was called with
  std::string title;
};

// The next SelectFolder returns `folder` (nullopt: cancelled) without showing a dialog.
void SetNextFolderAnswer(std::optional<std::string> folder);
// The next SelectProjectFile takes `path` as the name typed in the dialog (nullopt: cancelled).
void SetNextProjectFileAnswer(std::optional<std::string> path);
// The next ExecDialog shows its dialog without waiting for a person and hands it to `answer`,
// which may fill it in and press its buttons. The dialog counts as accepted when it was accepted
// by the time `answer` returns; it is closed then either way.
void SetNextDialogAnswer(std::function<void(QDialog&)> answer);
// While on, error boxes are recorded instead of shown.
void RecordErrorBoxes(bool on);
// The recorded error messages and folder requests since the last call, oldest first.
std::vector<QString> TakeErrorBoxes();
std::vector<FolderRequest> TakeFolderRequests();
// Drops queued answers and records.
void Reset();

}  // namespace dialog_hooks

}  // namespace vellumix
