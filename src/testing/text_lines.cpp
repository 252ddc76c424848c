// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/text_lines.h"

namespace vellumix::testing {

namespace {

std::string Joined(std::initializer_list<std::string_view> lines, std::string_view end) {
  std::string text;
  // The separator follows every line, the last one included: {"a", "b"} gives "a\nb\n", and no
  // lines give "".
  for (std::string_view line : lines) text.append(line).append(end);
  return text;
}

}  // namespace

std::string LogText(std::initializer_list<std::string_view> lines) { return Joined(lines, "\n"); }

std::string PageText(std::initializer_list<std::string_view> lines) {
  return Joined(lines, "\r\n");
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Only "\n" cuts a line, so "a\r\n" gives "a\r".
    lines.emplace_back(text.substr(start, end - start));
    // After the last "\n", start reaches the size and the loop ends. So "a\n" gives one line,
    // "a\n\nb" gives three with an empty middle one, and "" gives none.
    start = end + 1;
  }
  return lines;
}

}  // namespace vellumix::testing
