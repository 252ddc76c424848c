// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/cli_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testing/files.h"
#include "testing/text_lines.h"

namespace vellumix::testing {

namespace {

// Every program these tests start keeps its build records in a cache folder of the test
// process's own, removed at its end, and never in the user's cache. A test that looks at the
// records sets XDG_CACHE_HOME for its runs itself.
class PrivateCacheFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string folder = std::filesystem::temp_directory_path() / "vellumix-cache-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

[[maybe_unused]] ::testing::Environment* const private_cache_folder =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheFolder);

// In the forked child: becomes `program` with `args` in `cwd`.
[[noreturn]] void ExecProgram(const std::string& program, const std::string& cwd,
                              const std::vector<std::string>& args, const Environment& env,
                              const RunLimits& limits) {
  if (chdir(cwd.c_str()) != 0) _exit(127);
  // The programs speak the language of the locale they get: a test expects Japanese, the
  // program's own, unless it names another, also on a machine whose user reads English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(name);
  setenv("LANG", "C.UTF-8", 1);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  if (limits.address_space_mib > 0) {
    const rlim_t bytes = static_cast<rlim_t>(limits.address_space_mib) << 20;
    const rlimit limit = {bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

int ExitStatus(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// Waits for `pid` until `deadline` has passed since the call, then kills it and fails the test.
// Polls, with pauses growing to a few milliseconds: a run that ends at once costs next to
// nothing, and one that ends later a few milliseconds at the most.
int WaitWithDeadline(pid_t pid, const std::string& program, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (auto pause = std::chrono::microseconds(100);;
       pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
    int wait_status = 0;
    const pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) return ExitStatus(wait_status);
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
      ADD_FAILURE() << program << " was still running after " << deadline.count()
                    << " s and was killed";
      return -1;
    }
    std::this_thread::sleep_for(pause);
  }
}

// Runs `program` with its standard error captured, and its standard output on `out_fd`
// (CliOutput::kClosed: none).
CliResult RunWithOutputOn(const std::string& program, int out_fd, const std::string& cwd,
                          const std::vector<std::string>& args, const Environment& env,
                          const RunLimits& limits) {
  char err_template[] = "/tmp/vellumix-cli-err-XXXXXX";
  const int err_fd = mkstemp(err_template);
  CliResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    if (out_fd == CliOutput::kClosed) {
      close(STDOUT_FILENO);
    } else if (out_fd != STDOUT_FILENO) {
      dup2(out_fd, STDOUT_FILENO);
    }
    dup2(err_fd, STDERR_FILENO);
    ExecProgram(program, cwd, args, env, limits);
  }
  result.status = limits.deadline.count() > 0 ? WaitWithDeadline(pid, program, limits.deadline)
                                              : WaitForExit(pid);
  close(err_fd);
  result.err = ReadWholeFile(err_template);
  unlink(err_template);
  return result;
}

}  // namespace

int WaitForExit(pid_t pid) {
  int wait_status = 0;
  if (waitpid(pid, &wait_status, 0) != pid) return -1;
  return ExitStatus(wait_status);
}

int WaitForExit(pid_t pid, const std::string& program, std::chrono::seconds deadline) {
  return WaitWithDeadline(pid, program, deadline);
}

pid_t StartCli(const std::string& cwd, const std::vector<std::string>& args, int out_fd, int err_fd,
               const Environment& env) {
  return StartProgram(VELLUMIX_CLI, cwd, args, out_fd, err_fd, env);
}

pid_t StartProgram(const std::string& program, const std::string& cwd,
                   const std::vector<std::string>& args, int out_fd, int err_fd,
                   const Environment& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    ExecProgram(program, cwd, args, env, {});
  }
  return pid;
}

CliResult RunCliWithOutput(const std::string& cwd, const std::vector<std::string>& args,
                           CliOutput output, const Environment& env) {
  return RunWithOutputOn(VELLUMIX_CLI, output.fd, cwd, args, env, {});
}

CliResult RunCli(const std::string& cwd, const std::vector<std::string>& args,
                 const Environment& env, const RunLimits& limits) {
  return RunProgram(VELLUMIX_CLI, cwd, args, env, limits);
}

CliResult RunProgram(const std::string& program, const std::string& cwd,
                     const std::vector<std::string>& args, const Environment& env,
                     const RunLimits& limits) {
  char out_template[] = "/tmp/vellumix-cli-out-XXXXXX";
  const int out_fd = mkstemp(out_template);
  CliResult result = RunWithOutputOn(program, out_fd, cwd, args, env, limits);
  close(out_fd);
  result.out = ReadWholeFile(out_template);
  unlink(out_template);
  result.lines = SplitLines(result.out);
  return result;
}

CliProcess::CliProcess(const std::string& cwd, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    ExecProgram(VELLUMIX_CLI, cwd, args, {}, {});
  }
  close(pipe_fds[1]);
  out_ = fdopen(pipe_fds[0], "r");
}

CliProcess::~CliProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    WaitForExit(pid_);
  }
  if (out_ != nullptr) std::fclose(out_);
}

std::optional<std::string> CliProcess::ReadLine() {
  if (out_ == nullptr) return std::nullopt;
  std::string line;
  for (int c = std::fgetc(out_); c != EOF; c = std::fgetc(out_)) {
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
  return line.empty() ? std::nullopt : std::optional(line);
}

void CliProcess::Signal(int signal_number) { kill(pid_, signal_number); }

int CliProcess::Wait(std::vector<std::string>* rest) {
  while (const auto line = ReadLine()) {
    if (rest != nullptr) rest->push_back(*line);
  }
  const int status = WaitForExit(pid_);
  pid_ = -1;
  return status;
}

}  // namespace vellumix::testing
