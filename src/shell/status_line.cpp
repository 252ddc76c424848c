// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/status_line.h"

#include "builder/output_layout.h"
#include "builder/project_settings.h"
#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {

// Returns the index page file as OutputLayout names it for the project's output folder. The result
// is "" when no output folder is set, or when reading the name settings or laying out the output
// raises Abort or Failure; those exceptions are not passed on.
std::string AlbumIndexPage(const IniFile& project, CodePage cp) {
  const FolderSettings folders = ReadFolderSettings(project);
  if (folders.OutputDir.empty()) return std::string();
  try {
    const NameSettings names = ReadNameSettings(project, folders.NameUpperCase, cp);
    return OutputLayout(folders.OutputDir, names, cp).IndexPageFile();
  } catch (const Abort&) {
  } catch (const Failure&) {
  }
  return std::string();  // a build stops before it writes any page
}

std::string StatusAfterRun(const RunSummary& summary, CodePage cp) {
  std::string status;
  // Pieces are joined with two spaces, and empty ones are dropped, so a missing piece leaves no
  // stray separator.
  const auto add = [&](const std::string& piece) {
    if (piece.empty()) return;
    if (!status.empty()) status += "  ";
    status += piece;
  };
  if (summary.findings > 0) {
    add(FindingsSummary(summary.findings, cp) +
        Native(Tr("（メニューの「テンプレートの検査」で一覧）"), cp));
  }
  // The index page is named only after a finished run. When the browser failed to start,
  // BrowserFailure's line takes the place of the plain one.
  if (summary.end == RunEnd::kFinished && !summary.index_page.empty()) {
    add(summary.browser_failed ? BrowserFailure(summary.index_page, cp)
                               : Native(Tr("インデックスページ: "), cp) + summary.index_page);
  }
  // Only an aborted run's next step is shown; when it is "", nothing is added.
  if (summary.end == RunEnd::kAborted) add(summary.next_step);
  return status;
}

std::string FindingsSummary(size_t findings, CodePage cp) {
  if (findings == 0) return Native(Tr("テンプレートに問題はありません"), cp);
  // TrN gets the count to choose the plural form, and FormatMessage fills %d with it in decimal: 3
  // findings read "テンプレートに 3 件の問題があります".
  return FormatMessage(
      TrN("テンプレートに %d 件の問題があります", "テンプレートに %d 件の問題があります", findings),
      {std::to_string(findings)}, cp);
}

std::string BrowserFailure(const std::string& path, CodePage cp) {
  return Native(Tr("ブラウザを起動できません: "), cp) + path;
}

std::string PhotoCount(int photos, CodePage cp) {
  // TrN takes the count as unsigned long for its plural choice; the text shows the int as
  // std::to_string writes it.
  return FormatMessage(TrN("写真 %d 枚", "写真 %d 枚", static_cast<unsigned long>(photos)),
                       {std::to_string(photos)}, cp);
}

}  // namespace vellumix
