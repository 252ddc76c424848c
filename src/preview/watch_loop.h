// SPDX-License-Identifier: GPL-2.0-or-later
// The preview's loop: build the album, wait for the user to change the project, a template or the
// photos, and build again, as little as the change needs. vellumix-cli runs it on its own thread;
// the window runs it on a thread of its own, with a RunLog that hands the lines to its GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/run_log.h"
#include "builder/run_request.h"
#include "platform/code_page.h"
#include "preview/change_watcher.h"
#include "template/template_loader.h"

namespace vellumix {

struct WatchHooks {
  // After every build that ended (finished or aborted), on the loop's thread: its result and the
  // output folder as the project names it (OpenedProject folders.OutputDir). A preview server
  // reloads its browsers here. May be empty.
  std::function<void(const RunResult& result, const std::string& output_folder)> built;
  // A build that failed with an exception (Failure or another std::exception: a template that
  // cannot be read, ...): its message. Watching goes on. May be empty.
  std::function<void(const std::string& message)> failed;
  // The pages a browser shows now (AlbumServer::ShownPages), asked before a build of the pages
  // alone, and what to do once those and the index are written, before the rest of the build
  // (RunOptions::shown_pages_ready): a preview server reloads its browsers here. Either may be
  // empty; both are called on the loop's thread.
  std::function<std::vector<std::string>()> shown_pages;
  std::function<void()> shown_pages_ready;
};

// What a build of the project at `project_path` reads, as the project names it now: the project
// file, its photo and output folders, and its templates, those `built` (the last build's, may be
// null) resolved first. A build that aborted resolved only those before the one it stopped at, so
// the project's own names stand in for the others: creating the missing template must be seen.
WatchTargets ProjectWatchTargets(const std::string& project_path, const TemplatePaths* built,
                                 CodePage cp = ActiveCodePage());

// The line the log gets before a build caused by changes to `changed` (base names): the first
// three names, then " ほか N 件" for the N others.
std::string ChangeLine(const std::vector<std::string>& changed, CodePage cp = ActiveCodePage());

// Builds the project at `project_path` once with `switches`, then waits for changes and builds
// again: a template change alone with the same switches and HtmlOnly set, anything else with
// `switches` as given. Each build is RunProject(project_path, ...), its log preceded, for all but
// the first, by ChangeLine. Changes made during a build cause exactly one more build after it,
// and a build of the pages alone stops at the next photo for them (RunEnd::kSuperseded, reported
// to hooks.built), since the next build writes its pages again. A build that did not finish
// (aborted or failed) makes the next one a full build, whatever changes; one overtaken so does
// not.
// Watched folders that disappear or come back are reported to `log` as they do.
//
// Returns once `stop` is true, which is checked between builds and while waiting; `options.stop`
// should point to the same flag, so that a build in progress stops at an image boundary (an
// abort, reported to hooks.built). Throws Failure only when watching cannot start.
void WatchProject(const std::string& project_path, const RunSwitches& switches, RunLog& log,
                  const RunOptions& options, CodePage cp, const std::atomic<bool>& stop,
                  const WatchHooks& hooks,
                  std::chrono::milliseconds quiet = std::chrono::milliseconds(250));

}  // namespace vellumix
