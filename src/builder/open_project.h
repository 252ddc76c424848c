// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a project: the file read afresh for what a window shows of it and what a run starts
// from, and a fresh log that names it. The result is a value; who keeps it (a window's state, a
// run's request) is the caller's business.
#pragma once

#include <string>

#include "builder/project_settings.h"
#include "builder/run_log.h"
#include "platform/code_page.h"

namespace vellumix {

struct OpenedProject {
  std::string ProjectPath;
  std::string ProjectDir;  // folder of the project file, ending with "/"; "" for a bare name
  FolderSettings folders;  // NameUpperCase, ImgSrcDir and OutputDir as the file holds them now

  // A build can start only when both folders are named.
  bool CanBuild() const { return !folders.ImgSrcDir.empty() && !folders.OutputDir.empty(); }
};

// Reads section InOut of the project at `path` (a missing or unreadable file reads as a project
// without keys), clears `log` and adds "Project File = " + path. Never writes to the project
// file. REQUIRES: `path` is not empty.
OpenedProject OpenProjectFile(const std::string& path, RunLog& log, CodePage cp = ActiveCodePage());

}  // namespace vellumix
