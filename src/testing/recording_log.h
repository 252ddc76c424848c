// SPDX-License-Identifier: GPL-2.0-or-later
// RecordingLog keeps what a build run reported, for tests to inspect.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "builder/run_log.h"

namespace vellumix::testing {

class RecordingLog : public RunLog {
 public:
  // Only the lines are cleared; the beeps, pages, sounds, button states and progress keep their
  // records across a Clear.
  void Clear() override { lines.clear(); }
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
  void AppendToLastLine(std::string_view text) override {
    // With no line yet, the text starts a new line instead of being lost.
    if (lines.empty()) {
      lines.emplace_back(text);
    } else {
      lines.back() += text;
    }
  }
  void Beep() override { ++beeps; }
  void OpenIndexPage(const std::string& path) override { opened.push_back(path); }
  void PlaySound(const std::string& path) override { sounds.push_back(path); }
  void ButtonsChanged(bool exec_enabled, bool menu_enabled) override {
    buttons.emplace_back(exec_enabled, menu_enabled);
  }
  // Each pair is stored as reported, with no check that done is at most total.
  void Progress(size_t done, size_t total) override { progress.emplace_back(done, total); }

  std::vector<std::string> lines;
  int beeps = 0;
  std::vector<std::string> opened;
  std::vector<std::string> sounds;
  std::vector<std::pair<bool, bool>> buttons;  // (start button, menu button) as reported
  std::vector<std::pair<size_t, size_t>> progress;
};

}  // namespace vellumix::testing
