// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli's commands that make no album: --new, which writes a project from a theme, and
// --list-themes.
#pragma once

#include <string>
#include <vector>

#include "builder/new_album.h"
#include "builder/themes.h"

namespace vellumix {

// What a command says, and its exit status: `out` goes to standard output, `error` to standard
// error.
struct CommandReport {
  int status = 0;
  std::string out;
  std::string error;
};

// One line per theme: its name, marked when it is the default, its title and its description,
// in the code page.
CommandReport ListThemes(const std::vector<Theme>& themes, CodePage cp = ActiveCodePage());

// Writes the project `request` asks for with the theme named `theme_name` ("" for the default)
// from `themes`, and says what it wrote and how to build it (status 0). An unknown theme, and
// anything CreateNewAlbum refuses, are status 2 with the reason; nothing is written then.
CommandReport NewAlbumCommand(const NewAlbumRequest& request, const std::string& theme_name,
                              const std::vector<Theme>& themes, CodePage cp = ActiveCodePage());

}  // namespace vellumix
