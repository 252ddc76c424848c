// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/album_commands.h"

#include <exception>

namespace vellumix {
namespace {

constexpr int kExitFailed = 2;

std::string ThemeNames(const std::vector<Theme>& themes) {
  std::string names;
  for (const Theme& theme : themes) names += (names.empty() ? "" : ", ") + theme.name;
  return names;
}

}  // namespace

CommandReport ListThemes(const std::vector<Theme>& themes, CodePage cp) {
  CommandReport report;
  if (themes.empty()) {
    report.status = kExitFailed;
    report.error = Native("テーマが見つかりません", cp) + "\n";
    return report;
  }
  size_t width = 0;
  for (const Theme& theme : themes) width = std::max(width, theme.name.size());
  for (const Theme& theme : themes) {
    std::string line = theme.name;
    line.resize(width + 2, ' ');
    std::string title = theme.title;
    if (theme.name == kDefaultTheme) title += theme.language == "ja" ? "（標準）" : " (default)";
    line += Native(title, cp);
    if (!theme.description.empty()) line += Native(theme.language == "ja" ? "：" : ": ", cp);
    line += Native(theme.description, cp) + "\n";
    report.out += line;
  }
  return report;
}

CommandReport NewAlbumCommand(const NewAlbumRequest& request, const std::string& theme_name,
                              const std::vector<Theme>& themes, CodePage cp) {
  CommandReport report;
  const std::string name = theme_name.empty() ? std::string(kDefaultTheme) : theme_name;
  const Theme* theme = ThemeNamed(themes, name);
  if (theme == nullptr) {
    report.status = kExitFailed;
    report.error = Native("テーマがありません: ", cp) + name + "\n";
    if (!themes.empty()) {
      report.error += Native("使えるテーマ: ", cp) + ThemeNames(themes) + "\n";
    }
    return report;
  }
  NewAlbum album;
  try {
    album = CreateNewAlbum(request, *theme, cp);
  } catch (const std::exception& refused) {
    report.status = kExitFailed;
    report.error = std::string(refused.what()) + "\n";
    return report;
  }
  report.out = Native("プロジェクトを作成しました: ", cp) + album.project + "\n";
  for (const std::string& path : album.templates) {
    report.out += Native("テンプレート: ", cp) + path + "\n";
  }
  report.out += Native("写真: ", cp) + std::to_string(album.photos) + Native(" 枚", cp) + "\n";
  report.out += Native("出力先: ", cp) + album.output + "\n";
  report.out += Native("作成するには: vellumix-cli ", cp) + album.project + "\n";
  return report;
}

}  // namespace vellumix
