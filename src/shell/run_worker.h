// SPDX-License-Identifier: GPL-2.0-or-later
// RunWorker carries out the work of a build run (ExecuteRun) on a thread of its own, so that the
// window repaints, moves and resizes while an album is built. Everything the run reports reaches
// the window's RunLog on the GUI thread, in the order the run reported it, and the end of the
// run arrives after the last of it. The completion sound is the exception: it plays on the run's
// thread, which waits for its end, so the buttons come back only after it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "builder/build_run.h"
#include "builder/run_log.h"
#include "platform/code_page.h"

class QObject;

namespace vellumix {

class RunWorker {
 public:
  // How a run ended: the outcome for FinishRun, and the message of a failure that was not an
  // abort (a file that could not be written, a JPEG the decoder rejected), if there was one.
  using Finished = std::function<void(RunOutcome outcome, std::optional<std::string> failure)>;

  // `gui_log` receives the run's reports on the thread of `context`, which must live on the GUI
  // thread and outlive the worker.
  RunWorker(QObject* context, RunLog& gui_log);
  // Stops a run that is still going and waits for it; its end is not reported.
  ~RunWorker();
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Starts ExecuteRun(request) on a new thread; `finished` is called on the GUI thread once it
  // has ended, however it ended. REQUIRES: !Running().
  void Start(RunRequest request, size_t threads, CodePage cp, Finished finished);

  // True from Start until just before `finished` is called.
  bool Running() const { return running_; }

  // Asks the run to stop at the next image boundary (an abort with "中止しました"). Harmless when
  // no run is going on.
  void RequestStop() { stop_.store(true); }

 private:
  void Join();

  QObject* context_;
  RunLog& gui_log_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::thread thread_;
};

}  // namespace vellumix
