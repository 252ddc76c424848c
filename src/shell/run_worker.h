// SPDX-License-Identifier: GPL-2.0-or-later
// RunWorker carries out the work of a build run (ExecuteRun) on a thread of its own, so that the
// window repaints, moves and resizes while an album is built. What the run reports is queued and
// handed to the window's RunLog on the GUI thread, in the order the run reported it, a batch at
// a time (ten times a second, so that thousands of photos do not flood the event loop); of the
// progress only the latest count of each batch is handed on. The end of the run comes after the
// last report. The completion sound is the exception: it
// plays on the run's thread, which waits for its end, so the buttons come back only after it.
//
// After a run that finished or aborted, and unless it was asked to stop, the worker runs the
// template checker on the project on the same thread, so that a large album's photo headers are
// not read on the GUI thread; after one that finished, only on the project and its templates
// (CheckScope::kAfterFinishedBuild). It can also run the whole checker alone.
#pragma once

#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "builder/build_run.h"
#include "builder/project_check.h"
#include "builder/run_log.h"
#include "platform/code_page.h"

class QObject;

namespace vellumix {

// How a job of the worker ended.
struct RunOutcome {
  // A run: its result for FinishRun, or, after a failure that was not an abort (a file that could
  // not be written, a JPEG the decoder rejected), no result and the failure's message. The
  // checker alone: no result, and its failure when it could not read the project.
  std::optional<RunResult> result;
  std::optional<std::string> failure;
  // What the template checker found; nullopt when it did not run (a failed or stopped run) or
  // could not check the project after a run.
  std::optional<std::vector<CheckFinding>> findings;
  // After an aborted run: NextStep's line for the project; "" otherwise.
  std::string next_step;
};

class RunWorker {
 public:
  using Finished = std::function<void(const RunOutcome& outcome)>;

  // `gui_log` receives the run's reports on the GUI thread, from a timer of `context`'s.
  // REQUIRES: made on the GUI thread; `context` and `gui_log` outlive the worker.
  RunWorker(QObject* context, RunLog& gui_log);
  // Stops a run that is still going and waits for it; what it has not yet reported is dropped.
  ~RunWorker();
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Starts ExecuteRun(request) on a new thread, with a user's run options (UserRunOptions) and the
  // worker's stop flag, followed by the checker and the next step as said above; `finished` is
  // called on the GUI thread once it has ended, however it ended. `preview` goes to the run's
  // options as it is (RunOptions::preview). REQUIRES: !Running().
  void Start(RunRequest request, CodePage cp, Finished finished, PreviewRun preview = {});

  // Starts CheckProject(project_path) on a new thread; `finished` as above. REQUIRES: !Running().
  void StartCheck(std::string project_path, CodePage cp, Finished finished);

  // True from Start until just before `finished` is called.
  bool Running() const { return running_; }

  // Asks the run to stop at the next image boundary (an abort with "中止しました"). Harmless when
  // no run is going on.
  void RequestStop() { stop_.store(true); }

 private:
  class QueuedLog;
  using Report = std::function<void(RunLog&)>;

  // Runs `job` on a new thread with the run's log, and `finished` with what it returns.
  void Launch(std::function<RunOutcome(RunLog& log)> job, Finished finished);
  // Run's thread: queues a report for the GUI thread.
  void Queue(Report report);
  void QueueProgress(size_t done, size_t total);
  // GUI thread: hands the queued reports to the window's log, in order.
  void Deliver();
  void Join();

  RunLog& gui_log_;
  QTimer timer_;
  std::atomic<bool> stop_{false};
  bool running_ = false;

  // The hand-over between the two threads goes through a plain mutex rather than Qt's event
  // queue, so that ThreadSanitizer, which cannot see inside Qt, sees it too.
  std::mutex mutex_;
  std::vector<Report> reports_;                          // guarded by mutex_
  std::optional<std::pair<size_t, size_t>> progress_;  // guarded by mutex_; latest (done, total)

  std::thread thread_;
};

}  // namespace vellumix
