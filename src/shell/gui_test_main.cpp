// SPDX-License-Identifier: GPL-2.0-or-later
// The GUI tests' entry point: a QApplication on the offscreen platform, set up as the program
// sets itself up, with error boxes recorded instead of shown (a modal box would wait for ever).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "shell/dialogs.h"
#include "shell/shell_setup.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleMock(&argc, argv);
  QApplication app(argc, argv);
  // The tests close windows themselves and look at them afterwards.
  QApplication::setQuitOnLastWindowClosed(false);
  vellumix::SetUpApplication();
  vellumix::dialog_hooks::RecordErrorBoxes(true);
  return RUN_ALL_TESTS();
}
