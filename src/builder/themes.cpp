// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/themes.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "platform/file_system.h"
#include "platform/ini_file.h"

namespace vellumix {
namespace {

constexpr const char* kTemplateNames[] = {"index.tpl.htm", "image.tpl.htm", "menu.tpl.htm",
                                          "blank.tpl.htm"};

// Adds a trailing "/" only when the folder has none. An empty string stays empty rather than
// becoming "/", so "" joined with a name remains a relative path.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The template's name when the language folder holds it, else "".
std::string TemplateIn(const std::string& folder, const char* name) {
  // Only checks that the file exists and returns the bare file name, not its path. Theme keeps
  // template names relative to template_folder.
  return IsFile(folder + name) ? std::string(name) : std::string();
}

// The checks run cheapest first: theme.ini must exist, then index and image templates in the
// language folder. Only then is the ini read, so a folder that fails any check yields nullopt
// without its ini being opened.
std::optional<Theme> ReadTheme(const std::string& themes_folder, const std::string& name,
                               std::string_view language) {
  Theme theme;
  theme.name = name;
  theme.language = std::string(language);
  theme.folder = themes_folder + name + "/";
  if (!IsFile(theme.folder + "theme.ini")) return std::nullopt;
  theme.template_folder = theme.folder + std::string(language) + "/";
  theme.index = TemplateIn(theme.template_folder, kTemplateNames[0]);
  theme.image = TemplateIn(theme.template_folder, kTemplateNames[1]);
  if (theme.index.empty() || theme.image.empty()) return std::nullopt;
  // Menu and blank templates are optional and stay "" when the language folder lacks them.
  theme.menu = TemplateIn(theme.template_folder, kTemplateNames[2]);
  theme.blank = TemplateIn(theme.template_folder, kTemplateNames[3]);

  const IniFile ini(theme.folder + "theme.ini");
  // The folder name stands in for a missing Title, so a theme always has something to show.
  theme.title = ini.ReadString(language, "Title", name);
  theme.description = ini.ReadString(language, "Description", "");
  if (IsFile(theme.folder + "preview.png")) theme.preview = theme.folder + "preview.png";
  // Column and Quality fall back to ThemeThumbnail's defaults. Width and Height fall back to 480
  // instead of the struct's 0, and are then clamped: Width=0 becomes 16 and Height=99999 becomes
  // 4096.
  const ThemeThumbnail defaults;
  // A box that a hand-edited theme.ini leaves out or makes nonsensical falls back to one that
  // any theme can show; the column count is clamped by the build as for any project.
  theme.thumbnail.Width = std::clamp(ini.ReadInteger("Thumbnail", "Width", 480), 16, 4096);
  theme.thumbnail.Height = std::clamp(ini.ReadInteger("Thumbnail", "Height", 480), 16, 4096);
  // Column is passed through unclamped.
  theme.thumbnail.Column = ini.ReadInteger("Thumbnail", "Column", defaults.Column);
  theme.thumbnail.Quality =
      std::clamp(ini.ReadInteger("Thumbnail", "Quality", defaults.Quality), 1, 100);
  return theme;
}

}  // namespace

std::vector<std::string> ThemeFolders(const std::string& executable_path,
                                      std::string_view xdg_data_home, std::string_view home) {
  std::vector<std::string> folders;
  // As the XDG base directories say, a relative XDG_DATA_HOME is to be ignored.
  if (xdg_data_home.starts_with('/')) {
    // An absolute XDG_DATA_HOME such as "/data" gives "/data/vellumix/themes/". HOME is used only
    // when XDG_DATA_HOME is empty or relative.
    folders.push_back(WithSlash(std::string(xdg_data_home)) + "vellumix/themes/");
  } else if (!home.empty()) {
    folders.push_back(WithSlash(std::string(home)) + ".local/share/vellumix/themes/");
  }
  // Keeps the executable's folder with its trailing slash. An executable path with no "/" gives
  // "", which leaves both later folders relative.
  const size_t slash = executable_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : executable_path.substr(0, slash + 1);
  folders.push_back(folder + "themes/");
  // The path is not normalised: "/usr/bin/vellumix" gives "/usr/bin/../share/vellumix/themes/".
  folders.push_back(folder + "../share/vellumix/themes/");
  return folders;
}

std::vector<std::string> ThemeFolders() {
  const std::string executable = ExecutablePath();
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An unset variable becomes "". An empty XDG_DATA_HOME fails the absolute check, and an empty
  // HOME adds no user folder.
  return ThemeFolders(executable, xdg != nullptr ? xdg : "", home != nullptr ? home : "");
}

std::vector<Theme> FindThemes(const std::vector<std::string>& folders, std::string_view language) {
  std::vector<Theme> themes;
  std::set<std::string> seen;
  for (const std::string& given : folders) {
    const std::string folder = WithSlash(given);
    for (const DirEntry& entry : ListDirectory(folder)) {
      // `seen` holds only names of themes that were accepted. A same-named folder that failed
      // ReadTheme in an earlier folder therefore does not block a valid one later, while a valid
      // earlier one shadows every later one.
      if (!entry.is_directory || entry.name.starts_with('.') || seen.count(entry.name) != 0) {
        continue;
      }
      if (std::optional<Theme> theme = ReadTheme(folder, entry.name, language)) {
        seen.insert(entry.name);
        themes.push_back(std::move(*theme));
      }
    }
  }
  // Sorting after collection means folder order decides only which same-named theme wins, never
  // the order of the result.
  std::sort(themes.begin(), themes.end(),
            [](const Theme& a, const Theme& b) { return a.name < b.name; });
  return themes;
}

const Theme* ThemeNamed(const std::vector<Theme>& themes, std::string_view name) {
  const auto found =
      std::find_if(themes.begin(), themes.end(), [&](const Theme& t) { return t.name == name; });
  // The pointer refers into `themes` and is only valid while that vector is neither changed nor
  // destroyed.
  return found == themes.end() ? nullptr : &*found;
}

std::string ThemeTemplateText(const std::string& path, CodePage cp) {
  std::string text = ReadFileBytes(path);
  // Only CP932 projects are converted; any other code page gets the file's UTF-8 bytes unchanged.
  if (cp == CodePage::kCp932) {
    const std::string utf8_meta = "<meta charset=\"utf-8\">";
    // Only the first occurrence is rewritten, and only when it matches exactly, including case and
    // spacing.
    if (const size_t at = text.find(utf8_meta); at != std::string::npos) {
      text.replace(at, utf8_meta.size(), "<meta charset=\"Shift_JIS\">");
    }
    text = Native(text, cp);
  }
  return text;
}

}  // namespace vellumix
