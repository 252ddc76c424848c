// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli --check: the template checker's findings, one line each, for scripts and editors.
#pragma once

#include <string>

#include "cli/album_commands.h"
#include "platform/code_page.h"

namespace vellumix {

// One FindingLine per problem of the project at `project_path` in `out`: status 0 when there is
// none, 1 when there are. A project that cannot be read is status 2 with the reason in `error`.
CommandReport CheckCommand(const std::string& project_path, CodePage cp = ActiveCodePage());

}  // namespace vellumix
