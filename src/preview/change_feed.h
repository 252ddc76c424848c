// SPDX-License-Identifier: GPL-2.0-or-later
// ChangeFeed watches a project on a thread of its own and keeps what it saw until asked, for a
// caller that cannot wait on a change itself: the window, whose thread must keep painting, asks
// from a timer and starts the build the change calls for when no other build is running.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "preview/change_watcher.h"

namespace vellumix {

// What has changed since the caller last asked, all of it merged into one rebuild.
struct PendingChange {
  Rebuild rebuild = Rebuild::kNone;  // kAlbum wins over kPages
  std::vector<std::string> changed;  // base names of the files changed, without repeats
  std::vector<std::string> notices;  // folders gone and back, as ChangeWatcher says them
};

class ChangeFeed {
 public:
  // Starts watching `targets`. Throws Failure when the system cannot watch at all.
  explicit ChangeFeed(const WatchTargets& targets,
                      std::chrono::milliseconds quiet = std::chrono::milliseconds(250));
  // Stops watching and waits for the thread, within a fraction of a second.
  ~ChangeFeed();
  ChangeFeed(const ChangeFeed&) = delete;
  ChangeFeed& operator=(const ChangeFeed&) = delete;

  // Watches `targets` from now on (a build found other templates or folders); from any thread.
  // The same targets again change nothing, so a change already on its way is not lost.
  void Retarget(const WatchTargets& targets);

  // What changed since the last call, or nullopt when nothing did; from any thread.
  std::optional<PendingChange> Take();

 private:
  void Loop();

  ChangeWatcher watcher_;  // the feed's thread's alone once it runs
  const std::chrono::milliseconds quiet_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> interrupt_{false};  // ends a wait early: stop_ or new targets

  std::mutex mutex_;
  WatchTargets targets_;                  // guarded by mutex_; the latest asked for
  bool retarget_ = false;                 // guarded by mutex_
  std::optional<PendingChange> pending_;  // guarded by mutex_

  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace vellumix
