// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/run_worker.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <utility>


namespace vellumix {

namespace {

// Hands every report of the run over to the GUI thread's log. Queued calls to one receiver are
// delivered in the order they were posted, which keeps the log's lines in order.
class QueuedRunLog : public RunLog {
 public:
  QueuedRunLog(QObject* context, RunLog& target) : context_(context), target_(target) {}

  void Clear() override {
    Post([](RunLog& log) { log.Clear(); });
  }
  void AddLine(std::string_view line) override {
    Post([line = std::string(line)](RunLog& log) { log.AddLine(line); });
  }
  void AppendToLastLine(std::string_view text) override {
    Post([text = std::string(text)](RunLog& log) { log.AppendToLastLine(text); });
  }
  void Beep() override {
    Post([](RunLog& log) { log.Beep(); });
  }
  void OpenIndexPage(const std::string& path) override {
    Post([path](RunLog& log) { log.OpenIndexPage(path); });
  }
  // Played here, on the run's thread, so that the run ends only when the sound has.
  void PlaySound(const std::string& path) override { target_.PlaySound(path); }
  void ButtonsChanged(bool exec_enabled, bool menu_enabled) override {
    Post([=](RunLog& log) { log.ButtonsChanged(exec_enabled, menu_enabled); });
  }
  void Progress(size_t done, size_t total) override {
    Post([=](RunLog& log) { log.Progress(done, total); });
  }

 private:
  template <typename Call>
  void Post(Call call) {
    RunLog* target = &target_;
    QMetaObject::invokeMethod(
        context_, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
  }

  QObject* context_;
  RunLog& target_;
};

}  // namespace

RunWorker::RunWorker(QObject* context, RunLog& gui_log) : context_(context), gui_log_(gui_log) {}

RunWorker::~RunWorker() {
  RequestStop();
  Join();
}

void RunWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void RunWorker::Start(RunRequest request, size_t threads, CodePage cp, Finished finished) {
  Join();  // the thread of the previous run has already reported its end
  stop_.store(false);
  running_ = true;
  thread_ = std::thread([this, request = std::move(request), threads, cp,
                         finished = std::move(finished)]() mutable {
    QueuedRunLog log(context_, gui_log_);
    RunOptions options;
    options.threads = threads;
    options.stop = &stop_;
    RunOutcome outcome;
    std::optional<std::string> failure;
    try {
      ExecuteRun(request, outcome, log, options, cp);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    // Posted after every report of the run, so it is delivered after them. A worker being
    // destroyed has stopped listening: its owner is going away.
    QMetaObject::invokeMethod(
        context_,
        [this, outcome = std::move(outcome), failure = std::move(failure),
         finished = std::move(finished)]() mutable {
          running_ = false;
          Join();
          finished(std::move(outcome), std::move(failure));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vellumix
