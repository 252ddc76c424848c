// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/run_worker.h"

#include <QObject>
#include <exception>
#include <utility>

#include "builder/next_step.h"

namespace vellumix {

namespace {

// Often enough that the log seems to fill as the photos are done, seldom enough that a large
// album's thousands of lines arrive in batches: every change of the progress bar's text repaints
// it at once, which would cost more than the photos' own work if it happened for each of them.
constexpr int kDeliveryMilliseconds = 100;

}  // namespace

// The run's log on its own thread: every report is queued for the GUI thread.
class RunWorker::QueuedLog : public RunLog {
 public:
  QueuedLog(RunWorker& worker, RunLog& gui_log) : worker_(worker), gui_log_(gui_log) {}

  void Clear() override {
    worker_.Queue([](RunLog& log) { log.Clear(); });
  }
  void AddLine(std::string_view line) override {
    worker_.Queue([line = std::string(line)](RunLog& log) { log.AddLine(line); });
  }
  void AppendToLastLine(std::string_view text) override {
    worker_.Queue([text = std::string(text)](RunLog& log) { log.AppendToLastLine(text); });
  }
  void Beep() override {
    worker_.Queue([](RunLog& log) { log.Beep(); });
  }
  void OpenIndexPage(const std::string& path) override {
    worker_.Queue([path](RunLog& log) { log.OpenIndexPage(path); });
  }
  // Played here, on the run's thread, so that the run ends only when the sound has.
  void PlaySound(const std::string& path) override { gui_log_.PlaySound(path); }
  void ButtonsChanged(bool exec_enabled, bool menu_enabled) override {
    worker_.Queue([=](RunLog& log) { log.ButtonsChanged(exec_enabled, menu_enabled); });
  }
  void Progress(size_t done, size_t total) override { worker_.QueueProgress(done, total); }

 private:
  RunWorker& worker_;
  RunLog& gui_log_;
};

RunWorker::RunWorker(QObject* context, RunLog& gui_log) : gui_log_(gui_log) {
  timer_.setInterval(kDeliveryMilliseconds);
  QObject::connect(&timer_, &QTimer::timeout, context, [this] { Deliver(); });
}

RunWorker::~RunWorker() {
  RequestStop();
  Join();
}

void RunWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void RunWorker::Queue(Report report) {
  std::lock_guard lock(mutex_);
  reports_.push_back(std::move(report));
}

void RunWorker::QueueProgress(size_t done, size_t total) {
  std::lock_guard lock(mutex_);
  progress_.emplace(done, total);
}

void RunWorker::Deliver() {
  std::vector<Report> reports;
  std::optional<std::pair<size_t, size_t>> progress;
  {
    std::lock_guard lock(mutex_);
    reports.swap(reports_);
    progress.swap(progress_);
  }
  // The run's end, if it is among the reports, comes last and leaves the progress behind.
  if (progress) gui_log_.Progress(progress->first, progress->second);
  for (Report& report : reports) report(gui_log_);
}

void RunWorker::Start(RunRequest request, CodePage cp, Finished finished, PreviewRun preview) {
  Launch(
      [this, request = std::move(request), cp, preview = std::move(preview)](RunLog& log) {
        RunOutcome outcome;
        try {
          RunOptions options = UserRunOptions(&stop_);
          options.preview = preview;
          outcome.result = ExecuteRun(request, log, options, cp);
        } catch (const std::exception& e) {
          outcome.failure = e.what();
        } catch (...) {
          outcome.failure = "unknown failure";
        }
        // A run stopped because the window closes or the session ends is followed by nothing:
        // the program is about to end, and reading every photo's header again would hold it.
        // Nor is one overtaken by a change: the build that follows it is checked.
        if (!outcome.result || stop_.load() || outcome.result->end == RunEnd::kSuperseded) {
          return outcome;
        }
        // Either may fail on a project that changed meanwhile; the run has said what it found,
        // and they only add to it.
        try {
          // The window says what the checker finds in its own line.
          outcome.next_step =
              NextStep(*outcome.result, request.ProjectPath, cp, CheckerHint::kLeaveOut);
        } catch (const std::exception&) {
        }
        try {
          // After a build that finished, its photos and plan have passed: on a large album the
          // checker would otherwise keep the window busy for seconds after every build.
          const CheckScope scope = outcome.result->end == RunEnd::kFinished
                                       ? CheckScope::kAfterFinishedBuild
                                       : CheckScope::kEverything;
          outcome.findings = CheckProject(request.ProjectPath, cp, scope);
        } catch (const std::exception&) {
        }
        return outcome;
      },
      std::move(finished));
}

void RunWorker::StartCheck(std::string project_path, CodePage cp, Finished finished) {
  Launch(
      [project_path = std::move(project_path), cp](RunLog&) {
        RunOutcome outcome;
        try {
          outcome.findings = CheckProject(project_path, cp);
        } catch (const std::exception& e) {
          outcome.failure = e.what();
        } catch (...) {
          outcome.failure = "unknown failure";
        }
        return outcome;
      },
      std::move(finished));
}

void RunWorker::Launch(std::function<RunOutcome(RunLog& log)> job, Finished finished) {
  Join();  // the thread of the previous job has already reported its end
  stop_.store(false);
  running_ = true;
  timer_.start();
  thread_ = std::thread([this, job = std::move(job), finished = std::move(finished)]() mutable {
    QueuedLog log(*this, gui_log_);
    RunOutcome outcome = job(log);
    // The last report: delivered after everything the job reported before it.
    Queue([this, outcome = std::move(outcome), finished = std::move(finished)](RunLog&) mutable {
      timer_.stop();
      running_ = false;
      Join();
      finished(outcome);
    });
  });
}

}  // namespace vellumix
