// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/project_file.h"

#include <algorithm>

#include "testing/temp_dir.h"

namespace vellumix::testing {

ProjectFile& ProjectFile::Set(std::string_view section, std::string_view key,
                              std::string_view value) {
  // The lists are plain vectors searched in order, so the order of insertion is the order of the
  // text.
  auto found = std::find_if(sections_.begin(), sections_.end(),
                            [&](const auto& s) { return s.first == section; });
  if (found == sections_.end()) {
    sections_.emplace_back(section, Keys{});
    // emplace_back may reallocate, so the iterator is taken again from the new end rather than
    // reused.
    found = sections_.end() - 1;
  }
  Keys& keys = found->second;
  const auto entry =
      std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
  if (entry == keys.end()) {
    keys.emplace_back(key, value);
  } else {
    // Only the value changes; the key stays where it was first set.
    entry->second = value;
  }
  return *this;
}

ProjectFile& ProjectFile::RemoveSection(std::string_view section) {
  // Set never makes two sections with one name, so at most one section is removed.
  std::erase_if(sections_, [&](const auto& s) { return s.first == section; });
  return *this;
}

std::string ProjectFile::Text(LineEnd line_end) const {
  const std::string_view end = line_end == LineEnd::kCrLf ? "\r\n" : "\n";
  std::string text;
  for (const auto& [section, keys] : sections_) {
    // Names and values are written without escaping, so an '=', a ']' or a line end inside them
    // goes into the text as is.
    text.append("[").append(section).append("]").append(end);
    for (const auto& [key, value] : keys) text.append(key).append("=").append(value).append(end);
  }
  return text;
}

std::string ProjectFile::WriteTo(const TempDir& dir, std::string_view relative,
                                 LineEnd line_end) const {
  // TempDir::WriteFile throws when the file cannot be written, so the returned path always names a
  // written file.
  dir.WriteFile(relative, Text(line_end));
  return dir.Path(relative);
}

}  // namespace vellumix::testing
