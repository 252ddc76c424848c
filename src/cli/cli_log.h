// SPDX-License-Identifier: GPL-2.0-or-later
// CliLog writes a build run's log to a stream, each line once it is complete: the line of an
// image is held back until the next line starts, since the run keeps appending to it. With a
// ProgressLine it also shows the run's progress there, out of the log's way.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "builder/run_log.h"
#include "cli/progress_line.h"

namespace vellumix {

class CliLog : public RunLog {
 public:
  // `name` stands for the stream in failure messages.
  // `progress`, when given, must outlive the log.
  CliLog(std::FILE* out, std::string name, ProgressLine* progress = nullptr)
      : out_(out), name_(std::move(name)), progress_(progress) {}
  // Writes a line still held back, if it can: a failure has been reported by then or goes
  // unreported, since a destructor cannot throw.
  ~CliLog() override;

  // Lines already written cannot be taken back: a fresh log starts below them, and a line still
  // held back (the line a watch writes before each build) is written first. Throws Failure as
  // Flush does.
  void Clear() override { Flush(); }
  // Writes the line held back until now; throws Failure as Flush does.
  void AddLine(std::string_view line) override;
  void AppendToLastLine(std::string_view text) override;
  // A script has no one to beep at and nothing to open or play.
  void Beep() override {}
  void OpenIndexPage(const std::string&) override {}
  void PlaySound(const std::string&) override {}
  void Progress(size_t done, size_t total) override {
    if (progress_ != nullptr) progress_->Show(done, total);
  }

  // Writes the line still held back, if any, and flushes the stream. Throws
  // Failure("<name>: <system's reason>") when the stream cannot be written (a full disk, a
  // closed pipe); the line is dropped then, so a second call does not report it again.
  void Flush();

 private:
  std::FILE* out_;
  std::string name_;
  ProgressLine* progress_;
  std::optional<std::string> pending_;
};

// Writes `text` to `out` and flushes it. Throws Failure("<name>: <system's reason>") when it
// cannot.
void WriteAndFlush(std::FILE* out, const std::string& name, std::string_view text);

}  // namespace vellumix
