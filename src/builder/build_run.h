// SPDX-License-Identifier: GPL-2.0-or-later
// The build run: one complete album from the project as it is on disk now.
//
// A run has three steps so that a window can keep its GUI thread free while it builds:
//
//   RunRequest request = StartRun(state, log);        // owner's thread: reopen the project,
//   RunOutcome outcome;                                // disable the buttons
//   ExecuteRun(request, outcome, log, options);        // any one thread: the work itself
//   FinishRun(state, std::move(outcome), log);         // owner's thread: write back, buttons on
//
// RunBuild does all three on the caller's thread. Between StartRun and FinishRun the run never
// touches the state: the owner may read and change it freely (it must not start a second run;
// its disabled buttons say so). The project file and the templates are read while ExecuteRun
// works, so edits made to them meanwhile may or may not be seen, as with any program that reads
// files while the user edits them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "builder/run_log.h"
#include "builder/vellumix_state.h"
#include "platform/code_page.h"
#include "platform/line_list.h"

namespace vellumix {

// What a run takes from the window's state when it starts, after the project was reopened.
struct RunRequest {
  std::string ProjectPath;  // the project file, read afresh for every setting
  std::string ProjectDir;
  std::string ImgSrcDir;
  std::string OutputDir;
  bool NameUpperCase = false;
  bool HtmlOnly = false;
  bool OpenResult = false;
  std::string CompleteSound;
  bool Incremental = true;
};

// What a run gives back to the window's state when it ends, however it ends.
struct RunOutcome {
  std::string LastError;  // "エラー: " + message after an abort, else ""
  // Template paths as resolved, as far as the run got.
  std::string IndexPage;
  std::string ImagePage;
  std::string MenuPage;
  std::string BlankPage;
  LineList SourceImages;
};

// Worker threads worth starting on this machine to prepare images: one per core.
size_t DefaultWorkerThreads();

struct RunOptions {
  // Threads that load and decode images ahead of the pass; 0 prepares each image in the pass.
  size_t threads = DefaultWorkerThreads();
  // When it becomes true (from any thread, or a signal handler), the run stops at the next image
  // boundary as an abort with "中止しました": the files of finished images stay, nothing is
  // half-written. Must outlive the run.
  const std::atomic<bool>* stop = nullptr;
  // Where build records are kept (DefaultRecordFolder() for a user's run); "" keeps none, and
  // every run then writes every file.
  std::string record_folder;
};

// Reopens the project (OpenProject: a fresh log with "Project File = " + path), adds an empty
// line and "作成開始", disables both buttons and returns what the run needs from `state`.
RunRequest StartRun(VellumixState& state, RunLog& log, CodePage cp = ActiveCodePage());

// The run itself: reads the project's settings, collects the images, prepares folders,
// templates and names, exports every image with its thumbnail and page, and writes the menu,
// blank and index pages, reporting each step to `log`; then requests the completion actions.
// Fills `outcome` as it goes.
//
// With a record folder, a run that writes images keeps a build record of the output folder (see
// BuildRecord): when `request.Incremental`, a thumbnail or copy whose record shows that the file
// on disk is exactly what the run would write is left as it is, and everything else about the
// run stays the same, its log lines included. Without Incremental every file is written, and the
// record is still kept for the next run. HTML-only runs neither read nor write a record.
//
// Returns normally when the run finished (the log ends with "終了しました", LastError is empty)
// or was aborted (the log ends with "エラー: " + message and "中断しました", LastError holds the
// first of them, and the log beeped). Any other failure (Failure: a file that cannot be read or
// written, a JPEG the decoder rejects, a log that cannot be written) is thrown with `outcome` as
// far as the run got. A project file that is there but cannot be read (a FIFO, a device, a
// folder, larger than kMaxIniFileBytes) is such a failure, named by IniFile::ReadFailure, before
// anything else; a missing one reads as a project without keys. Files written before an abort
// or failure stay.
void ExecuteRun(const RunRequest& request, RunOutcome& outcome, RunLog& log,
                const RunOptions& options = {}, CodePage cp = ActiveCodePage());

// Writes `outcome` back into `state`, enables both buttons and clears HtmlOnly: the clean-up that
// ends every run, whatever its outcome.
void FinishRun(VellumixState& state, RunOutcome outcome, RunLog& log);

// StartRun, ExecuteRun and FinishRun on the caller's thread; FinishRun also runs when ExecuteRun
// throws, and the failure is thrown on after it.
void RunBuild(VellumixState& state, RunLog& log, const RunOptions& options = {},
              CodePage cp = ActiveCodePage());

}  // namespace vellumix
