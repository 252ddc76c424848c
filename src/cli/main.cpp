// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli: one build run on a project file, with no GUI library at all.
//
//   vellumix-cli [-H] PROJECT
//
// Log lines go to standard output. Exit status: 0 the run finished, 1 it was aborted (the log
// ends with "エラー: …" and "中断しました"), 2 any other failure (its message on standard error),
// 64 a usage error. SIGINT or SIGTERM stops the run at the next image boundary, as an abort with
// "中止しました"; a second one ends the program at once.

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "builder/build_run.h"
#include "cli/cli_log.h"
#include "platform/code_page.h"

namespace {

constexpr int kExitFinished = 0;
constexpr int kExitAborted = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUsage = 64;  // EX_USAGE

constexpr const char* kUsage = "usage: vellumix-cli [-H] PROJECT\n";

// Set from the signal handler, so it must be lock-free.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) { stop_requested.store(true); }

// The first SIGINT or SIGTERM asks the run to stop; SA_RESETHAND puts the default action back,
// so a second one ends the program even if the run is stuck in a slow file system call.
void StopOnSignals() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool html_only = false;
  const char* project = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return kExitFinished;
    }
    if (std::strcmp(arg, "-H") == 0) {
      html_only = true;
    } else if (arg[0] != '-' && arg[0] != '\0' && project == nullptr) {
      project = arg;
    } else {
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
  }
  if (project == nullptr) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  const vellumix::CodePage cp = vellumix::SetUpCodePage();
  vellumix::VellumixState state;
  state.ProjectPath = project;
  state.HtmlOnly = html_only;
  vellumix::CliLog log(stdout);
  vellumix::RunOptions options;
  options.threads = vellumix::DefaultWorkerThreads();
  options.stop = &stop_requested;
  StopOnSignals();
  try {
    vellumix::RunBuild(state, log, options, cp);
  } catch (const std::exception& failure) {
    log.Flush();
    std::fprintf(stderr, "%s\n", failure.what());
    return kExitFailed;
  }
  log.Flush();
  return state.LastError.empty() ? kExitFinished : kExitAborted;
}
