// SPDX-License-Identifier: GPL-2.0-or-later
// ProjectFile builds the text of a project file section by section, for tests that need one
// written out. Sections and keys keep the order in which they were first set, so the text is
// the same for the same calls. Files whose point is an oddity of their own (a byte order mark,
// binary junk, a key with blanks, a header without keys) are better typed out literally.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumix::testing {

class TempDir;

// How the lines of a written project end: as on Linux, or as a project saved on Windows.
enum class LineEnd { kLf, kCrLf };

class ProjectFile {
 public:
  // Sets `key` of `section` to `value`. A new section goes after the others and a new key after
  // its section's others; a key set again keeps its place. Names match exactly, case included.
  ProjectFile& Set(std::string_view section, std::string_view key, std::string_view value);
  // Drops the section with all its keys; nothing when there is no such section.
  ProjectFile& RemoveSection(std::string_view section);

  // "[Section]" and then "Key=value" lines, every line ended by `line_end`.
  std::string Text(LineEnd line_end = LineEnd::kLf) const;
  // Writes Text(line_end) to `relative` in `dir`, creating missing folders, and returns the
  // file's path.
  std::string WriteTo(const TempDir& dir, std::string_view relative,
                      LineEnd line_end = LineEnd::kLf) const;

 private:
  using Keys = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::pair<std::string, Keys>> sections_;
};

}  // namespace vellumix::testing
