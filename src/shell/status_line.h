// SPDX-License-Identifier: GPL-2.0-or-later
// What the window's status line says: after a run, where the album is, what to do next, and
// whether the templates have problems; after a folder choice, how many photos it holds. Texts
// are in the code page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "builder/build_run.h"
#include "platform/code_page.h"
#include "platform/ini_file.h"

namespace vellumix {

// The index page of the album of `project` as a build would write it now: OutputDir joined with
// IndexName and HtmlExt (upper case with NameUpperCase). "" when the project names no output
// folder, or names that a build refuses.
std::string AlbumIndexPage(const IniFile& project, CodePage cp = ActiveCodePage());

// How a run ended, as far as the status line tells it.
struct RunSummary {
  RunEnd end = RunEnd::kFinished;
  std::string index_page;       // finished: the album's index page; "" when unknown
  bool browser_failed = false;  // finished: the index page could not be handed to a browser
  std::string next_step;        // aborted: NextStep's line; "" when it has none
  size_t findings = 0;          // what the template checker found after the run
};

// What applies of the following, in this order, two spaces apart:
//   "テンプレートに <n> 件の問題があります（メニューの「テンプレートの検査」で一覧）" when the
//   checker found something;
//   finished: "インデックスページ: <path>", or "ブラウザを起動できません: <path>" when the
//   browser failed; aborted: the next step.
// "" when none applies.
std::string StatusAfterRun(const RunSummary& summary, CodePage cp = ActiveCodePage());

// What the template checker's own item concludes with, in the log and the status line:
// "テンプレートに <n> 件の問題があります", or "テンプレートに問題はありません".
std::string FindingsSummary(size_t findings, CodePage cp = ActiveCodePage());

// "ブラウザを起動できません: <path>".
std::string BrowserFailure(const std::string& path, CodePage cp = ActiveCodePage());

// "写真 <n> 枚", after the photo folder was chosen.
std::string PhotoCount(int photos, CodePage cp = ActiveCodePage());

}  // namespace vellumix
