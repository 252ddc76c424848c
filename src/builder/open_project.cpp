// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/open_project.h"

#include <string>

#include "platform/byte_string.h"
#include "platform/ini_file.h"

namespace vellumix {

// The log is cleared before the project's line is added, so it starts fresh. The folders are read
// last, straight from the file.
OpenedProject OpenProjectFile(const std::string& path, RunLog& log, CodePage cp) {
  OpenedProject project;
  project.ProjectPath = path;
  project.ProjectDir = std::string(FolderPart(path, cp));
  log.Clear();
  log.AddLine("Project File = " + path);
  project.folders = ReadFolderSettings(IniFile(path));
  return project;
}

}  // namespace vellumix
