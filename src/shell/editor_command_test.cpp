// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/editor_command.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

TEST(EditorCommand, ProgramAndOneArgument) {
  const struct {
    const char* editor;
    int tag;
    const char* template_value;
    std::optional<std::string> argument;  // nullopt: nothing is started
  } cases[] = {
      // Tag 0 edits the project path exactly as it is held, relative or with spaces.
      {"gedit", 0, "", "/my photos/trip.prj"},
      {"gedit", 0, "ignored.htm", "/my photos/trip.prj"},
      // A bare template name lives beside the project.
      {"gedit", 1, "index.htm", "/my photos/index.htm"},
      {"gedit", 4, "blank page.htm", "/my photos/blank page.htm"},
      // A template path with a folder part is used unchanged, even a relative one.
      {"gedit", 2, "tpl/image.htm", "tpl/image.htm"},
      {"gedit", 3, "/srv/tpl/menu.htm", "/srv/tpl/menu.htm"},
      {"gedit", 3, "./menu.htm", "./menu.htm"},
      // A backslash is an ordinary character of a file name here.
      {"gedit", 1, "tpl\\index.htm", "/my photos/tpl\\index.htm"},
      {"", 0, "", std::nullopt},  // no editor
      {"", 1, "index.htm", std::nullopt},
      {"gedit", 1, "", std::nullopt},       // no template named
      {"gedit", 5, "x.htm", std::nullopt},  // no such item
  };
  for (const auto& c : cases) {
    const std::optional<EditorCommand> command = MakeEditorCommand(
        c.editor, c.tag, "/my photos/trip.prj", "/my photos/", c.template_value, CodePage::kUtf8);
    const std::string context =
        std::string(c.editor) + " " + std::to_string(c.tag) + " " + c.template_value;
    ASSERT_EQ(c.argument.has_value(), command.has_value()) << context;
    if (!command) continue;
    EXPECT_EQ(c.editor, command->program) << context;
    EXPECT_EQ(*c.argument, command->argument) << context;
  }
}

TEST(EditorCommand, ProjectWithoutFolderGivesBareTemplateAsIs) {
  const std::optional<EditorCommand> command =
      MakeEditorCommand("kate", 1, "trip.prj", "", "index.htm", CodePage::kUtf8);
  ASSERT_TRUE(command);
  EXPECT_EQ("index.htm", command->argument);
}

}  // namespace
}  // namespace vellumix
