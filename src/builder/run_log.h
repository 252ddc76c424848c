// SPDX-License-Identifier: GPL-2.0-or-later
// RunLog is how a build run reports: the log pane's lines, the buttons, the progress, the abort
// beep and the completion actions. The window, vellumix-cli and the tests each implement it, so
// the run never knows which one it talks to.
//
// Threads. Every call carries the values it reports, so an implementation never needs to read
// shared state. Calls never overlap: opening a project and the start of a run (OpenProjectFile,
// StartRunLog, and a window's own start and finish of a run) call from the thread that starts it;
// the run itself (ExecuteRun) calls from the one thread it runs on, never from its workers. A
// window that runs the build on a thread of its own must therefore hand the calls it receives
// during ExecuteRun over to its GUI thread, in order; the completion actions may instead be carried
// out on the run's thread, which then waits for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumix {

class RunLog {
 public:
  virtual ~RunLog() = default;

  // Empties the log (opening a project starts a fresh one).
  virtual void Clear() = 0;
  // Adds `line` as the new last line.
  virtual void AddLine(std::string_view line) = 0;
  // Extends the last line by `text` with no separator; adds it as a line when the log is empty.
  virtual void AppendToLastLine(std::string_view text) = 0;
  // A log that cannot be written (vellumix-cli's standard output on a full disk or a closed
  // pipe) may throw Failure from the three calls above; the run passes it on like any other.

  // The default beep, sounded after an abort.
  virtual void Beep() = 0;
  // Completion actions of a finished run: hand the index page to the system's viewer, and play a
  // sound file to its end (the system's default sound when it cannot be played). Both report
  // nothing, and the run goes on only when they return: the buttons come back after the sound.
  virtual void OpenIndexPage(const std::string& path) = 0;
  virtual void PlaySound(const std::string& path) = 0;

  // The start and the menu button are now enabled or disabled as given.
  virtual void ButtonsChanged(bool exec_enabled, bool menu_enabled) {
    (void)exec_enabled;
    (void)menu_enabled;
  }
  // `done` of `total` images have been processed; for a progress display.
  virtual void Progress(size_t done, size_t total) {
    (void)done;
    (void)total;
  }
};

// A log that keeps nothing and does nothing: for work that reads as a run does but whose log
// lines are no one's business (the template checker, benchmarks).
class SilentLog : public RunLog {
 public:
  void Clear() override {}
  void AddLine(std::string_view) override {}
  void AppendToLastLine(std::string_view) override {}
  void Beep() override {}
  void OpenIndexPage(const std::string&) override {}
  void PlaySound(const std::string&) override {}
};

}  // namespace vellumix
