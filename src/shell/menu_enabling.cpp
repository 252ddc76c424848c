// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/menu_enabling.h"

#include "shell/editor_command.h"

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
  return enabling;
}

}  // namespace vellumix
