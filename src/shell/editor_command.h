// SPDX-License-Identifier: GPL-2.0-or-later
// The command that hands the project file or one of its templates to the user's editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "shell/vellumix_state.h"

namespace vellumix {

// The program to start and its one argument: the file, passed whole however many spaces it
// holds, with no quote characters added.
struct EditorCommand {
  std::string program;
  std::string argument;
};

// The key of section Template that an edit item's tag (1 index, 2 image, 3 menu, 4 blank page)
// opens; "" for any other tag.
std::string_view TemplateKeyForTag(int tag);

// The command for the edit item with `tag`: tag 0 edits `project_path` exactly as it is held;
// tags 1 to 4 edit `template_value` (the item's Template key), put in `project_dir` when it is a
// bare file name (no "/"), as a build finds it, and used unchanged when it has a folder part,
// even a relative one. nullopt when `editor` is empty, the file is empty or the tag is unknown.
std::optional<EditorCommand> MakeEditorCommand(std::string_view editor, int tag,
                                               std::string_view project_path,
                                               std::string_view project_dir,
                                               std::string_view template_value,
                                               CodePage cp = ActiveCodePage());

// The same, taking the template value from the open project file now, so that edits made to it
// outside the program count at once.
std::optional<EditorCommand> EditorCommandFor(const VellumixState& state, int tag,
                                              CodePage cp = ActiveCodePage());

}  // namespace vellumix
