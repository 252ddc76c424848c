// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_run.h"

#include <string>
#include <utility>

#include "builder/album_pass.h"
#include "builder/dry_run.h"
#include "builder/run_plan.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {

void StartRunLog(RunLog& log, CodePage cp) {
  log.AddLine("");
  log.AddLine(Native(Tr("作成開始"), cp));
}

RunResult ExecuteRun(const RunRequest& request, RunLog& log, const RunOptions& options,
                     CodePage cp) {
  // Starts as kFinished with an empty message; only the two catch clauses below change it, so a
  // dry run and a completed pass both report kFinished.
  RunResult result;
  try {
    // The plan fills result.templates as it resolves them, so a run aborted during planning still
    // returns the paths found so far.
    RunPlan plan = MakeRunPlan(request, log, options, &result.templates, cp);
    if (request.switches.DryRun) {
      PrintPlan(plan, log, cp);
      // A dry run returns here, before any completion action is requested.
      return result;
    }
    const std::string index_path = RunPass(std::move(plan), log, options, cp);
    log.AddLine(Native(Tr("終了しました"), cp));
    if (request.OpenResult) log.OpenIndexPage(index_path);
    if (!request.CompleteSound.empty()) log.PlaySound(request.CompleteSound);
  } catch (const Superseded&) {
    result.end = RunEnd::kSuperseded;
    log.AddLine(Native(Tr("作成中に変更があったため打ち切りました"), cp));
  } catch (const Abort& abort) {
    result.end = RunEnd::kAborted;
    result.message = abort.what();
    log.AddLine(Native(Tr("エラー: "), cp) + result.message);
    log.AddLine(Native(Tr("中断しました"), cp));
    log.Beep();
  }
  return result;
}

RunResult RunProject(const std::string& project_path, const RunSwitches& switches, RunLog& log,
                     const RunOptions& options, CodePage cp) {
  // The project is opened first, so its log lines come before the run's start lines.
  const OpenedProject project = OpenProjectFile(project_path, log, cp);
  StartRunLog(log, cp);
  return ExecuteRun(RequestFor(project, switches), log, options, cp);
}

}  // namespace vellumix
