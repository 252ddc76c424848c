// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/project_refusal.h"

#include <string_view>
#include <utility>

#include "platform/byte_string.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct Content {
  bool any = false;  // a line other than a blank or a comment
  bool project_section = false;
};

// The sections of `text` are found as IniFile finds them: a header is a line starting with "[",
// and its name runs to the "]" or, without one, to the line's end. The names looked for are
// ASCII, so a double-byte trail byte that equals "]" can only cut a name that would not match.
Content Scan(std::string_view text, CodePage cp) {
  static constexpr std::string_view kSections[] = {"InOut", "Thumbnail", "Others", "Template"};
  Content content;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    content.any = true;
    if (line.front() != '[') continue;
    std::string_view name = line.substr(1);
    name = TrimBlanks(name.substr(0, name.find(']')));
    for (const std::string_view section : kSections) {
      if (SameTextNoCase(name, section, cp)) content.project_section = true;
    }
  }
  return content;
}

// The second refusal for a file whose whole text is `text`.
std::optional<std::string> ForeignContentRefusal(const std::string& path, std::string_view text,
                                                 CodePage cp) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // as IniFile reads it
  const Content content = Scan(text, cp);
  if (!content.any || content.project_section) return std::nullopt;
  return path + Native(Tr(": Vellumix のプロジェクトファイルではありません"), cp);
}

}  // namespace

std::optional<std::string> ProjectRefusal(const std::string& path, bool missing_refused,
                                          CodePage cp) {
  FileRead read = TryReadFile(path, kMaxIniFileBytes);
  switch (read.outcome) {
    case FileRead::Outcome::kMissing:
      if (missing_refused) return std::move(read.error);
      return std::nullopt;
    case FileRead::Outcome::kRefused:
      return std::move(read.error);
    case FileRead::Outcome::kRead:
      break;
  }
  return ForeignContentRefusal(path, read.bytes, cp);
}

std::optional<std::string> ForeignFileRefusal(const std::string& path, CodePage cp) {
  const FileRead read = TryReadFile(path, kMaxIniFileBytes);
  if (read.outcome != FileRead::Outcome::kRead) return std::nullopt;
  return ForeignContentRefusal(path, read.bytes, cp);
}

}  // namespace vellumix
