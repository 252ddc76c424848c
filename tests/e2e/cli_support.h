// SPDX-License-Identifier: GPL-2.0-or-later
// Running the built vellumix-cli from a test: in a given folder, with its output captured.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumix::testing {

struct CliResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> lines;  // `out` split at "\n"
};

// Runs vellumix-cli with `args` (each passed as one argument) in the folder `cwd`, with the
// environment variables `env` set in addition to the test's own.
CliResult RunCli(const std::string& cwd, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {});

// As RunCli, for another program of the project at `program`.
CliResult RunProgram(const std::string& program, const std::string& cwd,
                     const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {});

// Starts vellumix-cli as RunCli does, with standard output on `out_fd` and standard error on
// `err_fd`, and returns at once: its process id, for WaitForExit.
pid_t StartCli(const std::string& cwd, const std::vector<std::string>& args, int out_fd, int err_fd,
               const std::vector<std::pair<std::string, std::string>>& env = {});
// Waits for the process `pid`: its exit status, or -1 when it did not exit normally.
int WaitForExit(pid_t pid);

// What standard output of vellumix-cli is in RunCliWithOutput.
struct CliOutput {
  static constexpr int kClosed = -1;
  int fd = kClosed;  // the descriptor the program writes to, or kClosed for none at all
};
// As RunCli, with standard output on `output` instead of captured; `out` and `lines` stay empty.
CliResult RunCliWithOutput(const std::string& cwd, const std::vector<std::string>& args,
                           CliOutput output,
                           const std::vector<std::pair<std::string, std::string>>& env = {});

// vellumix-cli running in the background, its standard output read line by line as it comes, so
// a test can act while a run is in progress.
class CliProcess {
 public:
  CliProcess(const std::string& cwd, const std::vector<std::string>& args);
  // Kills the program if it still runs, and reaps it.
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // The next line of standard output without its "\n"; nullopt once the output has ended.
  std::optional<std::string> ReadLine();
  void Signal(int signal_number);
  // Reads the rest of the output into `rest` (when given) and waits for the program: its exit
  // status, or -1 when it did not exit normally.
  int Wait(std::vector<std::string>* rest = nullptr);

 private:
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
};

}  // namespace vellumix::testing
