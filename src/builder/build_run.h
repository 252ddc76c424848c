// SPDX-License-Identifier: GPL-2.0-or-later
// The build run: one complete album from the project as it is on disk now. A run first makes its
// plan (run_plan.h), which reads everything and writes nothing, then carries it out in one pass
// (album_pass.h), or, for a dry run, prints it (dry_run.h).
//
// Whoever starts a run opens the project and begins the log, then hands the request to
// ExecuteRun, on any one thread:
//
//   OpenedProject project = OpenProjectFile(path, log);      // "Project File = " + path
//   StartRunLog(log);                                        // "" and "作成開始"
//   RunResult result = ExecuteRun(RequestFor(project, switches), log, options);
//
// RunProject does the three on the caller's thread. The project file and the templates are read
// while ExecuteRun works, so edits made to them meanwhile may or may not be seen, as with any
// program that reads files while the user edits them.
#pragma once

#include <string>

#include "builder/open_project.h"
#include "builder/run_log.h"
#include "builder/run_request.h"
#include "platform/code_page.h"
#include "template/template_loader.h"

namespace vellumix {

// How a run ended, when it ended at all: a failure that is no abort is thrown instead.
enum class RunEnd {
  kFinished,  // the log ends with "終了しました"
  kAborted,  // the log ends with "エラー: " + message and "中断しました", and the log beeped
  // An HTML-only run of the live preview stopped between photos for a change that another build
  // follows (PreviewRun::superseded): the log ends with "作成中に変更があったため打ち切りました".
  // The images are as they were; some pages may be of the templates before the change.
  kSuperseded,
};

struct RunResult {
  RunEnd end = RunEnd::kFinished;
  std::string message;  // kAborted: why, as the log gives it after "エラー: "
  // The template paths as resolved, as far as the run got.
  TemplatePaths templates;
};

// Adds the lines every run's log starts with after the project's: an empty line and "作成開始".
void StartRunLog(RunLog& log, CodePage cp = ActiveCodePage());

// The run itself: makes the plan (the project's settings, the photos and their headers, the
// folders, templates and names, the checks) and carries it out, or prints it for a dry run,
// reporting each step to `log`; then, for a finished run that was not a dry run, requests the
// completion actions.
//
// With a record folder, a run that writes images keeps a build record of the output folder (see
// BuildRecord): when `switches.Incremental`, a thumbnail or copy whose record shows that the file
// on disk is exactly what the run would write is left as it is, and everything else about the
// run stays the same, its log lines included. Without Incremental every file is written, and the
// record is still kept for the next run. HTML-only runs and dry runs neither read nor write a
// record, but a dry run reads it to tell which files are already right. With `switches.Prune`, a
// run that keeps a record and finishes then removes what the record shows an earlier run wrote
// and this one no longer makes, still exactly as written (prune.h), before "終了しました"; a dry
// run lists it. Without it, nothing is removed and the log is as it always was.
//
// Returns how the run ended. Throws any other failure (Failure: a project file that is there but
// cannot be read, a photo that is no JPEG, a file that cannot be read or written, a JPEG the
// decoder rejects, a log that cannot be written). Everything that can be known before the first
// write ends the run before it: a dry run ends exactly as the run would up to that point. Files
// written before a later abort or failure stay.
RunResult ExecuteRun(const RunRequest& request, RunLog& log, const RunOptions& options = {},
                     CodePage cp = ActiveCodePage());

// OpenProjectFile, StartRunLog and ExecuteRun on the caller's thread: one run of the project at
// `project_path`, as vellumix-cli makes it.
RunResult RunProject(const std::string& project_path, const RunSwitches& switches, RunLog& log,
                     const RunOptions& options = {}, CodePage cp = ActiveCodePage());

}  // namespace vellumix
