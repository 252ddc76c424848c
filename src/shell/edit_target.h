// SPDX-License-Identifier: GPL-2.0-or-later
// What an edit item hands the editor when its file is not there yet: a project or a template to
// start from, written first, so that the editor opens a file the program will read, instead of
// an empty buffer or a complaint about a missing file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace vellumix {

// A new project: sections InOut (the two folders, empty), Thumbnail, Others and Template,
// each with a comment on what goes there.
std::string NewProjectText();

// A new template for the edit item with `tag` (1 index, 2 image, 3 menu, 4 blank page): the
// matching template of the default theme found in `theme_folders`, in `language`, as its file
// has it (converted for a double-byte code page, with the charset it declares changed to match);
// a minimal page declaring the code page's charset when the theme has none of that kind (menu
// and blank pages) or there is no default theme.
std::string NewTemplateText(int tag, const std::vector<std::string>& theme_folders,
                            std::string_view language, CodePage cp = ActiveCodePage());

// Writes the start of the file at `path` for the edit item with `tag` (0 the project, 1 to 4 the
// templates, as above) when nothing is at `path`, and returns true. Returns false, writing
// nothing, when something is there, or when the folder `path` names is not there (no folder is
// made). Never replaces a file, even one that appears meanwhile.
// Throws Failure("<path>: <reason>") when it cannot be written (its folder is missing, say).
bool CreateMissingEditTarget(int tag, const std::string& path,
                             const std::vector<std::string>& theme_folders,
                             std::string_view language, CodePage cp = ActiveCodePage());

}  // namespace vellumix
