// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/album_commands.h"

#include <exception>

#include "platform/translation.h"

namespace vellumix {
namespace {

// Every failure of these commands exits with status 2.
constexpr int kExitFailed = 2;

// `message` (UTF-8) in the code page, with `value` for its "%s", as a line.
std::string Said(std::string_view message, const std::string& value, CodePage cp) {
  // FormatMessage fills the "%s" and converts to the code page; the newline is added after that,
  // so each call yields one whole line.
  return FormatMessage(message, {value}, cp) + "\n";
}

std::string ThemeNames(const std::vector<Theme>& themes) {
  std::string names;
  // This joins names with ", ", putting no separator before the first.
  for (const Theme& theme : themes) names += (names.empty() ? "" : ", ") + theme.name;
  return names;
}

}  // namespace

CommandReport ListThemes(const std::vector<Theme>& themes, CodePage cp) {
  CommandReport report;
  // With no themes there is nothing to list, so the report carries only the error and status 2.
  if (themes.empty()) {
    report.status = kExitFailed;
    report.error = Said(Tr("テーマが見つかりません"), "", cp);
    return report;
  }
  // Each name is padded to the longest name plus two spaces so the titles line up. With "a" and
  // "abc", width is 3 and "a" becomes five characters.
  size_t width = 0;
  for (const Theme& theme : themes) width = std::max(width, theme.name.size());
  for (const Theme& theme : themes) {
    std::string line = theme.name;
    line.resize(width + 2, ' ');
    std::string title = theme.title;
    // The default mark and the description separator follow each theme's own language, not the
    // code page.
    if (theme.name == kDefaultTheme) title += theme.language == "ja" ? "（標準）" : " (default)";
    if (!theme.description.empty()) {
      title += (theme.language == "ja" ? "：" : ": ") + theme.description;
    }
    // Only the title text goes through Native; the name is written as it is.
    line += Native(title, cp) + "\n";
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
    report.error = Said(Tr("テーマがありません: %s"), name, cp);
    // The list of usable names is added only when at least one theme exists.
    if (!themes.empty()) report.error += Said(Tr("使えるテーマ: %s"), ThemeNames(themes), cp);
    return report;
  }
  NewAlbum album;
  try {
    album = CreateNewAlbum(request, *theme, cp);
  } catch (const std::exception& refused) {
    report.status = kExitFailed;
    // The refusal message is passed on as it is, without Said or a code page conversion.
    report.error = std::string(refused.what()) + "\n";
    return report;
  }
  report.out = Said(Tr("プロジェクトを作成しました: %s"), album.project, cp);
  for (const std::string& path : album.templates)
    report.out += Said(Tr("テンプレート: %s"), path, cp);
  // TrN picks the singular or plural form from the photo count.
  report.out +=
      Said(TrN("写真: %d 枚", "写真: %d 枚", album.photos), std::to_string(album.photos), cp);
  report.out += Said(Tr("出力先: %s"), album.output, cp);
  report.out += Said(Tr("アルバムを作成するには: vellumix-cli %s"), album.project, cp);
  return report;
}

}  // namespace vellumix
