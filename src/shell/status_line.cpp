// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/status_line.h"

#include "builder/output_layout.h"
#include "builder/project_settings.h"
#include "platform/errors.h"

namespace vellumix {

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
  const auto add = [&](const std::string& piece) {
    if (piece.empty()) return;
    if (!status.empty()) status += "  ";
    status += piece;
  };
  if (summary.findings > 0) {
    add(FindingsSummary(summary.findings, cp) +
        Native("（メニューの「テンプレートの検査」で一覧）", cp));
  }
  if (summary.end == RunEnd::kFinished && !summary.index_page.empty()) {
    add(summary.browser_failed ? BrowserFailure(summary.index_page, cp)
                               : Native("インデックスページ: ", cp) + summary.index_page);
  }
  if (summary.end == RunEnd::kAborted) add(summary.next_step);
  return status;
}

std::string FindingsSummary(size_t findings, CodePage cp) {
  if (findings == 0) return Native("テンプレートに問題はありません", cp);
  return Native("テンプレートに ", cp) + std::to_string(findings) +
         Native(" 件の問題があります", cp);
}

std::string BrowserFailure(const std::string& path, CodePage cp) {
  return Native("ブラウザを起動できません: ", cp) + path;
}

std::string PhotoCount(int photos, CodePage cp) {
  return Native("写真 ", cp) + std::to_string(photos) + Native(" 枚", cp);
}

}  // namespace vellumix
