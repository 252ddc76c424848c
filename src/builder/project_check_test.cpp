// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/project_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "testing/files.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::ProjectFile;
using testing::TempDir;

// A key of the project a case sets; a null key drops the whole section.
struct Key {
  const char* section;
  const char* key;
  const char* value;
};

constexpr const char* kIndex =
    "<h1>$TEXT1$</h1>\n<!--THUMBNAIL-->\n<a href=\"$HREF$\">$INDEX$</a>\n<!--THUMBNAIL-->\n";
constexpr const char* kImage = "<img src=\"$IMG_SRC$\">\n";

// The lines as vellumix-cli --check prints them.
std::string Printed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Two photos and a project that builds cleanly; each case spoils one thing of it.
class ProjectCheckTest : public ::testing::Test {
 protected:
  ProjectCheckTest() {
    dir_.WriteFile("photos/a.jpg", testing::MakeTestJpeg(16, 12));
    dir_.WriteFile("photos/b.jpg", testing::MakeTestJpeg(12, 16));
  }

  // Writes the project with `keys` changed and the templates given, and returns its path.
  std::string Write(const std::vector<Key>& keys, const char* index, const char* image,
                    const char* menu) const {
    ProjectFile project;
    project.Set("InOut", "ImgSrcDir", dir_.Path("photos"))
        .Set("InOut", "OutputDir", dir_.Path("out"))
        .Set("Thumbnail", "Width", "50")
        .Set("Thumbnail", "Column", "3")
        .Set("Others", "Text1", "Title")
        .Set("Template", "IndexPage", "index.htm")
        .Set("Template", "ImagePage", "image.htm");
    for (const Key& k : keys) {
      if (k.key == nullptr) {
        project.RemoveSection(k.section);
      } else {
        project.Set(k.section, k.key, k.value);
      }
    }
    if (index != nullptr) dir_.WriteFile("index.htm", index);
    if (image != nullptr) dir_.WriteFile("image.htm", image);
    if (menu != nullptr) dir_.WriteFile("menu.htm", menu);
    return project.WriteTo(dir_, "p.prj");
  }

  // The project's findings as the command line prints them, with the test's folder written
  // "{dir}" so the expected lines can be typed out.
  std::vector<std::string> Check(const std::vector<Key>& keys, const char* index = kIndex,
                                 const char* image = kImage, const char* menu = nullptr,
                                 CheckScope scope = CheckScope::kEverything) const {
    std::vector<std::string> lines;
    for (const CheckFinding& finding :
         CheckProject(Write(keys, index, image, menu), CodePage::kUtf8, scope)) {
      std::string line = FindingLine(finding);
      for (size_t at = line.find(dir_.Root()); at != std::string::npos;
           at = line.find(dir_.Root())) {
        line.replace(at, dir_.Root().size(), "{dir}");
      }
      lines.push_back(line);
    }
    return lines;
  }

  TempDir dir_;
};

TEST_F(ProjectCheckTest, CleanProjectHasNoFinding) {
  EXPECT_THAT(Check({}), IsEmpty());
  // Dollar signs of prices and scripts, lower-case names and a text that is set but empty are
  // no problem either.
  EXPECT_THAT(Check({{"Others", "Text2", ""}}, kIndex,
                    "<p>$5 and $6, $lower$ $ $$</p>\n<script>var $x = $('#a');</script>\n"
                    "<p>$TEXT2$ $CUR_P$ / $TOTAL_P$</p>\n<!--IF_FIRST-->\n<!--ELSE-->\n"
                    "<a href=\"$PREV_PAGE$\">&lt;</a>\n<!--ENDIF-->\n"),
              IsEmpty());
}

TEST_F(ProjectCheckTest, TemplateLinesGiveOneFindingEach) {
  const struct {
    std::vector<Key> keys;
    const char* index;
    const char* image;
    const char* menu;
    std::string expected;  // the lines --check prints
  } cases[] = {
      // Names that are no placeholder, with the likely one when it is close.
      {{},
       kIndex,
       "<img src=\"$IMG_SCR$\" alt=\"$CAPTOIN$ $WHATEVER$ $TEXT11$\">\n",
       nullptr,
       "{dir}/image.htm:1: $IMG_SCR$ はプレースホルダーではありません。$IMG_SRC$ のことですか？\n"
       "{dir}/image.htm:1: $CAPTOIN$ はプレースホルダーではありません。$CAPTION$ のことですか？\n"
       "{dir}/image.htm:1: $WHATEVER$ はプレースホルダーではありません\n"
       "{dir}/image.htm:1: $TEXT11$ はプレースホルダーではありません。$TEXT1$ のことですか？\n"},
      // Placeholders where no step of the build fills them.
      {{},
       "$CUR_P$\n$SRC$\n<!--THUMBNAIL-->\n$SRC$ $TAKEN$\n<!--THUMBNAIL-->\n$TAKEN$\n$MENU_PAGE$\n",
       "$SUB_DIR$ $SER_NO$ $THUMB_COL$\n",
       nullptr,
       "{dir}/index.htm:1: $CUR_P$ はインデックスページでは置き換えられません\n"
       "{dir}/index.htm:2: $SRC$ はサムネイルセクションの中でだけ置き換えられます\n"
       "{dir}/index.htm:6: $TAKEN$ はサムネイルセクションの中でだけ置き換えられます\n"
       "{dir}/index.htm:7: $MENU_PAGE$ "
       "はメニューページのテンプレートが指定されていないため置き換えられません\n"
       "{dir}/image.htm:1: $SUB_DIR$ は画像ページでは置き換えられません\n"
       "{dir}/image.htm:1: $SER_NO$ は ImgNameFormat と ThmNameFormat でだけ置き換えられます\n"
       "{dir}/image.htm:1: $THUMB_COL$ は画像ページでは置き換えられません\n"},
      {{{"Template", "MenuPage", "menu.htm"}},
       "$MENU_PAGE$ $BLANK_PAGE$\n<!--THUMBNAIL-->\n$HREF$\n<!--THUMBNAIL-->\n",
       kImage,
       "$THUMB_COL$ $FIRST_PAGE$\n<!--THUMBNAIL-->\n$HREF$ $IMG_SRC$\n<!--THUMBNAIL-->\n",
       "{dir}/index.htm:1: $BLANK_PAGE$ "
       "はブランクページのテンプレートが指定されていないため置き換えられません\n"
       "{dir}/menu.htm:1: $THUMB_COL$ はメニューページでは置き換えられません\n"
       "{dir}/menu.htm:1: $FIRST_PAGE$ はメニューページでは置き換えられません\n"
       "{dir}/menu.htm:3: $IMG_SRC$ はメニューページでは置き換えられません\n"},
      // Without thumbnails the index's cells and $THUMB_COL$ are never filled.
      {{{"Thumbnail", nullptr, nullptr}},
       "<table class=\"c$THUMB_COL$\">\n<!--THUMBNAIL-->\n<td>$HREF$</td>\n<!--THUMBNAIL-->\n",
       kImage,
       nullptr,
       "{dir}/index.htm:1: $THUMB_COL$ は [Thumbnail] セクションがないため置き換えられません\n"
       "{dir}/index.htm:2: [Thumbnail] "
       "セクションがないため、サムネイルセクションには何も出力されません\n"},
      // A text whose key is missing; one set empty on purpose is no finding.
      {{{"Others", "Text3", ""}},
       kIndex,
       "$TEXT2$ $TEXT3$\n$TEXT2$\n",
       nullptr,
       "{dir}/image.htm:1: $TEXT2$ に入る [Others] の Text2 がありません: "
       "空の文字列に置き換えられます\n"
       "{dir}/image.htm:2: $TEXT2$ に入る [Others] の Text2 がありません: "
       "空の文字列に置き換えられます\n"},
      // Blocks that do not open, close or nest as meant.
      {{},
       kIndex,
       "<!--ELSE-->\n<!--ENDIF-->\n<!--IF_LAST-->\n<!--IF_FIRST-->\n<!--ELSE-->\n<!--ELSE-->\n"
       "<!--ENDIF-->\n<!--IF $NOPE$-->\n<!--IF $CAPTION$-->\n",
       nullptr,
       "{dir}/image.htm:1: <!--ELSE--> に対応する IF がないため、そのまま出力されます\n"
       "{dir}/image.htm:2: <!--ENDIF--> に対応する IF がないため、そのまま出力されます\n"
       "{dir}/image.htm:4: <!--IF_FIRST--> は <!--IF_FIRST--> や <!--IF_LAST--> "
       "のブロックの中では働かず、そのまま出力されます\n"
       "{dir}/image.htm:6: <!--ELSE--> がこのブロックで二つ目のため、そのまま出力されます\n"
       "{dir}/image.htm:8: <!--IF $NOPE$--> の名前は条件に使えないため、そのまま出力されます\n"
       "{dir}/image.htm:9: <!--IF $CAPTION$--> が <!--ENDIF--> で閉じられていません\n"},
      // Markers in a template or place where they are ordinary lines; a cell's block ends with
      // the cell.
      {{{"Template", "BlankPage", "blank.htm"}},
       "<!--IF_FIRST-->\n<!--IF $TITLE$-->\n<!--ENDIF-->\n<!--THUMBNAIL-->\n<!--IF $TITLE$-->\n"
       "$HREF$\n<!--THUMBNAIL-->\n",
       "<!--THUMBNAIL-->\n",
       nullptr,
       "{dir}/index.htm:1: <!--IF_FIRST--> は画像ページでだけ働きます: "
       "ここではそのまま出力されます\n"
       "{dir}/index.htm:2: <!--IF $TITLE$--> "
       "は画像ページとサムネイルセクションの中でだけ働きます: ここではそのまま出力されます\n"
       "{dir}/index.htm:3: <!--ENDIF--> は画像ページとサムネイルセクションの中でだけ働きます: "
       "ここではそのまま出力されます\n"
       "{dir}/index.htm:5: <!--IF $TITLE$--> が <!--ENDIF--> で閉じられていません\n"
       "{dir}/image.htm:1: <!--THUMBNAIL--> はインデックスページとメニューページでだけ働きます: "
       "ここではそのまま出力されます\n"
       "{dir}/blank.htm: ブランクページのテンプレートが見つかりません\n"},
      // The thumbnail section's markers: one alone, one too many.
      {{},
       "<!--THUMBNAIL-->\n$HREF$\n",
       kImage,
       nullptr,
       "{dir}/index.htm:1: <!--THUMBNAIL--> に対になる二つ目の行がありません: "
       "ここから後の行はすべてページから消えます\n"},
      {{},
       "<!--THUMBNAIL-->\n$HREF$\n<!--THUMBNAIL-->\n<!--THUMBNAIL-->\n",
       kImage,
       nullptr,
       "{dir}/index.htm:4: <!--THUMBNAIL--> は三つ目以降のため働かず、そのまま出力されます\n"},
      // Lines that look like markers but are not, where the marker would work.
      {{},
       "<!--THUMBNAIL-->\n$HREF$\n <!--THUMBNAIL-->\n<!--thumbnail-->\n<!--THUMBNAIL-->\n",
       "<!--IF_FIRST-->\n<!-- ELSE -->\n<!--endif-->\n\t<!--IF_LAST-->\n<!--if $caption$-->\n"
       "<!--ENDIF-->\n",
       nullptr,
       "{dir}/index.htm:3: 目印の行として読まれません: 前後に空白のない <!--THUMBNAIL--> "
       "だけの行にしてください\n"
       "{dir}/index.htm:4: 目印の行として読まれません: 前後に空白のない <!--THUMBNAIL--> "
       "だけの行にしてください\n"
       "{dir}/image.htm:2: 目印の行として読まれません: 前後に空白のない <!--ELSE--> "
       "だけの行にしてください\n"
       "{dir}/image.htm:3: 目印の行として読まれません: 前後に空白のない <!--ENDIF--> "
       "だけの行にしてください\n"
       "{dir}/image.htm:4: 目印の行として読まれません: 前後に空白のない <!--IF_LAST--> "
       "だけの行にしてください\n"
       "{dir}/image.htm:5: 目印の行として読まれません: 前後に空白のない <!--IF $CAPTION$--> "
       "だけの行にしてください\n"},
      // The index, menu and blank pages get their own placeholders before the texts, image pages
      // after them.
      {{{"Others", "Text2", "$SUB_DIR$ $CUR_P$"}},
       "$TEXT2$\n",
       "$TEXT2$\n",
       nullptr,
       "{dir}/index.htm:1: $SUB_DIR$ は Text2 の中にあるため置き換えられず、そのまま出力されます\n"
       "{dir}/index.htm:1: $CUR_P$ はインデックスページでは置き換えられません\n"
       "{dir}/image.htm:1: $SUB_DIR$ は画像ページでは置き換えられません\n"},
      // The texts go in before markers are read, as a build puts them in.
      {{{"Others", "Text2", "<!--IF_FIRST-->"}},
       kIndex,
       "$TEXT2$\nfirst\n",
       nullptr,
       "{dir}/image.htm:1: <!--IF_FIRST--> が <!--ENDIF--> で閉じられていません\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Printed(Check(c.keys, c.index, c.image, c.menu))) << c.image;
  }
}

TEST_F(ProjectCheckTest, ProjectFindingsNameTheKeyAndTheValueUsed) {
  const struct {
    std::vector<Key> keys;
    std::string expected;  // the lines --check prints
  } cases[] = {
      {{{"Thumbnail", "Width", "0"},
        {"Thumbnail", "Height", "99999"},
        {"Thumbnail", "Column", "0x7FFFFFFF"},
        {"Thumbnail", "Percent", "150"},
        {"Thumbnail", "Quality", "0"}},
       "{dir}/p.prj:5: [Thumbnail] Width=0 は範囲外のため 1 として扱われます\n"
       "{dir}/p.prj:6: [Thumbnail] Column=0x7FFFFFFF は範囲外のため 1000 として扱われます\n"
       "{dir}/p.prj:7: [Thumbnail] Height=99999 は範囲外のため 16384 として扱われます\n"
       "{dir}/p.prj:8: [Thumbnail] Percent=150 は範囲外のため 100 として扱われます\n"
       "{dir}/p.prj:9: [Thumbnail] Quality=0 は範囲外のため 1 として扱われます\n"},
      {{{"Thumbnail", "Percent", "-5"}},
       "{dir}/p.prj:7: [Thumbnail] Percent=-5 は負の値のため、サムネイルは 1×1 "
       "ピクセルになります\n"},
      {{{"InOut", "CopySize", "-5"}, {"InOut", "CopyQuality", "101"}, {"InOut", "SortBy", "size"}},
       "{dir}/p.prj:4: [InOut] CopySize=-5 は範囲外のため 0 として扱われます\n"
       "{dir}/p.prj:5: [InOut] CopyQuality=101 は範囲外のため 100 として扱われます\n"
       "{dir}/p.prj:6: [InOut] SortBy=size は使えない値のため name として扱われます\n"},
      {{{"Template", "IndexPage", ""}},
       "{dir}/p.prj:10: インデックスページのテンプレートが指定されていません\n"},
      {{{"InOut", "OutputDir", ""}}, "{dir}/p.prj:3: [InOut] OutputDir が指定されていません\n"},
      {{{"InOut", "ImgSrcDir", "{dir}/none"}},
       "{dir}/p.prj:2: 写真のフォルダーがありません: {dir}/none/\n"},
      {{{"InOut", "ImgSrcDir", "{dir}"}}, "{dir}/p.prj:2: 対象となる画像ファイルがありません\n"},
      // What only the plan of the whole run shows.
      {{{"InOut", "ImgNameFormat", "same"}},
       "{dir}/p.prj: 出力ファイル名が重複しています: {dir}/out/image/same.jpg\n"},
      {{{"InOut", "OutputDir", "{dir}"},
        {"InOut", "SubDirName", "photos"},
        {"InOut", "ThmNameFormat", "$ORG_NAME$"}},
       "{dir}/p.prj: 元画像を上書きできません: {dir}/photos/a.jpg\n"},
  };
  for (const auto& c : cases) {
    std::vector<Key> keys;
    std::vector<std::string> values;  // kept alive for the keys that point into them
    values.reserve(c.keys.size());
    for (const Key& k : c.keys) {
      std::string value = k.value;
      if (value.starts_with("{dir}")) value.replace(0, 5, dir_.Root());
      values.push_back(value);
      keys.push_back({k.section, k.key, values.back().c_str()});
    }
    EXPECT_EQ(c.expected, Printed(Check(keys)));
  }
}

TEST_F(ProjectCheckTest, TemplateThatCannotBeReadIsOneFinding) {
  dir_.MakeDir("folder.htm");
  // Sparse: refused for its size before a byte of it is read.
  dir_.WriteFile("huge.htm", "");
  std::filesystem::resize_file(dir_.Path("huge.htm"), (uint64_t{64} << 20) + 1);
  EXPECT_THAT(Check({{"Template", "ImagePage", "folder.htm"},
                     {"Template", "MenuPage", "gone.htm"},
                     {"Template", "BlankPage", "huge.htm"}},
                    "$NOPE$\n", nullptr),
              ElementsAreArray({"{dir}/index.htm:1: $NOPE$ はプレースホルダーではありません",
                                "{dir}/folder.htm: 画像ページのテンプレートが見つかりません",
                                "{dir}/gone.htm: メニューページのテンプレートが見つかりません",
                                "{dir}/huge.htm: larger than 64 MiB"}));
}

TEST_F(ProjectCheckTest, MessagesAreInTheCodePage) {
  const std::vector<CheckFinding> findings =
      CheckProject(Write({}, kIndex, "$NOPE$\n", nullptr), CodePage::kCp932);
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ(Native("$NOPE$ はプレースホルダーではありません", CodePage::kCp932),
            findings[0].message);
}

TEST_F(ProjectCheckTest, PhotoThatIsNoJpegIsNamed) {
  dir_.WriteFile("photos/c.jpg", "not a photo");
  EXPECT_THAT(Check({}),
              ElementsAreArray({"{dir}/photos/c.jpg: Not a JPEG file: starts with 0x6e 0x6f"}));
}

// After a build that finished, the checker looks at the project and its templates only: the
// build has read the photos and passed its plan. A photo spoilt since is then the next build's
// to report.
TEST_F(ProjectCheckTest, AfterAFinishedBuildThePhotosAndPlanAreLeftOut) {
  dir_.WriteFile("photos/c.jpg", "not a photo");
  const std::vector<Key> keys = {{"Thumbnail", "Width", "0"}};
  EXPECT_THAT(
      Check(keys, kIndex, "$NOPE$\n"),
      ElementsAreArray({"{dir}/p.prj:5: [Thumbnail] Width=0 は範囲外のため 1 として扱われます",
                        "{dir}/image.htm:1: $NOPE$ はプレースホルダーではありません",
                        "{dir}/photos/c.jpg: Not a JPEG file: starts with 0x6e 0x6f"}));
  EXPECT_THAT(
      Check(keys, kIndex, "$NOPE$\n", nullptr, CheckScope::kAfterFinishedBuild),
      ElementsAreArray({"{dir}/p.prj:5: [Thumbnail] Width=0 は範囲外のため 1 として扱われます",
                        "{dir}/image.htm:1: $NOPE$ はプレースホルダーではありません"}));
}

TEST_F(ProjectCheckTest, WritesNothing) {
  // A finding in a template leaves the plan to be made in full: every read a build does before
  // its first write.
  const std::string project = Write({}, kIndex, "$NOPE$\n", nullptr);
  const auto before = testing::TreeSnapshot(dir_.Root());
  EXPECT_THAT(CheckProject(project, CodePage::kUtf8), ::testing::SizeIs(1));
  EXPECT_EQ(before, testing::TreeSnapshot(dir_.Root())) << "no folder, no file, no record";
}

TEST_F(ProjectCheckTest, ProjectThatCannotBeReadThrows) {
  dir_.MakeDir("folder.prj");
  for (const char* name : {"missing.prj", "folder.prj"}) {
    EXPECT_THROW(CheckProject(dir_.Path(name), CodePage::kUtf8), Failure) << name;
  }
}

}  // namespace
}  // namespace vellumix
