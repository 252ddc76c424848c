// SPDX-License-Identifier: GPL-2.0-or-later
// The window's live preview: while it runs, the album is served to the user's browser
// (AlbumServer) and the project is watched (ChangeFeed); the window builds what each change calls
// for when no other build is running, and every open page reloads after each build.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "builder/build_run.h"
#include "builder/run_plan.h"
#include "builder/run_request.h"
#include "platform/code_page.h"
#include "preview/album_server.h"
#include "preview/change_feed.h"
#include "shell/vellumix_state.h"

namespace vellumix {

// Which build the window's preview starts next, from the changes its watch reports and how its
// builds end; and what each build gets for the preview (PreviewRun): the plan the last one kept,
// and for a build of the pages alone, a way to be told that a change has overtaken it.
class PreviewSchedule {
 public:
  // A change the watch reported, also while a build runs. A build of the pages alone under way
  // stops at its next photo for it.
  void Changed(Rebuild rebuild);
  // The build due now that no build runs, and no longer due: kPages for the pages alone (only
  // templates changed since a build that finished), kAlbum for the album, kNone for none. What the
  // kept plan says of the photos is forgotten before a build of the album.
  Rebuild TakeDue();
  // A preview build starts, of the pages alone or not: what its run gets.
  PreviewRun Started(bool pages_alone);
  // The preview build has ended: with `result`, or with a failure when it has none.
  void Ended(const std::optional<RunResult>& result);
  // Whether the last build that was not overtaken finished: only then are its images there for
  // a build of the pages alone, and the album there to be opened.
  bool LastBuildFinished() const { return last_build_finished_; }

 private:
  Rebuild waiting_ = Rebuild::kNone;  // what came since the last build started
  bool last_build_finished_ = false;  // until one has, every change makes a whole build
  bool pages_building_ = false;
  // Shared with the build of the pages under way, which may outlast the preview.
  std::shared_ptr<std::atomic<bool>> overtaken_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<KeptPlan> kept_plan_ = std::make_shared<KeptPlan>();
};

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
