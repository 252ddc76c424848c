// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/edit_target.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/ini_file.h"
#include "shell/project_refusal.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using testing::TempDir;

std::string MinimalPage(const std::string& language, const std::string& charset) {
  return "<!DOCTYPE html>\n<html lang=\"" + language + "\">\n<head>\n<meta charset=\"" + charset +
         "\">\n<title>$TEXT1$</title>\n</head>\n<body>\n</body>\n</html>\n";
}

class EditTargetTest : public ::testing::Test {
 protected:
  EditTargetTest() {
    // Sorted before the default theme, so that taking the first theme would show.
    WriteTheme("basic");
    WriteTheme("grid");
  }
  // A theme whose index and image templates each say which theme, language and page they are;
  // like the shipped themes, it has no menu or blank page.
  void WriteTheme(const std::string& name) {
    const std::string folder = "themes/" + name + "/";
    dir_.WriteFile(folder + "theme.ini",
                   "[ja]\nTitle=" + name + "\n[en]\nTitle=" + name + "\n[Thumbnail]\nWidth=90\n");
    for (const char* language : {"ja", "en"}) {
      for (const char* page : {"index", "image"}) {
        std::string text = "<meta charset=\"utf-8\"><title>";
        text.append(name).append(" ").append(language).append(" ").append(page);
        text.append(" 写真</title>\n");
        dir_.WriteFile(folder + language + "/" + page + ".tpl.htm", text);
      }
    }
  }
  std::vector<std::string> Themes() const { return {dir_.Path("themes/")}; }

  TempDir dir_;
};

TEST_F(EditTargetTest, TemplatesStartFromTheDefaultTheme) {
  const struct {
    int tag;
    const char* language;
    std::string text;
  } cases[] = {
      {1, "ja", "<meta charset=\"utf-8\"><title>grid ja index 写真</title>\n"},
      {2, "en", "<meta charset=\"utf-8\"><title>grid en image 写真</title>\n"},
      // The themes have no menu or blank page.
      {3, "ja", MinimalPage("ja", "utf-8")},
      {4, "en", MinimalPage("en", "utf-8")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, NewTemplateText(c.tag, Themes(), c.language, CodePage::kUtf8)) << c.tag;
  }
  // A page in Shift_JIS must say so: a page that claims UTF-8 would show as garbage.
  EXPECT_EQ(
      Native("<meta charset=\"Shift_JIS\"><title>grid ja index 写真</title>\n", CodePage::kCp932),
      NewTemplateText(1, Themes(), "ja", CodePage::kCp932));
  EXPECT_EQ(MinimalPage("ja", "Shift_JIS"), NewTemplateText(4, Themes(), "ja", CodePage::kCp932));
  // Without the default theme, every template starts as the minimal page.
  EXPECT_EQ(MinimalPage("ja", "utf-8"),
            NewTemplateText(1, {dir_.Path("themes/basic/")}, "ja", CodePage::kUtf8));
}

TEST_F(EditTargetTest, WritesOnlyAFileThatIsMissingInAFolderThatIsThere) {
  const std::string project = dir_.Path("new.prj");
  EXPECT_TRUE(CreateMissingEditTarget(0, project, Themes(), "ja"));
  EXPECT_EQ(NewProjectText(), dir_.ReadFile("new.prj"));
  EXPECT_EQ(std::nullopt, ProjectRefusal(project)) << "the window takes it as its project";
  EXPECT_EQ("", IniFile(project).ReadString("InOut", "OutputDir", "absent"));
  for (const char* section : {"[InOut]", "[Thumbnail]", "[Others]", "[Template]"}) {
    EXPECT_NE(std::string::npos, NewProjectText().find(section)) << section;
  }

  dir_.WriteFile("index.htm", "mine");
  ASSERT_EQ(0, symlink("nowhere.htm", dir_.Path("link.htm").c_str()));
  const struct {
    int tag;
    std::string path;
  } left_alone[] = {
      {0, project},                    // made above: not made again
      {1, dir_.Path("index.htm")},     // the user's own
      {2, dir_.Path("link.htm")},      // a link, even one that leads nowhere
      {3, dir_.Path("tpl/menu.htm")},  // in a folder that is not there
  };
  for (const auto& c : left_alone) {
    EXPECT_FALSE(CreateMissingEditTarget(c.tag, c.path, Themes(), "ja")) << c.path;
  }
  EXPECT_EQ(NewProjectText(), dir_.ReadFile("new.prj"));
  EXPECT_EQ("mine", dir_.ReadFile("index.htm"));
  EXPECT_FALSE(dir_.Exists("nowhere.htm"));
  EXPECT_FALSE(dir_.Exists("tpl"));

  EXPECT_TRUE(
      CreateMissingEditTarget(1, dir_.Path("index page.htm"), Themes(), "en", CodePage::kUtf8));
  EXPECT_EQ("<meta charset=\"utf-8\"><title>grid en index 写真</title>\n",
            dir_.ReadFile("index page.htm"));
}

TEST_F(EditTargetTest, FileThatCannotBeWrittenSaysWhy) {
  // /proc takes no new files, whoever asks.
  EXPECT_THAT([&] { CreateMissingEditTarget(4, "/proc/blank.htm", Themes(), "ja"); },
              ::testing::ThrowsMessage<Failure>(::testing::StartsWith("/proc/blank.htm: ")));
}

}  // namespace
}  // namespace vellumix
