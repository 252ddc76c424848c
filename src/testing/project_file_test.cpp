// SPDX-License-Identifier: GPL-2.0-or-later
// The tests that write projects through ProjectFile rely on its text being exactly what they set:
// a key set twice would otherwise be read with its first value, and a wrong line end would test
// another file than the one meant.
#include "testing/project_file.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace vellumix::testing {
namespace {

TEST(ProjectFile, KeepsTheFirstOrderAndEndsLinesAsAsked) {
  ProjectFile project;
  project.Set("InOut", "ImgSrcDir", "src/")
      .Set("Thumbnail", "Width", "50")
      .Set("Template", "IndexPage", "i.htm")
      .Set("InOut", "OutputDir", "out/")
      .Set("InOut", "ImgSrcDir", "photos/")  // set again: keeps its place
      .Set("inout", "SubDirName", "sub")     // another section: names match exactly
      .RemoveSection("Thumbnail")
      .RemoveSection("Option");  // none: nothing happens
  EXPECT_EQ(
      "[InOut]\nImgSrcDir=photos/\nOutputDir=out/\n[Template]\nIndexPage=i.htm\n"
      "[inout]\nSubDirName=sub\n",
      project.Text());
  // A section removed and set again comes last; an empty value is written as one.
  project.Set("Thumbnail", "Width", "");
  TempDir dir;
  EXPECT_EQ(dir.Path("a/p.prj"), project.WriteTo(dir, "a/p.prj", LineEnd::kCrLf));
  EXPECT_EQ(
      "[InOut]\r\nImgSrcDir=photos/\r\nOutputDir=out/\r\n[Template]\r\nIndexPage=i.htm\r\n"
      "[inout]\r\nSubDirName=sub\r\n[Thumbnail]\r\nWidth=\r\n",
      dir.ReadFile("a/p.prj"));
}

}  // namespace
}  // namespace vellumix::testing
