// SPDX-License-Identifier: GPL-2.0-or-later
// Running the built vellumix-cli, or another program, from a test: in a given folder, with its
// output captured, within limits a test may set. Every program started here keeps its build
// records in a cache folder of the test process's own, never in the user's.
#pragma once

#include <sys/types.h>

#include <chrono>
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

// Environment variables a program gets in addition to the test's own, as (name, value).
using Environment = std::vector<std::pair<std::string, std::string>>;

// Bounds on one run; a zero leaves that bound out.
struct RunLimits {
  // After this long the program is killed and the test fails, saying so, instead of waiting
  // for CTest's timeout to end the whole test process.
  std::chrono::seconds deadline{0};
  // The program's address space (RLIMIT_AS) in MiB: an allocation beyond it fails in the program
  // instead of exhausting the machine's memory.
  long address_space_mib = 0;
};

// Runs vellumix-cli with `args` (each passed as one argument) in the folder `cwd`, with `env`.
// Every program started here gets LANG=C.UTF-8 and no LC_ALL, LC_MESSAGES or LANGUAGE, so it
// speaks Japanese whatever the test's own locale, before `env` is applied.
CliResult RunCli(const std::string& cwd, const std::vector<std::string>& args,
                 const Environment& env = {}, const RunLimits& limits = {});

// As RunCli, for another program at `program`.
CliResult RunProgram(const std::string& program, const std::string& cwd,
                     const std::vector<std::string>& args, const Environment& env = {},
                     const RunLimits& limits = {});

// Starts vellumix-cli as RunCli does, with standard output on `out_fd` and standard error on
// `err_fd`, and returns at once: its process id, for WaitForExit.
pid_t StartCli(const std::string& cwd, const std::vector<std::string>& args, int out_fd, int err_fd,
               const Environment& env = {});
// As StartCli, for another program at `program`.
pid_t StartProgram(const std::string& program, const std::string& cwd,
                   const std::vector<std::string>& args, int out_fd, int err_fd,
                   const Environment& env = {});
// Waits for the process `pid`: its exit status, or -1 when it did not exit normally.
int WaitForExit(pid_t pid);
// The same, killing `program` and failing the test once `deadline` has passed.
int WaitForExit(pid_t pid, const std::string& program, std::chrono::seconds deadline);

// What standard output of vellumix-cli is in RunCliWithOutput.
struct CliOutput {
  static constexpr int kClosed = -1;
  int fd = kClosed;  // the descriptor the program writes to, or kClosed for none at all
};
// As RunCli, with standard output on `output` instead of captured; `out` and `lines` stay empty.
CliResult RunCliWithOutput(const std::string& cwd, const std::vector<std::string>& args,
                           CliOutput output, const Environment& env = {});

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
