// SPDX-License-Identifier: GPL-2.0-or-later
// What a build run is asked to do (RunRequest, made from an opened project and the user's
// switches) and how it may work (RunOptions: threads, a stop flag, where build records live).
// Both are plain values: a window takes them on its own thread and hands them to a run on another.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vellumix {

class KeptPlan;
struct OpenedProject;

// The user's choices for one run, besides the project.
struct RunSwitches {
  bool HtmlOnly = false;    // write the pages only, over the images of an earlier run
  bool Incremental = true;  // leave thumbnails and copies alone that are already right
  bool DryRun = false;      // plan the run and print the plan; write nothing
  // After a finished run, remove the copies, thumbnails and pages an earlier run wrote into the
  // same output folder that this one no longer makes, when they are still exactly as written.
  // An HTML-only run prunes nothing.
  bool Prune = false;
};

// Everything a run takes from whoever starts it. The project file itself is read afresh by the
// run for every setting besides the folders.
struct RunRequest {
  std::string ProjectPath;
  std::string ProjectDir;  // folder of the project file, ending with "/"; "" for a bare name
  std::string ImgSrcDir;   // empty or ending with "/"
  std::string OutputDir;   // empty or ending with "/"
  bool NameUpperCase = false;
  RunSwitches switches;
  // Completion actions of a finished run: the window's options. vellumix-cli does none.
  bool OpenResult = false;
  std::string CompleteSound;
};

// The request for a run of `project` as it was opened, with `switches` and no completion actions.
RunRequest RequestFor(const OpenedProject& project, const RunSwitches& switches);

// Worker threads worth starting on this machine to prepare images: one per core.
size_t DefaultWorkerThreads();

// What the live preview adds to its runs.
struct PreviewRun {
  // The pages a browser shows now, as paths below the output folder ("htmsub/a.htm"). With
  // `shown_pages_ready` set, an HTML-only run writes those of its image pages and its index page
  // before the others, then calls `shown_pages_ready` (on the run's thread), so that the browser
  // can reload at once; its log and its files in the end are those of a run without them. Other
  // runs ignore both.
  std::vector<std::string> shown_pages;
  std::function<void()> shown_pages_ready;
  // Asked by an HTML-only run between photos, on the run's thread: true when a change has come
  // that another build will follow at once, so that the pages this one would go on writing are
  // written again anyway. The run then stops there (RunEnd::kSuperseded). Other runs ignore it.
  std::function<bool()> superseded;
  // The plan of the preview's last build (run_plan.h): an HTML-only run takes its photos from it,
  // and every run that makes a plan of its own keeps it there. Null for a run outside a preview.
  std::shared_ptr<KeptPlan> kept_plan;
};

struct RunOptions {
  // Threads that read headers and decode images ahead of the pass; 0 does it all in the pass.
  size_t threads = DefaultWorkerThreads();
  // When it becomes true (from any thread, or a signal handler), the run stops at the next image
  // boundary as an abort with "中止しました": the files of finished images stay, nothing is
  // half-written. Must outlive the run.
  const std::atomic<bool>* stop = nullptr;
  // Where build records are kept (DefaultRecordFolder() for a user's run); "" keeps none, and
  // every run then writes every file.
  std::string record_folder;
  PreviewRun preview;
};

// The options of a run a user starts, from the window or from vellumix-cli: a worker per core,
// records in the user's cache folder, and `stop` (may be null) to end it early.
RunOptions UserRunOptions(const std::atomic<bool>* stop);

}  // namespace vellumix
