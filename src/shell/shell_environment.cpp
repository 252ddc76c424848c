// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/shell_environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "builder/themes.h"
#include "platform/byte_string.h"
#include "platform/file_system.h"
#include "platform/user_language.h"

namespace vellumix {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both checks are needed: access with X_OK alone also succeeds on a searchable folder, so a folder
// named like an editor would otherwise count.
bool IsExecutableFile(const std::string& path) {
  return IsRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

// HOME wins when it is set and non-empty; otherwise the password database's folder for the real
// user id is used. "" comes back when neither gives one, and SettingsFilePath then makes
// "/.config/vellumix/vellumix.ini" of it.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return std::string();
}

}  // namespace

std::string SettingsFilePath(const std::string& executable_path, std::string_view xdg_config_home,
                             std::string_view home) {
  // ".ini" is tried before ".INI", so when both files exist the lower-case one wins. An empty
  // executable path skips the search beside it at once.
  for (const char* extension : {".ini", ".INI"}) {
    if (executable_path.empty()) break;
    std::string beside = executable_path + extension;
    if (IsRegularFile(beside)) return beside;
  }
  std::string config;
  // Only an absolute XDG_CONFIG_HOME is honoured; a relative one such as "cfg" falls back to
  // home/.config.
  if (!xdg_config_home.empty() && xdg_config_home.front() == '/') {
    config = std::string(xdg_config_home);
  } else {
    config = std::string(home) + "/.config";
  }
  // config is never empty here. The slash is added only when missing, so "/cfg" and "/cfg/" both
  // give "/cfg/vellumix/vellumix.ini".
  if (config.back() != '/') config += '/';
  return config + "vellumix/vellumix.ini";
}

std::string DefaultProjectPath(const std::string& settings_path) {
  // The folder part keeps its trailing slash: "/opt/v/vellumix.INI" gives "/opt/v/vellumix.prj".
  return std::string(FolderPart(settings_path)) + "vellumix.prj";
}

// The outer loop runs over the editors, so list order beats PATH order. With mousepad in the first
// folder and gedit in the second, gedit is returned.
std::string DefaultEditor(std::string_view path_variable) {
  static constexpr const char* kEditors[] = {
      "gnome-text-editor", "gedit",   "kate",    "kwrite", "mousepad", "pluma", "xed",
      "featherpad",        "leafpad", "l3afpad",
  };
  for (const char* editor : kEditors) {
    std::string_view rest = path_variable;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      // The last entry has no colon, so rest becomes empty and the loop ends after it. "a::b"
      // yields an empty middle entry.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (folder.empty()) continue;
      if (IsExecutableFile(std::string(folder) + "/" + editor)) return editor;
    }
  }
  return "xdg-open";
}

std::string FindGuidePage(const std::string& executable_path) {
  const std::string folder(FolderPart(executable_path));
  // The candidate is appended to the folder without normalising, so the installed path keeps its
  // "bin/.." as is.
  for (const char* relative : {"guide/ja.html", "../share/doc/vellumix/guide/ja.html"}) {
    std::string candidate = folder + relative;
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::string();
}

std::string ProcessSettingsPath(const char* argv0) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An unset XDG_CONFIG_HOME is passed as "", which SettingsFilePath treats like a relative one.
  return SettingsFilePath(ExecutablePath(argv0), xdg != nullptr ? xdg : "", HomeFolder());
}

ShellEnvironment ShellEnvironment::FromProcess(int argc, char** argv) {
  ShellEnvironment env;
  for (int i = 1; i < argc; ++i) env.args.emplace_back(argv[i]);
  // With argc 0 there is no argv[0], so null is passed instead of reading past the array.
  const std::string executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  env.settings_path = ProcessSettingsPath(argc > 0 ? argv[0] : nullptr);
  env.default_project = DefaultProjectPath(env.settings_path);
  const char* path = std::getenv("PATH");
  env.default_editor = DefaultEditor(path != nullptr ? path : "");
  env.guide_page = FindGuidePage(executable);
  const char* xdg_data = std::getenv("XDG_DATA_HOME");
  env.theme_folders = ThemeFolders(executable, xdg_data != nullptr ? xdg_data : "", HomeFolder());
  env.language = UserLanguage();
  // Without a primary screen, both sizes stay 0.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    env.screen_width = screen->size().width();
    env.screen_height = screen->size().height();
  }
  return env;
}

}  // namespace vellumix
