// SPDX-License-Identifier: GPL-2.0-or-later
// The themes installed with the program: ready-made templates a new album starts from.
//
// A theme is a folder named by the theme:
//   theme.ini          [ja] and [en]: Title= and Description= (one line each) in that language;
//                      [Thumbnail]: the thumbnail settings a new project gets with it
//   preview.png        a picture of an album made with it
//   ja/, en/           its templates in that language: index.tpl.htm and image.tpl.htm, and
//                      menu.tpl.htm and blank.tpl.htm where the theme has them
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace vellumix {

inline constexpr std::string_view kDefaultTheme = "grid";

// The [Thumbnail] keys a theme gives a new project, as they are written there.
struct ThemeThumbnail {
  int Width = 0;
  int Height = 0;
  int Column = 4;
  int Quality = 85;
};

struct Theme {
  std::string name;         // the folder's name: "grid"
  std::string language;     // the language asked for, whose templates these are: "ja", "en"
  std::string folder;       // the theme's folder, ending in "/"
  std::string title;        // in the language asked for (UTF-8)
  std::string description;  // likewise
  std::string preview;      // the preview picture's path; "" when the theme has none
  ThemeThumbnail thumbnail;
  // The language folder ("ja/" or "en/" inside `folder`), ending in "/", and the names of the
  // templates it holds, in the order index, image, menu, blank ("" for one it lacks).
  std::string template_folder;
  std::string index, image, menu, blank;
};

// Where themes are looked for, the first match of a name winning: the user's own in
// $XDG_DATA_HOME/vellumix/themes/ (`home`/.local/share/vellumix/themes/ when that is unset or
// empty), then themes/ beside the executable (a build tree), then ../share/vellumix/themes/ from
// the executable's folder (an installation).
std::vector<std::string> ThemeFolders(const std::string& executable_path,
                                      std::string_view xdg_data_home, std::string_view home);
// The same for this process: its executable, and XDG_DATA_HOME and HOME from its environment.
std::vector<std::string> ThemeFolders();

// Every theme in `folders`, sorted by name, the first folder's winning on a clash, described in
// `language` ("ja" or "en"). A folder without theme.ini, or without index.tpl.htm and
// image.tpl.htm in the language's folder, is not a theme.
std::vector<Theme> FindThemes(const std::vector<std::string>& folders, std::string_view language);

// The theme named `name` among `themes`, or nullptr.
const Theme* ThemeNamed(const std::vector<Theme>& themes, std::string_view name);

// The theme's template at `path` as a project in `cp` needs it. Themes are written in UTF-8, with
// every character outside Japanese text as a character reference, so that they convert whole;
// under CP932 the page's charset says so too. Throws Failure when it cannot be read.
std::string ThemeTemplateText(const std::string& path, CodePage cp = ActiveCodePage());

}  // namespace vellumix
