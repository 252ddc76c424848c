// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix: the desktop program. One window; its command line is [-S | -H] [PROJECT].

#include <QApplication>
#include <exception>

#include "platform/code_page.h"
#include "platform/memory_reuse.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "shell/shell_environment.h"
#include "shell/shell_setup.h"
#include "shell/vellumix_form.h"

int main(int argc, char** argv) {
  vellumix::SetUpCodePage();  // adopts the user's locale and fixes the code page for the run
  vellumix::SetUpMemoryReuse();
  QApplication app(argc, argv);
  try {
    vellumix::SetUpApplication();
    vellumix::TVellumixForm form(vellumix::ShellEnvironment::FromProcess(argc, argv));
    form.show();
    QApplication::exec();
  } catch (const std::exception& e) {
    vellumix::ShowErrorBox(nullptr, vellumix::ToQString(e.what()));
  } catch (...) {
    vellumix::ShowErrorBox(nullptr, QStringLiteral("不明なエラーが発生しました"));
  }
  return 0;
}
