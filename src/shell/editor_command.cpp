// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/editor_command.h"

#include "template/template_loader.h"

namespace vellumix {

// The empty string is the one sign that a tag is unknown: MakeEditorCommand and EditorCommandFor
// both test for it and then read or resolve nothing.
std::string_view TemplateKeyForTag(int tag) {
  switch (tag) {
    case 1:
      return "IndexPage";
    case 2:
      return "ImagePage";
    case 3:
      return "MenuPage";
    case 4:
      return "BlankPage";
    default:
      return "";
  }
}

std::optional<EditorCommand> MakeEditorCommand(std::string_view editor, int tag,
                                               std::string_view project_path,
                                               std::string_view project_dir,
                                               std::string_view template_value, CodePage cp) {
  if (editor.empty()) return std::nullopt;
  std::string target;
  // Tag 0 ignores `template_value` entirely. Tag 5 gets the key "", so `target` stays empty and
  // the next check returns nullopt, just as an empty Template value does for tags 1 to 4.
  if (tag == 0) {
    target = std::string(project_path);
  } else if (!TemplateKeyForTag(tag).empty() && !template_value.empty()) {
    target = ResolveTemplatePath(template_value, project_dir, cp);
  }
  if (target.empty()) return std::nullopt;
  return EditorCommand{std::string(editor), std::move(target)};
}

std::optional<EditorCommand> EditorCommandFor(const VellumixState& state, int tag, CodePage cp) {
  std::string template_value;
  const std::string_view key = TemplateKeyForTag(tag);
  // The project file is read only when the tag has a key, an editor is set and a project is open.
  // Otherwise `template_value` stays "" and MakeEditorCommand returns nullopt for tags 1 to 4,
  // while tag 0 never needs the file.
  if (!key.empty() && !state.Editor.empty() && state.ProjectIni) {
    template_value = state.ProjectIni->ReadString("Template", key, "");
  }
  return MakeEditorCommand(state.Editor, tag, state.ProjectPath, state.ProjectDir, template_value,
                           cp);
}

}  // namespace vellumix
