// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/project_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using ::testing::ThrowsMessage;
using ::testing::StrEq;
using vellumix::testing::TempDir;

// Each call to Project overwrites the same p.prj inside the fixture's temporary folder. Each
// IniFile is therefore read within its own loop iteration, before the next case rewrites that
// file.
class ProjectSettingsTest : public ::testing::Test {
 protected:
  IniFile Project(const std::string& text) {
    dir_.WriteFile("p.prj", text);
    return IniFile(dir_.Path("p.prj"));
  }
  TempDir dir_;
};

// At most one separator is ever added: "" stays empty, and a value already ending in "/" is left
// as it is.
TEST(NormaliseFolder, AddsOneSeparator) {
  EXPECT_EQ("", NormaliseFolder(""));
  EXPECT_EQ("photos/", NormaliseFolder("photos"));
  EXPECT_EQ("photos/", NormaliseFolder("photos/"));
  EXPECT_EQ("/", NormaliseFolder("/"));
}

TEST_F(ProjectSettingsTest, FoldersAreNormalisedAndOutputKeepsItsCase) {
  const FolderSettings folders =
      ReadFolderSettings(Project("[InOut]\nNameUpperCase=1\nImgSrcDir=src\nOutputDir=/tmp/Out\n"));
  EXPECT_TRUE(folders.NameUpperCase);
  EXPECT_EQ("src/", folders.ImgSrcDir);
  // File names are case-sensitive here: upper-casing the user's folder would point elsewhere.
  EXPECT_EQ("/tmp/Out/", folders.OutputDir);
}

TEST_F(ProjectSettingsTest, NameSettingsDefaultsAndNormalisation) {
  // Each row holds the lines of the InOut section and the six names expected from them; the first
  // row shows the defaults.
  const struct {
    const char* inout;  // lines of section InOut
    const char* sub, *img, *index, *ext, *img_format, *thm_format;
  } cases[] = {
      {"", "htmsub", "image", "index", ".htm", "$ORG_NAME$", "$IMG_NAME$"},
      {"NameUpperCase=1\n", "HTMSUB", "IMAGE", "INDEX", ".HTM", "$ORG_NAME$", "$IMG_NAME$"},
      {"NameUpperCase=1\nImgNameFormat=p$SER_NO$\nThmNameFormat=t_$IMG_NAME$\n", "HTMSUB",
       "IMAGE", "INDEX", ".HTM", "p$SER_NO$", "t_$IMG_NAME$"},
      {"SubDirName=pages/\nImgDirName=img//\n", "pages", "img/", "index", ".htm", "$ORG_NAME$",
       "$IMG_NAME$"},
      {"HtmlExt=html\n", "htmsub", "image", "index", ".html", "$ORG_NAME$", "$IMG_NAME$"},
      {"HtmlExt=.html\n", "htmsub", "image", "index", "..html", "$ORG_NAME$", "$IMG_NAME$"},
      {"HtmlExt=\nIndexName=\nThmNameFormat=\n", "htmsub", "image", "", ".", "$ORG_NAME$", ""},
  };
  for (const auto& c : cases) {
    const IniFile project = Project(std::string("[InOut]\n") + c.inout);
    // The flag comes from ReadFolderSettings on the same project, the way a run chains the two
    // readers.
    const NameSettings names =
        ReadNameSettings(project, ReadFolderSettings(project).NameUpperCase);
    // Streaming c.inout labels any failure with the case's own lines.
    EXPECT_EQ(c.sub, names.SubDirName) << c.inout;
    EXPECT_EQ(c.img, names.ImgDirName) << c.inout;
    EXPECT_EQ(c.index, names.IndexName) << c.inout;
    EXPECT_EQ(c.ext, names.HtmlExt) << c.inout;
    EXPECT_EQ(c.img_format, names.ImgNameFormat) << c.inout;
    EXPECT_EQ(c.thm_format, names.ThmNameFormat) << c.inout;
  }
}

TEST_F(ProjectSettingsTest, EmptyFolderNamesAbortInReadingOrder) {
  const struct {
    const char* inout;
    // This is the exact text expected from Abort. The second case shows that SubDirName is checked
    // first. The fourth case expects a quoted "" to count as empty.
    const char* message;
  } cases[] = {
      {"SubDirName=\n", "サブディレクトリが無指定です"},
      {"SubDirName=\nImgDirName=\n", "サブディレクトリが無指定です"},
      {"ImgDirName=\n", "画像サブディレクトリが無指定です"},
      {"ImgDirName=\"\"\n", "画像サブディレクトリが無指定です"},
  };
  for (const auto& c : cases) {
    const IniFile project = Project(std::string("[InOut]\n") + c.inout);
    // ThrowsMessage with StrEq demands the exact message, so a change to either text or to the
    // reading order fails here.
    EXPECT_THAT([&] { ReadNameSettings(project, false); },
                ThrowsMessage<Abort>(StrEq(c.message)))
        << c.inout;
  }
}

TEST_F(ProjectSettingsTest, ThumbnailValuesWithCapsAndDefaults) {
  const struct {
    const char* lines;
    int width, height, percent, quality, column;
    bool fill;
    int color;
    // The default initializer lets the older rows leave smooth out, which reads it as false.
    bool smooth = false;
  } cases[] = {
      {"Width=120\n", 120, 50, 0, 100, 5, false, 0xFFFFFF},
      {"Width=abc\nHeight=\n", 50, 50, 0, 100, 5, false, 0xFFFFFF},
      {"Percent=250\nQuality=150\n", 50, 50, 100, 100, 5, false, 0xFFFFFF},
      {"Percent=-5\n", 50, 50, -5, 100, 5, false, 0xFFFFFF},
      {"FillSpace=2\nSpaceColor=255\n", 50, 50, 0, 100, 5, true, 255},
      {"FillSpace=true\nSpaceColor=0xFF\n", 50, 50, 0, 100, 5, false, 255},
      {"SpaceColor=$FF00\nColumn=3\n", 50, 50, 0, 100, 3, false, 0xFF00},
      // The table layout divides by the column count and the encoder knows no quality below 1.
      {"Column=0\nQuality=-3\n", 50, 50, 0, 1, 1, false, 0xFFFFFF},
      {"Column=-4\nQuality=0\n", 50, 50, 0, 1, 1, false, 0xFFFFFF},
      // Filler cells pad the last row up to the column count: a huge one would fill the disk.
      {"Column=1000\n", 50, 50, 0, 100, 1000, false, 0xFFFFFF},
      {"Column=1001\n", 50, 50, 0, 100, 1000, false, 0xFFFFFF},
      {"Column=10000000\n", 50, 50, 0, 100, 1000, false, 0xFFFFFF},
      {"Column=0x7FFFFFFF\n", 50, 50, 0, 100, 1000, false, 0xFFFFFF},
      // Smooth is a boolean like FillSpace: any number but 0 turns it on, anything else is 0.
      {"Smooth=1\n", 50, 50, 0, 100, 5, false, 0xFFFFFF, true},
      {"Smooth=-1\nFillSpace=1\n", 50, 50, 0, 100, 5, true, 0xFFFFFF, true},
      {"Smooth=0\n", 50, 50, 0, 100, 5, false, 0xFFFFFF, false},
      {"Smooth=yes\n", 50, 50, 0, 100, 5, false, 0xFFFFFF, false},
  };
  for (const auto& c : cases) {
    // Every case has at least one key under the header, so the section counts as present.
    const auto settings = ReadThumbnailSettings(Project(std::string("[Thumbnail]\n") + c.lines));
    // ASSERT stops the iteration before settings is dereferenced when nullopt comes back.
    ASSERT_TRUE(settings) << c.lines;
    EXPECT_EQ(c.width, settings->Width) << c.lines;
    EXPECT_EQ(c.height, settings->Height) << c.lines;
    EXPECT_EQ(c.percent, settings->Percent) << c.lines;
    EXPECT_EQ(c.quality, settings->Quality) << c.lines;
    EXPECT_EQ(c.column, settings->Column) << c.lines;
    EXPECT_EQ(c.fill, settings->FillSpace) << c.lines;
    // SpaceColor accepts 255, 0xFF and $FF00 alike. FillSpace=true reads as false while 2 reads as
    // true, since only numbers count.
    EXPECT_EQ(c.color, settings->SpaceColor) << c.lines;
    EXPECT_EQ(c.smooth, settings->Smooth) << c.lines;
  }
}

TEST_F(ProjectSettingsTest, ThumbnailSectionWithoutKeysCountsAsMissing) {
  // Neither a bare "[Thumbnail]" header nor a file without that section produces settings.
  EXPECT_FALSE(ReadThumbnailSettings(Project("[Thumbnail]\n[Others]\nText1=a\n")));
  EXPECT_FALSE(ReadThumbnailSettings(Project("[InOut]\nImgSrcDir=x\n")));
}

TEST_F(ProjectSettingsTest, TextsAreAlwaysTenInKeyOrder) {
  // The keys are listed out of order, along with Text11 and a blank Text3, to show that position
  // follows the key number and not the order in the file.
  const auto texts = ReadTexts(Project("[Others]\nText10=ten\nText1=one\nText11=no\nText3=\n"));
  // A missing Text2 still takes a slot, so the size is always ten.
  ASSERT_EQ(10u, texts.size());
  EXPECT_EQ("one", texts[0]);
  EXPECT_EQ("", texts[1]);
  EXPECT_EQ("", texts[2]);
  EXPECT_EQ("ten", texts[9]);
}

}  // namespace
}  // namespace vellumix
