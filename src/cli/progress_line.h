// SPDX-License-Identifier: GPL-2.0-or-later
// ProgressLine shows how far a run has got on one line of a terminal, "image j of N" and a bar,
// redrawn in place, and takes it away again before anything else is written to that terminal,
// so the log written between two redraws reads as if the line had never been there.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vellumix {

class ProgressLine {
 public:
  // Draws on the terminal `fd`, `columns` wide. `shared_with_output` says that the log goes to a
  // terminal too: the line is then taken away before each log line and drawn again after it.
  ProgressLine(int fd, int columns, bool shared_with_output);
  // For standard error when it is a terminal that can move its cursor back (TERM is not
  // "dumb"); nullptr otherwise, and nothing is ever drawn then.
  static std::unique_ptr<ProgressLine> ForStandardError();

  // `done` of `total` images are finished. Draws the line when its text changes; nothing when
  // `total` is 0.
  void Show(size_t done, size_t total);
  // Around a log line: BeforeOutput takes the line away when the log shares the terminal, and
  // AfterOutput draws it again.
  void BeforeOutput();
  void AfterOutput();
  // Takes the line away for good, leaving the cursor where the line began.
  void Clear();

  // The line for `done` of `total` on a terminal `columns` wide: "image j of N [###   ]", where
  // j is the image in work (`done` + 1, at most `total`) and the bar shows `done` / `total`. The
  // bar shrinks to keep the line shorter than `columns`, and is left out when it has no room.
  static std::string Text(size_t done, size_t total, int columns);

 private:
  void Draw(const std::string& text);
  void Erase();
  void Write(const std::string& bytes);

  int fd_;
  int columns_;
  bool shared_with_output_;
  std::string text_;    // what the line says now, drawn or not; "" before the first Show
  bool drawn_ = false;  // whether `text_` is on the terminal
};

}  // namespace vellumix
