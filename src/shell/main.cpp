// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix: the desktop program. One window; its command line is [-S | -H] [PROJECT]. --help and
// --version print their text and end the program before any window.

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/ini_file.h"
#include "platform/memory_reuse.h"
#include "platform/translation.h"
#include "shell/app_settings.h"
#include "shell/command_line.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "shell/shell_environment.h"
#include "shell/shell_setup.h"
#include "shell/termination_signals.h"
#include "shell/vellumix_form.h"

namespace {

// Writes `text` to standard output: 0, or 1 with the reason on standard error.
int PrintToStandardOutput(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return 0;
  }
  std::fprintf(stderr, "standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists, which needs a display: these work without.
  const vellumix::InformationRequest request =
      vellumix::FindInformationRequest(std::vector<std::string>(argv + 1, argv + argc));
  if (request != vellumix::InformationRequest::kNone) {
    return PrintToStandardOutput(vellumix::InformationText(request));
  }
  vellumix::SetUpCodePage();  // adopts the user's locale and fixes the code page for the run
  // Every text of the window is made in the language chosen here, the setting's over the
  // locale's; before the application object, whose threads must not see the environment change.
  const std::string language = vellumix::SetUpTranslations(vellumix::ReadLanguage(
      vellumix::IniFile(vellumix::ProcessSettingsPath(argc > 0 ? argv[0] : nullptr))));
  vellumix::SetUpMemoryReuse();
  QApplication app(argc, argv);
  try {
    vellumix::SetUpApplication();
    vellumix::ShellEnvironment environment = vellumix::ShellEnvironment::FromProcess(argc, argv);
    environment.language = language == "ja" ? "ja" : "en";  // the themes come in these two
    vellumix::TVellumixForm form(std::move(environment));
    // The end of the session, or Ctrl+C in the terminal that started the program, closes the
    // window as the user would: a build stops after the photo in hand, the settings are saved,
    // and the program ends when the window has closed.
    const vellumix::TerminationSignals termination([&form] {
      // A box waiting for an answer would keep the program alive past the end of the session.
      if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) modal->close();
      form.close();
    });
    form.show();
    QApplication::exec();
  } catch (const std::exception& e) {
    vellumix::ShowErrorBox(nullptr, vellumix::ToQString(e.what()));
  } catch (...) {
    vellumix::ShowErrorBox(nullptr, vellumix::TrQ("不明なエラーが発生しました"));
  }
  return 0;
}
