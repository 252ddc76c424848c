// SPDX-License-Identifier: GPL-2.0-or-later
// The window's live preview: while it runs, the album is served to the user's browser
// (AlbumServer) and the project is watched (ChangeFeed); the window builds what each change calls
// for when no other build is running, and every open page reloads after each build.
#pragma once

#include <memory>
#include <string>

#include "platform/code_page.h"
#include "preview/album_server.h"
#include "preview/build_schedule.h"
#include "preview/change_feed.h"
#include "shell/vellumix_state.h"

namespace vellumix {

struct PreviewSession {
  // Serves `state`'s output folder on a free port of this machine and watches its project.
  // Throws Failure when either cannot start.
  PreviewSession(const VellumixState& state, CodePage cp);

  // Shared with a build that reloads the browsers from its own thread, which may outlast the
  // preview by the rest of that build.
  std::shared_ptr<AlbumServer> server;
  ChangeFeed feed;
  PreviewSchedule schedule;
  bool browser_opened = false;  // the index page is handed to the browser once, when built
};

// What the preview of the project `state` holds watches: what a build of it reads
// (ProjectWatchTargets), the templates of its last build first. Before the first build the
// project's own template names count, so that a save made during that build is not missed.
WatchTargets PreviewTargets(const VellumixState& state, CodePage cp = ActiveCodePage());

// The address of the album's index page `index_page` (AlbumIndexPage) on the server at
// `server_url`, which serves `output_dir`; the server's own address when the page is not in it.
std::string PreviewPageUrl(const std::string& server_url, const std::string& index_page,
                           const std::string& output_dir);

}  // namespace vellumix
