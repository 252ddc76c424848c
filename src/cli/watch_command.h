// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli --watch: the album kept up to date while its author works on it. It builds once,
// then rebuilds what each change calls for (watch_loop.h) until SIGINT or SIGTERM; with --serve
// it also serves the album to a browser on this machine and makes the open pages reload after
// every build (album_server.h).
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "builder/run_request.h"
#include "cli/cli_log.h"
#include "cli/progress_line.h"
#include "platform/code_page.h"
#include "preview/album_server.h"

namespace vellumix {

struct WatchRequest {
  std::string project;
  RunSwitches switches;               // Prune, Incremental; never HtmlOnly nor DryRun
  std::optional<ServeAddress> serve;  // --serve
};

// Watches and builds until `stop`, writing every build's log to `log` and what the program says
// besides (the address served, a build that failed) to standard error. Returns the exit status:
// 0 once stopped; 2 when the address cannot be served or the log cannot be written.
int WatchCommand(const WatchRequest& request, CliLog& log, ProgressLine* progress,
                 const std::atomic<bool>& stop, CodePage cp = ActiveCodePage());

}  // namespace vellumix
