// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/themes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;

// A theme `name` in `folder` of `temp`, with the templates `templates` in both languages.
void WriteTheme(const TempDir& temp, const std::string& folder, const std::string& name,
                const std::string& ini,
                const std::vector<std::string>& templates = {"index.tpl.htm", "image.tpl.htm"}) {
  // Every template gets the same "<p>" body in both ja/ and en/, so one call serves tests in
  // either language.
  const std::string root = folder + "/" + name + "/";
  temp.WriteFile(root + "theme.ini", ini);
  for (const char* language : {"ja/", "en/"}) {
    for (const std::string& file : templates) {
      temp.WriteFile(std::string(root).append(language).append(file), "<p>");
    }
  }
}

std::vector<std::string> Names(const std::vector<Theme>& themes) {
  std::vector<std::string> names;
  names.reserve(themes.size());
  for (const Theme& theme : themes) names.push_back(theme.name);
  return names;
}

TEST(ThemesTest, ReadsATheme) {
  TempDir temp;
  // Index, image and blank are written, but no menu template, so menu must come back "" while
  // blank is found.
  WriteTheme(temp, "themes", "grid",
             "[ja]\nTitle=グリッド\nDescription=写真の格子\n"
             "[en]\nTitle=Photo grid\nDescription=A grid of photos\n"
             "[Thumbnail]\nWidth=480\nHeight=360\nColumn=5\nQuality=80\n",
             {"index.tpl.htm", "image.tpl.htm", "blank.tpl.htm"});
  // The preview's contents are never read; only its existence sets the path.
  temp.WriteFile("themes/grid/preview.png", "png");

  const std::vector<Theme> en = FindThemes({temp.Path("themes")}, "en");
  ASSERT_EQ(1u, en.size());
  const Theme& theme = en[0];
  EXPECT_EQ("grid", theme.name);
  EXPECT_EQ("en", theme.language);
  EXPECT_EQ(temp.Path("themes/grid/"), theme.folder);
  EXPECT_EQ(temp.Path("themes/grid/en/"), theme.template_folder);
  EXPECT_EQ("Photo grid", theme.title);
  EXPECT_EQ("A grid of photos", theme.description);
  EXPECT_EQ(temp.Path("themes/grid/preview.png"), theme.preview);
  EXPECT_EQ(480, theme.thumbnail.Width);
  EXPECT_EQ(360, theme.thumbnail.Height);
  EXPECT_EQ(5, theme.thumbnail.Column);
  EXPECT_EQ(80, theme.thumbnail.Quality);
  EXPECT_EQ("index.tpl.htm", theme.index);
  EXPECT_EQ("image.tpl.htm", theme.image);
  EXPECT_EQ("", theme.menu);
  EXPECT_EQ("blank.tpl.htm", theme.blank);

  // The same theme read in ja gets its title from the [ja] section and its templates from ja/.
  const std::vector<Theme> ja = FindThemes({temp.Path("themes")}, "ja");
  ASSERT_EQ(1u, ja.size());
  EXPECT_EQ("グリッド", ja[0].title);
  EXPECT_EQ(temp.Path("themes/grid/ja/"), ja[0].template_folder);
}

TEST(ThemesTest, OnlyWholeThemesCountAndTheFirstFolderWins) {
  TempDir temp;
  // "grid" appears in both mine and shipped. Because mine is listed first, its title must be the
  // one kept.
  WriteTheme(temp, "mine", "grid", "[en]\nTitle=My grid\n");
  WriteTheme(temp, "shipped", "grid", "[en]\nTitle=Shipped grid\n");
  WriteTheme(temp, "shipped", "classic", "[en]\nTitle=Classic\n");
  // Each entry here must be left out: a theme missing image.tpl.htm, one without theme.ini, a
  // hidden folder, and a plain file.
  WriteTheme(temp, "shipped", "no-image-page", "[en]\n", {"index.tpl.htm"});
  temp.WriteFile("shipped/no-ini/en/index.tpl.htm", "<p>");
  temp.WriteFile("shipped/no-ini/en/image.tpl.htm", "<p>");
  WriteTheme(temp, "shipped", ".hidden", "[en]\n");
  temp.WriteFile("shipped/a-file", "");

  const std::vector<Theme> themes =
      FindThemes({temp.Path("missing"), temp.Path("mine"), temp.Path("shipped") + "/"}, "en");
  // Only classic and grid survive, returned in name order regardless of folder order.
  EXPECT_THAT(Names(themes), ElementsAre("classic", "grid"));
  ASSERT_NE(nullptr, ThemeNamed(themes, "grid"));
  EXPECT_EQ("My grid", ThemeNamed(themes, "grid")->title);
  EXPECT_EQ(nullptr, ThemeNamed(themes, "dark"));
}

TEST(ThemesTest, ATitleMissingOrABoxOutOfRangeHasASaneDefault) {
  TempDir temp;
  // No [ja] section, so the title falls back to "plain". Width 0 clamps up to 16 and Height 99999
  // down to 4096.
  WriteTheme(temp, "themes", "plain", "[Thumbnail]\nWidth=0\nHeight=99999\n");
  const std::vector<Theme> themes = FindThemes({temp.Path("themes")}, "ja");
  ASSERT_EQ(1u, themes.size());
  EXPECT_EQ("plain", themes[0].title);
  EXPECT_EQ("", themes[0].preview);
  EXPECT_EQ(16, themes[0].thumbnail.Width);
  EXPECT_EQ(4096, themes[0].thumbnail.Height);
}

TEST(ThemesTest, FoldersAreTheUsersThenTheBuildTreesThenTheInstalledOnes) {
  EXPECT_THAT(ThemeFolders("/opt/vx/bin/vellumix-cli", "/data", "/home/u"),
              ElementsAre("/data/vellumix/themes/", "/opt/vx/bin/themes/",
                          "/opt/vx/bin/../share/vellumix/themes/"));
  // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
  EXPECT_THAT(ThemeFolders("/usr/bin/vellumix", "relative", "/home/u"),
              ElementsAre("/home/u/.local/share/vellumix/themes/", "/usr/bin/themes/",
                          "/usr/bin/../share/vellumix/themes/"));
  // With neither variable set, no user folder is added, leaving only the two beside the
  // executable.
  EXPECT_THAT(ThemeFolders("/usr/bin/vellumix", "", ""),
              ElementsAre("/usr/bin/themes/", "/usr/bin/../share/vellumix/themes/"));
}

}  // namespace
}  // namespace vellumix
