// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/shell_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

// The executable lives in a real temporary folder so that the presence checks see real files.
// "/cfg" need not exist, since the configuration path is returned without being checked.
TEST(SettingsFilePath, BesideTheExecutableElseTheUserConfiguration) {
  TempDir dir;
  dir.MakeDir("bin");
  const std::string exe = dir.Path("bin/vellumix");
  EXPECT_EQ("/cfg/vellumix/vellumix.ini", SettingsFilePath(exe, "/cfg", "/home/u"));
  EXPECT_EQ("/cfg/vellumix/vellumix.ini", SettingsFilePath(exe, "/cfg/", "/home/u"));
  EXPECT_EQ("/home/u/.config/vellumix/vellumix.ini", SettingsFilePath(exe, "", "/home/u"));
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  EXPECT_EQ("/home/u/.config/vellumix/vellumix.ini", SettingsFilePath(exe, "cfg", "/home/u"));

  // First only the upper-case file exists and is found. Once the lower-case one is written too, it
  // takes precedence.
  dir.WriteFile("bin/vellumix.INI", "");
  EXPECT_EQ(exe + ".INI", SettingsFilePath(exe, "/cfg", "/home/u"));
  dir.WriteFile("bin/vellumix.ini", "");
  EXPECT_EQ(exe + ".ini", SettingsFilePath(exe, "/cfg", "/home/u"));

  // A folder named like the settings file fails the regular-file check. home is "" here, but the
  // absolute "/cfg" means it is never used.
  dir.MakeDir("bin2/other.ini");  // a folder of that name is not a settings file
  EXPECT_EQ("/cfg/vellumix/vellumix.ini", SettingsFilePath(dir.Path("bin2/other"), "/cfg", ""));
}

TEST(SettingsFilePath, DefaultProjectLivesBesideIt) {
  EXPECT_EQ("/cfg/vellumix/vellumix.prj", DefaultProjectPath("/cfg/vellumix/vellumix.ini"));
  EXPECT_EQ("/opt/v/vellumix.prj", DefaultProjectPath("/opt/v/vellumix.INI"));
}

TEST(DefaultEditor, FirstKnownEditorOnThePath) {
  TempDir dir;
  // Each program is a one-line shell script whose mode decides whether it counts; 0644 leaves it
  // without execute permission.
  const auto make_program = [&](const std::string& relative, mode_t mode) {
    dir.WriteFile(relative, "#!/bin/sh\n");
    chmod(dir.Path(relative).c_str(), mode);
  };
  make_program("a/mousepad", 0755);
  make_program("b/gedit", 0755);
  make_program("c/kate", 0644);        // not executable
  dir.MakeDir("d/gnome-text-editor");  // a folder

  // Folder a comes first on the path, yet gedit is earlier in the editor list than mousepad, so
  // gedit wins.
  EXPECT_EQ("gedit", DefaultEditor(dir.Path("a") + ":" + dir.Path("b")));
  EXPECT_EQ("mousepad", DefaultEditor(dir.Path("a") + ":" + dir.Path("c")));
  // The empty entry from "::" is skipped, and d's gnome-text-editor is a folder, so mousepad from
  // a is found.
  EXPECT_EQ("mousepad", DefaultEditor(dir.Path("d") + "::" + dir.Path("a")));
  // Neither a non-executable kate nor a folder counts, so the fallback is returned.
  EXPECT_EQ("xdg-open", DefaultEditor(dir.Path("c") + ":" + dir.Path("d")));
  EXPECT_EQ("xdg-open", DefaultEditor(""));
}

TEST(FindGuidePage, BesideTheProgramThenInstalledDocs) {
  TempDir dir;
  dir.MakeDir("prefix/bin");
  const std::string exe = dir.Path("prefix/bin/vellumix");
  EXPECT_EQ("", FindGuidePage(exe));
  dir.WriteFile("prefix/bin/readme.html", "<p>");  // what older builds opened
  dir.MakeDir("prefix/bin/guide/ja.html");         // a folder is no page
  // Neither an unrelated page nor a folder named guide/ja.html makes the build-tree page count.
  EXPECT_EQ("", FindGuidePage(exe));
  dir.WriteFile("prefix/share/doc/vellumix/guide/ja.html", "<p>");
  // The installed page is returned unnormalised, with "bin/.." kept.
  EXPECT_EQ(dir.Path("prefix/bin/../share/doc/vellumix/guide/ja.html"), FindGuidePage(exe));
  dir.WriteFile("prefix/bin/guide/en.html", "<p>");
  // An English page beside the program does not count; only ja.html is looked for there.
  EXPECT_EQ(dir.Path("prefix/bin/../share/doc/vellumix/guide/ja.html"), FindGuidePage(exe));
  // The folder has to be removed before a file of that name can be written. After that, the
  // build-tree page is preferred to the installed one.
  std::filesystem::remove(dir.Path("prefix/bin/guide/ja.html"));
  dir.WriteFile("prefix/bin/guide/ja.html", "<p>");
  EXPECT_EQ(dir.Path("prefix/bin/guide/ja.html"), FindGuidePage(exe));
}

// The build renders the guide beside the program, where FindGuidePage looks (the test program
// lies in the same folder as vellumix); each page's links lead to files beside it or to
// headings in it.
TEST(FindGuidePage, FindsTheGuideTheBuildRendered) {
  // /proc/self/exe names this test binary, so the guide is looked for where the build put it.
  const std::string page = FindGuidePage(std::filesystem::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(page.ends_with("/guide/ja.html")) << page;
  const std::filesystem::path folder = std::filesystem::path(page).parent_path();
  // The capture group holds the quoted value of an href, src or id attribute.
  static const std::regex kTarget(R"re(\b(?:href|src|id)="([^"]*)")re");
  for (const char* name : {"ja.html", "en.html"}) {
    std::ifstream in(folder / name, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(html.empty()) << name;
    // The first two letters of the file name, "ja" or "en", must appear as the page's lang
    // attribute.
    EXPECT_NE(std::string::npos, html.find(std::string("<html lang=\"") + name[0] + name[1]))
        << name;
    EXPECT_NE(std::string::npos, html.find("<meta charset=\"utf-8\">")) << name;
    std::set<std::string> ids;
    std::vector<std::string> targets;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kTarget);
         it != std::sregex_iterator(); ++it) {
      const std::string match = it->str();
      // The whole match tells anchors from links; the capture group holds the value alone.
      if (match.starts_with("id=")) {
        ids.insert((*it)[1].str());
      } else {
        targets.push_back((*it)[1].str());
      }
    }
    // A page without any link would pass the checks below with nothing to check, so at least one
    // link is required.
    EXPECT_FALSE(targets.empty()) << name;
    for (const std::string& target : targets) {
      // "#x" must name an id in the same page. Values with a colon, such as http: or mailto:
      // addresses, are skipped. Any other value is a file resolved against the guide folder.
      if (target.starts_with("#")) {
        EXPECT_TRUE(ids.count(target.substr(1))) << name << ": " << target;
      } else if (target.find(':') == std::string::npos) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / target)) << name << ": " << target;
      }
    }
  }
}

}  // namespace
}  // namespace vellumix
