// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vellumix {

namespace {

constexpr int kDefaultColumns = 80;
constexpr size_t kBarWidth = 30;
constexpr size_t kShortestBar = 5;
// Carriage return, then erase to the end of the line: the line is written from its start over
// whatever was there, a "^C" the terminal echoed after it included.
constexpr const char* kReturnAndErase = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(int fd, int columns, bool shared_with_output)
    : fd_(fd),
      columns_(columns > 0 ? columns : kDefaultColumns),
      shared_with_output_(shared_with_output) {}

std::unique_ptr<ProgressLine> ProgressLine::ForStandardError() {
  if (!isatty(STDERR_FILENO)) return nullptr;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return nullptr;
  winsize size = {};
  const int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return std::make_unique<ProgressLine>(STDERR_FILENO, columns, isatty(STDOUT_FILENO) != 0);
}

std::string ProgressLine::Text(size_t done, size_t total, int columns) {
  const size_t current = std::min(done + 1, total);
  std::string text = "image " + std::to_string(current) + " of " + std::to_string(total);
  // The last column stays free: a line that fills it makes some terminals wrap, and a wrapped
  // line can no longer be taken back with a carriage return.
  const size_t room = columns > 0 ? static_cast<size_t>(columns) - 1 : 0;
  if (text.size() >= room) return text.substr(0, room);
  const size_t spare = room - text.size();  // " [" and "]" take 3 of it
  if (total == 0 || spare < kShortestBar + 3) return text;
  const size_t bar = std::min(kBarWidth, spare - 3);
  const size_t filled = bar * std::min(done, total) / total;
  text += " [";
  text.append(filled, '#');
  text.append(bar - filled, ' ');
  text += ']';
  return text;
}

void ProgressLine::Show(size_t done, size_t total) {
  if (total == 0) return;
  std::string text = Text(done, total, columns_);
  if (drawn_ && text == text_) return;  // one write per change, not one per call
  Draw(text);
  text_ = std::move(text);
}

void ProgressLine::BeforeOutput() {
  if (shared_with_output_) Erase();
}

void ProgressLine::AfterOutput() {
  if (shared_with_output_ && !drawn_ && !text_.empty()) Draw(text_);
}

void ProgressLine::Clear() {
  Erase();
  text_.clear();
}

void ProgressLine::Draw(const std::string& text) {
  Write(kReturnAndErase + text);
  drawn_ = true;
}

void ProgressLine::Erase() {
  if (!drawn_) return;
  Write(kReturnAndErase);
  drawn_ = false;
}

// Progress is a courtesy: a terminal that cannot take it costs the run nothing.
void ProgressLine::Write(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace vellumix
