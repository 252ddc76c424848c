// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/project_refusal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using testing::TempDir;

const std::string kForeign = ": Vellumix のプロジェクトファイルではありません";

TEST(ProjectRefusal, TakesProjectsEmptyAndMissingFiles) {
  TempDir dir;
  const char* const taken[] = {
      "",
      "\r\n; only a comment\r\n\t\r\n",
      "[InOut]\nImgSrcDir=/photos/\n",
      "[inout]\r\n",                                // a bare header, in any case
      "\xEF\xBB\xBF[Template]\nIndexPage=i.htm\n",  // behind a byte order mark
      "; made by hand\n  [ Others ]  \nText1=a\n",
      "[Thumbnail\nWidth=8\n",  // no "]": IniFile reads the section all the same
      "Stray=line\n[InOut]\n",
  };
  for (const char* text : taken) {
    dir.WriteFile("p.prj", text);
    EXPECT_EQ(std::nullopt, ProjectRefusal(dir.Path("p.prj"))) << text;
    EXPECT_EQ(std::nullopt, ForeignFileRefusal(dir.Path("p.prj"))) << text;
  }
  EXPECT_EQ(std::nullopt, ProjectRefusal(dir.Path("new.prj"))) << "a new project";
  EXPECT_EQ(std::nullopt, ForeignFileRefusal(dir.Path("new.prj")));
}

TEST(ProjectRefusal, RefusesAnotherProgramsFile) {
  TempDir dir;
  const std::string foreign[] = {
      // A map projection, as geographic programs write one beside a shape file.
      "PROJCS[\"WGS_1984_UTM_Zone_54N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]]",
      "[Project]\nName=other\n",
      "[InOut Settings]\nx=1\n",
      std::string("\x00\x01\x02", 3),
  };
  for (const std::string& text : foreign) {
    dir.WriteFile("map.prj", text);
    EXPECT_EQ(dir.Path("map.prj") + kForeign, ProjectRefusal(dir.Path("map.prj"))) << text;
    EXPECT_EQ(dir.Path("map.prj") + kForeign, ForeignFileRefusal(dir.Path("map.prj"))) << text;
  }
}

TEST(ProjectRefusal, SaysWhyAFileCannotBeRead) {
  TempDir dir;
  dir.MakeDir("folder.prj");
  ASSERT_EQ(0, mkfifo(dir.Path("pipe.prj").c_str(), 0600));
  dir.WriteFile("huge.prj", "[InOut]\nImgSrcDir=/photos/\n");
  ASSERT_EQ(0, truncate(dir.Path("huge.prj").c_str(), (4 << 20) + 1));
  const struct {
    std::string path;
    bool missing_refused;
    std::string refusal;
  } cases[] = {
      {dir.Path("folder.prj"), false, dir.Path("folder.prj") + ": Is a directory"},
      {dir.Path("pipe.prj"), false, dir.Path("pipe.prj") + ": not a regular file"},
      {dir.Path("huge.prj"), false, dir.Path("huge.prj") + ": larger than 4 MiB"},
      // Only a build asked for at once needs the file to be there.
      {dir.Path("gone.prj"), true, dir.Path("gone.prj") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.refusal, ProjectRefusal(c.path, c.missing_refused)) << c.path;
    // A write says this itself, after "に書き込めません".
    EXPECT_EQ(std::nullopt, ForeignFileRefusal(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace vellumix
