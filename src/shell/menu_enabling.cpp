// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/menu_enabling.h"

#include "platform/file_system.h"
#include "shell/editor_command.h"
#include "shell/status_line.h"

namespace vellumix {

MenuEnabling ComputeMenuEnabling(const VellumixState& state) {
  MenuEnabling enabling;
  const bool has_editor = !state.Editor.empty();
  enabling.edit_items[0] = has_editor;
  for (int tag = 1; tag <= 4; ++tag) {
    enabling.edit_items[tag] =
        has_editor && state.ProjectIni &&
        !state.ProjectIni->ReadString("Template", TemplateKeyForTag(tag), "").empty();
  }
  enabling.make_html = state.ExecBtnEnabled;
  if (state.ProjectIni) {
    const std::string index_page = AlbumIndexPage(*state.ProjectIni);
    enabling.open_album = !index_page.empty() && IsFile(index_page);
  }
  enabling.check = !state.ProjectPath.empty() && IsFile(state.ProjectPath);
  // The preview builds first and watches the project file: as the start button, and a file.
  enabling.preview = state.ExecBtnEnabled && enabling.check;
  return enabling;
}

}  // namespace vellumix
