// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/project_file_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "platform/byte_string.h"

namespace vellumix {

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::string WithProjectExtension(const std::string& path, CodePage cp) {
  const std::string_view name = FileNamePart(path, cp);
  if (name.empty() || name.find('.') != std::string_view::npos) return path;

  for (const char* extension : {".prj", ".PRJ"}) {
    if (IsFile(path + extension)) return path + extension;
  }
  const std::string folder(FolderPart(path, cp));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (dir) {
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view entry_name = entry->d_name;
      // The name as typed, since file names are case-sensitive; only the extension may differ.
      const bool matches = entry_name.size() == name.size() + 4 &&
                           entry_name.substr(0, name.size()) == name &&
                           SameTextNoCase(entry_name.substr(name.size()), ".prj", cp);
      if (matches && IsFile(folder + std::string(entry_name))) {
        return folder + std::string(entry_name);
      }
    }
  }
  return path + ".prj";
}

}  // namespace vellumix
