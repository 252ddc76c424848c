// SPDX-License-Identifier: GPL-2.0-or-later
// What opening a project and running a build do to the window's state: the caption, the folders,
// the buttons, the flags and the outcome of the last run. The builder returns values; these
// functions put them where the window keeps them, on the window's thread.
//
//   OpenProject(state, log);                      // a project opened (or reopened)
//   RunRequest request = StartRun(state, log);    // reopened, the log begun, the buttons off
//   ... ExecuteRun(request, ...) on any thread ...
//   FinishRun(state, result, log);                // the outcome kept, the buttons on
#pragma once

#include <optional>

#include "builder/build_run.h"
#include "builder/run_log.h"
#include "platform/code_page.h"
#include "shell/vellumix_state.h"

namespace vellumix {

// Does nothing when ProjectPath is empty. Otherwise re-creates ProjectIni, opens the project
// (a fresh log with "Project File = " + path; a missing or unreadable file reads as a project
// without keys), sets ProjectDir, the caption "Vellumix- [name]", NameUpperCase, ImgSrcDir and
// OutputDir, clears LastError, and enables the start button exactly when both folders are set.
// Never writes to the project file.
void OpenProject(VellumixState& state, RunLog& log, CodePage cp = ActiveCodePage());

// Reopens the project, adds an empty line and "作成開始", disables both buttons and returns the
// request for the run: HtmlOnly and Incremental from the state, and its completion actions.
RunRequest StartRun(VellumixState& state, RunLog& log, CodePage cp = ActiveCodePage());

// Ends every run, whatever its outcome: keeps `result` (LastError "エラー: " + message after an
// abort, else ""; the template paths), enables both buttons and clears HtmlOnly. `result` is
// absent after a failure that is not an abort: LastError is then "" and the template paths stay.
void FinishRun(VellumixState& state, const std::optional<RunResult>& result, RunLog& log,
               CodePage cp = ActiveCodePage());

// StartRun, ExecuteRun and FinishRun on the caller's thread; FinishRun also runs when ExecuteRun
// throws, and the failure is thrown on after it.
void RunBuild(VellumixState& state, RunLog& log, const RunOptions& options = {},
              CodePage cp = ActiveCodePage());

}  // namespace vellumix
