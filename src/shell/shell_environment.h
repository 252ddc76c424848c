// SPDX-License-Identifier: GPL-2.0-or-later
// What the window takes from the world it starts in: the command line, where the settings file
// and the default project are, the editor to fall back on, the local guide, where the themes are,
// the user's language and the screen size.
// Production code makes it from the process; tests fill one in by hand.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix {

struct ShellEnvironment {
  std::vector<std::string> args;  // the arguments after the program name, as bytes
  std::string settings_path;      // the application settings file
  std::string default_project;    // opened when the command line and LastProject name none
  std::string default_editor;     // Editor when the settings file has no such key
  std::string guide_page;         // the local user guide; "" when none was found
  std::vector<std::string> theme_folders;  // where new albums' themes are looked for
  std::string language = "ja";    // the themes' descriptions are shown in it: "ja" or "en"
  int screen_width = 0;           // the primary screen, in pixels
  int screen_height = 0;
  // Hands a local file or an http address (the preview's) to a browser, false when none could be
  // started; empty for the desktop's default handler (QDesktopServices). Tests put a browser that
  // fails, or one that reads the page, here.
  std::function<bool(const std::string& path)> open_in_browser;

  // The environment of this process. REQUIRES: a QGuiApplication exists (for the screen), and
  // argc/argv are what it left after taking its own options.
  static ShellEnvironment FromProcess(int argc, char** argv);
};

// The settings file for the executable at `executable_path`: a file named like the executable
// with ".ini" (then ".INI") beside it when one exists, for use from a removable disk; otherwise
// vellumix/vellumix.ini under `xdg_config_home` when that is an absolute path, else under
// `home`/.config.
std::string SettingsFilePath(const std::string& executable_path, std::string_view xdg_config_home,
                             std::string_view home);

// The settings file of this process, as SettingsFilePath finds it from its executable (`argv0`
// when the system cannot name it), XDG_CONFIG_HOME and the home folder. Needs no application
// object, so the language it sets can be applied before one exists.
std::string ProcessSettingsPath(const char* argv0);

// "vellumix.prj" in the folder of `settings_path`.
std::string DefaultProjectPath(const std::string& settings_path);

// The first of a list of graphical text editors found as an executable file in a folder of
// `path_variable` (the PATH value; empty entries are skipped, so the current folder never
// counts), by its bare name; "xdg-open" when none is there.
std::string DefaultEditor(std::string_view path_variable);

// The local user guide, in Japanese (it links to the English one): guide/ja.html beside the
// executable, as a build tree has it, else ../share/doc/vellumix/guide/ja.html from its folder,
// as installed; "" when neither exists.
std::string FindGuidePage(const std::string& executable_path);

}  // namespace vellumix
