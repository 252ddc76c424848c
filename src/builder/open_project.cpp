// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/open_project.h"

#include <memory>
#include <string>
#include <utility>

#include "builder/project_settings.h"
#include "platform/byte_string.h"

namespace vellumix {

void OpenProject(VellumixState& state, RunLog& log, CodePage cp) {
  if (state.ProjectPath.empty()) return;

  state.ProjectIni = std::make_unique<IniFile>(state.ProjectPath);
  state.ProjectDir = std::string(FolderPart(state.ProjectPath, cp));

  log.Clear();
  log.AddLine("Project File = " + state.ProjectPath);

  state.Caption = std::string(kApplicationTitle) + "- [" +
                  std::string(FileNamePart(state.ProjectPath, cp)) + "]";

  FolderSettings folders = ReadFolderSettings(*state.ProjectIni);
  state.NameUpperCase = folders.NameUpperCase;
  state.ImgSrcDir = std::move(folders.ImgSrcDir);
  state.OutputDir = std::move(folders.OutputDir);
  state.LastError.clear();
  state.ExecBtnEnabled = !state.ImgSrcDir.empty() && !state.OutputDir.empty();
  log.ButtonsChanged(state.ExecBtnEnabled, state.MenuBtnEnabled);
}

}  // namespace vellumix
