// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/project_file_name.h"

#include <string_view>

#include "platform/byte_string.h"
#include "platform/file_system.h"

namespace vellumix {

std::string WithProjectExtension(const std::string& path, CodePage cp) {
  const std::string_view name = FileNamePart(path, cp);
  // An empty file name (a path ending in the separator) or any dot at all, as in "v1.2", keeps the
  // path exactly as typed.
  if (name.empty() || name.find('.') != std::string_view::npos) return path;

  // Exact spellings are tried first, so with both.prj and both.PRJ present the lower-case one
  // wins, whatever order the folder lists them in.
  for (const char* extension : {".prj", ".PRJ"}) {
    if (IsFile(path + extension)) return path + extension;
  }
  const std::string folder(FolderPart(path, cp));
  // An empty folder part lists ".", and folder + entry.name then stays a relative path.
  for (const DirEntry& entry : ListDirectory(folder.empty() ? "." : folder)) {
    const std::string_view entry_name = entry.name;
    // The name as typed, since file names are case-sensitive; only the extension may differ.
    const bool matches = !entry.is_directory && entry_name.size() == name.size() + 4 &&
                         entry_name.substr(0, name.size()) == name &&
                         SameTextNoCase(entry_name.substr(name.size()), ".prj", cp);
    if (matches) return folder + entry.name;
  }
  return path + ".prj";
}

}  // namespace vellumix
