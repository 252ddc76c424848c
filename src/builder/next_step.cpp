// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/next_step.h"

#include <exception>
#include <optional>
#include <string_view>

#include "builder/output_layout.h"
#include "builder/project_check.h"
#include "builder/project_settings.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/translation.h"

namespace vellumix {
namespace {

bool Is(const RunResult& result, std::string_view utf8, CodePage cp) {
  return result.message == Native(utf8, cp);
}

// The three folders of the project as a run makes them; nullopt when its names cannot be read.
std::optional<OutputLayout> LayoutOf(const IniFile& project, CodePage cp) {
  try {
    const FolderSettings folders = ReadFolderSettings(project);
    return OutputLayout(folders.OutputDir, ReadNameSettings(project, folders.NameUpperCase, cp),
                        cp);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The photos are renamed where they stand when the photo folder is the image folder.
bool RenamesInPlace(const IniFile& project, CodePage cp) {
  const std::optional<OutputLayout> layout = LayoutOf(project, cp);
  const FolderSettings folders = ReadFolderSettings(project);
  return layout && !folders.ImgSrcDir.empty() &&
         SameFileOnDisk(folders.ImgSrcDir, layout->ImageFolder());
}

// The folder a run could not make, as it would have made it.
std::string FolderNotMade(const RunResult& result, const IniFile& project, CodePage cp) {
  const std::optional<OutputLayout> layout = LayoutOf(project, cp);
  if (!layout) return std::string();
  if (Is(result, Tr("出力先ディレクトリが作成できません"), cp)) return layout->OutputFolder();
  if (Is(result, Tr("画像ディレクトリが作成できません"), cp)) return layout->ImageFolder();
  if (Is(result, Tr("サブディレクトリが作成できません"), cp)) return layout->SubFolder();
  return std::string();
}

// The template a run did not find, as it resolved it.
std::string TemplateNotFound(const RunResult& result, CodePage cp) {
  const TemplatePaths& paths = result.templates;
  if (Is(result, Tr("インデックスページのテンプレートが見つかりません"), cp))
    return paths.IndexPage;
  if (Is(result, Tr("画像ページのテンプレートが見つかりません"), cp)) return paths.ImagePage;
  if (Is(result, Tr("メニューページのテンプレートが見つかりません"), cp)) return paths.MenuPage;
  if (Is(result, Tr("ブランクページのテンプレートが見つかりません"), cp)) return paths.BlankPage;
  return std::string();
}

// True when the checker finds something in the project: then it shows where, better than any
// general advice.
bool CheckerFindsSomething(const std::string& project_path, CodePage cp) {
  try {
    return !CheckProject(project_path, cp).empty();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string NextStep(const RunResult& result, const std::string& project_path, CodePage cp,
                     CheckerHint checker) {
  if (result.end != RunEnd::kAborted) return std::string();
  const IniFile project(project_path);

  if (const std::string folder = FolderNotMade(result, project, cp); !folder.empty()) {
    return FormatMessage(
        Tr("フォルダー %s を作れません。その親のフォルダーがあり、書き込めるかを確かめてください"),
        {folder}, cp);
  }
  for (const char* key : {"SubDirName", "ImgDirName"}) {
    const bool empty_name = key == std::string_view("SubDirName")
                                ? Is(result, Tr("サブディレクトリが無指定です"), cp)
                                : Is(result, Tr("画像サブディレクトリが無指定です"), cp);
    if (empty_name) {
      return FormatMessage(
          Tr("プロジェクトの [InOut] の %s に名前を書くか、その行を消してください"), {key}, cp);
    }
  }
  if (Is(result, Tr("インデックスページのテンプレートが指定されていません"), cp)) {
    return Native(
        Tr("テンプレートがありません。新しいアルバム...（vellumix-cli --new）でテーマから作れます"),
        cp);
  }
  if (const std::string path = TemplateNotFound(result, cp); !path.empty()) {
    // A message stays one literal, as the catalogue's tools read it.
    // clang-format off
    return FormatMessage(
        Tr("テンプレート %s がありません。新しいアルバム...（vellumix-cli --new）でテーマから作れます"),
        {path}, cp);
    // clang-format on
  }
  if (Is(result, Tr("対象となる画像ファイルがありません"), cp)) {
    return FormatMessage(Tr("写真のフォルダー %s に JPEG ファイルがあるかを確かめてください"),
                         {ReadFolderSettings(project).ImgSrcDir}, cp);
  }
  const bool in_place = RenamesInPlace(project, cp);
  if (in_place && (Is(result, Tr("ファイル名の変更に失敗しました"), cp) ||
                   Is(result, Tr("中止しました"), cp))) {
    // A stopped run leaves some photos with their new names and the rest with their own; the
    // next run numbers them all again, and a new name can meet a photo that already has it.
    // A message stays one literal, as the catalogue's tools read it.
    // clang-format off
    return Native(
        Tr("一部の写真だけが新しい名前のままです。番号がぶつかるときは ImgDirName を別のフォルダーにしてください"),
        cp);
    // clang-format on
  }
  if (Is(result, Tr("中止しました"), cp))
    return std::string();  // the user stopped it: nothing to mend
  if (checker == CheckerHint::kSuggest && CheckerFindsSomething(project_path, cp)) {
    return FormatMessage(
        Tr("テンプレートの検査（vellumix-cli --check %s）で原因の箇所が分かります"), {project_path},
        cp);
  }
  return std::string();
}

}  // namespace vellumix
