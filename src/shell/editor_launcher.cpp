// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/editor_launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

// Often enough that an editor failing at once is reported before the user wonders; once its
// first moments are over, an editor is only looked at now and then to be collected when it ends.
constexpr std::chrono::milliseconds kEarlyPoll{100};
constexpr std::chrono::milliseconds kLatePoll{5000};

// Spawn attributes that give the editor a clean start: a session of its own, and the default
// handling of every signal this program catches, with none blocked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
      sigaddset(&defaults, signal_number);
    }
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(
        &attr_,
        static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

std::string EndText(int wait_status, CodePage cp) {
  if (WIFSIGNALED(wait_status)) {
    return Native(Tr("シグナル "), cp) + std::to_string(WTERMSIG(wait_status));
  }
  return Native(Tr("終了コード "), cp) + std::to_string(WEXITSTATUS(wait_status));
}

}  // namespace

EditorLauncher::EditorLauncher(std::function<void(const std::string& message)> report,
                               QObject* parent)
    : QObject(parent), report_(std::move(report)) {
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

// The editors still running are the user's: they are neither waited for nor ended.
EditorLauncher::~EditorLauncher() = default;

void EditorLauncher::Start(const EditorCommand& command, CodePage cp) {
  cp_ = cp;
  std::string program = command.program;
  std::string argument = command.argument;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The editor speaks the user's language, not the one this program may have named for itself.
  std::vector<std::string> variables = ChildEnvironment();
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const SpawnAttributes attributes;
  pid_t pid = -1;
  // glibc reports a program that cannot be executed here, not as an exit of the child.
  const int error =
      posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv, envp.data());
  if (error != 0) {
    throw Failure(Native(Tr("エディタを起動できません: "), cp) + command.program + ": " +
                  std::strerror(error));
  }
  children_.push_back(
      {pid, std::chrono::steady_clock::now(), command.program + " " + command.argument});
  timer_.start(kEarlyPoll);
}

void EditorLauncher::Poll() {
  const auto now = std::chrono::steady_clock::now();
  bool early = false;
  // Reported once the list is settled: an error box runs an event loop of its own, in which
  // this timer fires again.
  std::vector<std::string> reports;
  for (auto it = children_.begin(); it != children_.end();) {
    int wait_status = 0;
    const pid_t done = waitpid(it->pid, &wait_status, WNOHANG);
    const bool in_first_moments = now - it->started < kEarlyEnd;
    if (done == 0) {
      early = early || in_first_moments;
      ++it;
      continue;
    }
    const bool failed =
        done == it->pid && !(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
    if (failed && in_first_moments) {
      reports.push_back(Native(Tr("エディタが異常終了しました: "), cp_) + it->command + " (" +
                        EndText(wait_status, cp_) + ")");
    }
    it = children_.erase(it);
  }
  if (children_.empty()) {
    timer_.stop();
  } else if (!early) {
    timer_.setInterval(kLatePoll);
  }
  for (const std::string& message : reports) report_(message);
}

}  // namespace vellumix
