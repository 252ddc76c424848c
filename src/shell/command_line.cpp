// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/command_line.h"

#include <string_view>

namespace vellumix {

namespace {

// Spaces and control characters: every byte up to and including the space.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view CleanArgument(std::string_view arg) {
  arg = Trim(arg);
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
    arg = Trim(arg.substr(1, arg.size() - 2));
  }
  return arg;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (const std::string& raw : args) {
    const std::string_view arg = CleanArgument(raw);
    if (arg.empty()) continue;
    if (arg.front() != '-') {
      result.project_path = std::string(arg);
      continue;
    }
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    if (letter == 'S' || letter == 's') {
      result.auto_run = true;
    } else if (letter == 'H' || letter == 'h') {
      result.auto_run = true;
      result.html_only = true;
    }
  }
  return result;
}

}  // namespace vellumix
