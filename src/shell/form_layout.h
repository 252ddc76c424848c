// SPDX-License-Identifier: GPL-2.0-or-later
// The controls of the main window, made and placed as the window is designed. Each control's
// objectName is its design name, so that tests and style sheets can find it; positions are
// design coordinates in a client area of 413 x 220 pixels, kept by anchors when it is resized.
#pragma once

class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace vellumix {

class LogPane;

// Widgets owned by the window through Qt's parent chain.
struct FormControls {
  QWidget* ToolPanel = nullptr;
  QWidget* LogPanel = nullptr;
  LogPane* LogMemo = nullptr;
  QToolButton* MenuBtn = nullptr;
  QLabel* Label1 = nullptr;
  QToolButton* RefImgSrcBtn = nullptr;  // tag 0
  QLabel* Label2 = nullptr;
  QToolButton* RefOutputBtn = nullptr;  // tag 1
  QLineEdit* ImgSrcEdit = nullptr;
  QLineEdit* OutputEdit = nullptr;
  QPushButton* ExecBtn = nullptr;
  QProgressBar* ProgressBar = nullptr;  // in the status line; hidden while no run
  // Under the log, above the status line: the live preview's address while it runs.
  QWidget* PreviewBar = nullptr;
  QLabel* PreviewLine = nullptr;
};

// Makes the window's controls, its central widget and status line, and sets the window font,
// title ("Vellumix"), icon and minimum size (320 x 240). The status line lies outside the
// designed client area, so it moves no control.
FormControls BuildFormControls(QMainWindow& window);

}  // namespace vellumix
