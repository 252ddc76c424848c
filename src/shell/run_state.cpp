// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/run_state.h"

#include <memory>
#include <string>

#include "builder/open_project.h"
#include "platform/byte_string.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

// What the window keeps of the project as opened now.
void Keep(VellumixState& state, const OpenedProject& project, RunLog& log, CodePage cp) {
  // ProjectDir comes from the opened project, but the caption's name is cut from
  // state.ProjectPath. For example, ".../trip.prj" gives "Vellumix- [trip.prj]".
  state.ProjectDir = project.ProjectDir;
  state.Caption = std::string(kApplicationTitle) + "- [" +
                  std::string(FileNamePart(state.ProjectPath, cp)) + "]";
  state.NameUpperCase = project.folders.NameUpperCase;
  state.ImgSrcDir = project.folders.ImgSrcDir;
  state.OutputDir = project.folders.OutputDir;
  state.LastError.clear();
  // CanBuild alone decides the start button. The menu button is reported as it stands.
  state.ExecBtnEnabled = project.CanBuild();
  log.ButtonsChanged(state.ExecBtnEnabled, state.MenuBtnEnabled);
}

// The project as the state names it: read afresh when it names one.
OpenedProject Reopen(VellumixState& state, RunLog& log, CodePage cp) {
  // With no project named, the state's own fields are handed back, and neither the log nor any
  // file is touched, so StartRun still gets a request.
  if (state.ProjectPath.empty()) {
    return {state.ProjectPath,
            state.ProjectDir,
            {state.NameUpperCase, state.ImgSrcDir, state.OutputDir}};
  }
  // ProjectIni is re-created on each reopen, so it follows the ProjectPath named now.
  state.ProjectIni = std::make_unique<IniFile>(state.ProjectPath);
  OpenedProject project = OpenProjectFile(state.ProjectPath, log, cp);
  Keep(state, project, log, cp);
  return project;
}

}  // namespace

void OpenProject(VellumixState& state, RunLog& log, CodePage cp) { Reopen(state, log, cp); }

RunRequest StartRun(VellumixState& state, RunLog& log, CodePage cp) {
  // The project is reread before every run, so edits made to the file since it was opened take
  // effect. The run log is begun after the opening lines.
  const OpenedProject project = Reopen(state, log, cp);
  StartRunLog(log, cp);
  // Both buttons go off before the request is built. FinishRun turns them back on.
  state.ExecBtnEnabled = false;
  state.MenuBtnEnabled = false;
  log.ButtonsChanged(false, false);

  RunSwitches switches;
  switches.HtmlOnly = state.HtmlOnly;
  switches.Incremental = state.Incremental;
  switches.Prune = state.Prune;
  // The run works only on this request, so the state may change while it runs on another thread.
  RunRequest request = RequestFor(project, switches);
  request.OpenResult = state.OpenResult;
  request.CompleteSound = state.CompleteSound;
  return request;
}

void FinishRun(VellumixState& state, const std::optional<RunResult>& result, RunLog& log,
               CodePage cp) {
  // LastError is cleared first, so it stays empty unless the run aborted.
  state.LastError.clear();
  // Without a result, the template paths keep their earlier values.
  if (result) {
    if (result->end == RunEnd::kAborted)
      state.LastError = Native(Tr("エラー: "), cp) + result->message;
    state.IndexPage = result->templates.IndexPage;
    state.ImagePage = result->templates.ImagePage;
    state.MenuPage = result->templates.MenuPage;
    state.BlankPage = result->templates.BlankPage;
  }
  // HtmlOnly lasts for one run: it is cleared after each run, whatever the outcome.
  state.HtmlOnly = false;
  state.ExecBtnEnabled = true;
  state.MenuBtnEnabled = true;
  log.ButtonsChanged(true, true);
}

void RunBuild(VellumixState& state, RunLog& log, const RunOptions& options, CodePage cp) {
  const RunRequest request = StartRun(state, log, cp);
  std::optional<RunResult> result;
  try {
    result = ExecuteRun(request, log, options, cp);
  } catch (...) {
    FinishRun(state, std::nullopt, log, cp);
    throw;
  }
  FinishRun(state, result, log, cp);
}

}  // namespace vellumix
