// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/next_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using testing::ProjectFile;
using testing::TempDir;

// Builds an aborted RunResult with the message and template paths that NextStep compares; the
// templates default to empty.
RunResult Aborted(const std::string& message, TemplatePaths templates = {}) {
  RunResult result;
  result.end = RunEnd::kAborted;
  result.message = message;
  result.templates = std::move(templates);
  return result;
}

// A project p.prj with photos in src/ and its album in out/, in a temporary folder.
class NextStepTest : public ::testing::Test {
 protected:
  // OutputDir lies under "missing/", which does not exist, so the folder messages name
  // "missing/out/". A single photo in "src" keeps the photo folder apart from the output.
  NextStepTest() {
    dir_.WriteFile("src/a.jpg", testing::MakeTestJpeg(8, 8));
    dir_.WriteFile("i.htm", "$TOTAL_P$\n");
    project_.Set("InOut", "ImgSrcDir", dir_.Path("src"))
        .Set("InOut", "OutputDir", dir_.Path("missing/out"))
        .Set("Thumbnail", "Width", "8")
        .Set("Template", "IndexPage", "i.htm");
  }
  // Writes the settings to "p.prj" on each call, so a test that calls Set must call this
  // afterwards.
  std::string Project() const { return project_.WriteTo(dir_, "p.prj"); }

  TempDir dir_;
  ProjectFile project_;
};

// A default RunResult is not aborted and gets "". A stop by the user also gets "", since these
// photos are not renamed in place. The image folder is shown as the layout names it, here
// "missing/out/image".
TEST_F(NextStepTest, SaysWhatToDoForEachReason) {
  const std::string project = Project();
  const struct {
    RunResult result;
    std::string next;
  } cases[] = {
      {RunResult{}, ""},
      {Aborted("中止しました"), ""},  // the user stopped it: nothing to mend
      {Aborted("出力先ディレクトリが作成できません"),
       "フォルダー " + dir_.Path("missing/out/") +
           " を作れません。その親のフォルダーがあり、書き込めるかを確かめてください"},
      {Aborted("画像ディレクトリが作成できません"),
       "フォルダー " + dir_.Path("missing/out/image") +
           " を作れません。その親のフォルダーがあり、書き込めるかを確かめてください"},
      {Aborted("サブディレクトリが無指定です"),
       "プロジェクトの [InOut] の SubDirName に名前を書くか、その行を消してください"},
      {Aborted("インデックスページのテンプレートが指定されていません"),
       "テンプレートがありません。新しいアルバム...（vellumix-cli --new）でテーマから作れます"},
      {Aborted("画像ページのテンプレートが見つかりません", {"i.htm", "/x/image.htm", "", ""}),
       "テンプレート /x/image.htm がありません。新しいアルバム...（vellumix-cli --new）でテーマから"
       "作れます"},
      {Aborted("対象となる画像ファイルがありません"),
       "写真のフォルダー " + dir_.Path("src/") + " に JPEG ファイルがあるかを確かめてください"},
  };
  for (const auto& c : cases) {
    // With kUtf8 the messages compare exactly as written here.
    EXPECT_EQ(c.next, NextStep(c.result, project, CodePage::kUtf8)) << c.result.message;
  }
}

// A stopped album whose photos are renamed where they stand is half renamed: the next run may
// meet its own new names.
TEST_F(NextStepTest, AnAlbumRenamedInPlaceSaysHowToFinishIt) {
  // With OutputDir at the root and ImgDirName "src", the image folder is the photo folder, so the
  // photos are renamed in place.
  project_.Set("InOut", "OutputDir", dir_.Root()).Set("InOut", "ImgDirName", "src");
  const std::string project = Project();
  // Both a stop and a failed rename give the advice for a half-renamed album.
  for (const char* message : {"中止しました", "ファイル名の変更に失敗しました"}) {
    EXPECT_THAT(NextStep(Aborted(message), project, CodePage::kUtf8),
                ::testing::HasSubstr("ImgDirName を別のフォルダーにしてください"))
        << message;
  }
}

TEST_F(NextStepTest, PointsToTheCheckerWhenItFindsTheCause) {
  // With these settings and a second photo, the checker finds something in the project.
  project_.Set("InOut", "OutputDir", dir_.Path("out")).Set("InOut", "ImgNameFormat", "same");
  dir_.WriteFile("src/b.jpg", testing::MakeTestJpeg(8, 8));
  const std::string project = Project();
  // This message matches none of the earlier cases, so NextStep falls through to the checker and
  // names the project path.
  EXPECT_EQ("テンプレートの検査（vellumix-cli --check " + project + "）で原因の箇所が分かります",
            NextStep(Aborted("出力ファイル名が重複しています: x"), project, CodePage::kUtf8));
  // kLeaveOut neither runs the checker nor mentions it, so the same run gets "".
  EXPECT_EQ("", NextStep(Aborted("出力ファイル名が重複しています: x"), project, CodePage::kUtf8,
                         CheckerHint::kLeaveOut));
}

}  // namespace
}  // namespace vellumix
