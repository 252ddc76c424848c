// SPDX-License-Identifier: GPL-2.0-or-later
// EditorLauncher starts the user's editor on a file and watches its first moments: an editor
// that cannot be started (not found, not executable) is reported at once, and one that ends
// with a failure right after its start (a launcher with no application for the file, an editor
// refusing its argument) is reported when it ends. An editor still running after that is left
// to the user: the program neither waits for it nor ends it, even when the program itself ends.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "shell/editor_command.h"

namespace vellumix {

class EditorLauncher : public QObject {
  Q_OBJECT

 public:
  // An editor that ends with a failure within this long of its start is reported.
  static constexpr std::chrono::milliseconds kEarlyEnd{3000};

  // `report` receives the message about an editor that failed soon after its start, on the
  // thread of the launcher, in the code page.
  explicit EditorLauncher(std::function<void(const std::string& message)> report,
                          QObject* parent = nullptr);
  ~EditorLauncher() override;
  EditorLauncher(const EditorLauncher&) = delete;
  EditorLauncher& operator=(const EditorLauncher&) = delete;

  // Starts `command` in a session of its own (a terminal that closes does not end it), looking
  // the program up on the PATH when its name has no "/". Throws
  // Failure("エディタを起動できません: <program>: <reason>") when it cannot be started.
  void Start(const EditorCommand& command, CodePage cp = ActiveCodePage());

 private:
  struct Child {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
    std::string command;  // the program and its argument, for the report
  };
  // Collects the editors that have ended: reports those that failed early, and lets the system
  // forget the others.
  void Poll();

  std::function<void(const std::string&)> report_;
  CodePage cp_ = ActiveCodePage();
  std::vector<Child> children_;
  QTimer timer_;
};

}  // namespace vellumix
