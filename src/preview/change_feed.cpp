// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/change_feed.h"

#include <algorithm>
#include <utility>

namespace vellumix {

namespace {

bool SameTargets(const WatchTargets& a, const WatchTargets& b) {
  return a.project_file == b.project_file && a.templates == b.templates &&
         a.photo_folder == b.photo_folder && a.output_folder == b.output_folder;
}

void Merge(PendingChange& into, Rebuild rebuild, const std::vector<std::string>& changed,
           std::vector<std::string> notices) {
  // kAlbum always wins and kPages only fills an empty slot: pending kPages plus kAlbum gives
  // kAlbum, pending kAlbum plus kPages stays kAlbum, and kNone changes nothing.
  if (rebuild == Rebuild::kAlbum ||
      (rebuild == Rebuild::kPages && into.rebuild == Rebuild::kNone)) {
    into.rebuild = rebuild;
  }
  // Names keep the order they were first seen in; a file saved twice between takes is listed once.
  for (const std::string& name : changed) {
    if (std::find(into.changed.begin(), into.changed.end(), name) == into.changed.end()) {
      into.changed.push_back(name);
    }
  }
  for (std::string& notice : notices) into.notices.push_back(std::move(notice));
}

}  // namespace

ChangeFeed::ChangeFeed(const WatchTargets& targets, std::chrono::milliseconds quiet)
    : quiet_(quiet), targets_(targets) {
  // Watched before the constructor returns: a change made just after it is seen.
  watcher_.Watch(targets);
  thread_ = std::thread([this] { Loop(); });
}

// stop_ is set before interrupt_ so that the loop, woken from its wait, sees stop_ at the top and
// exits instead of clearing interrupt_ and waiting again.
ChangeFeed::~ChangeFeed() {
  stop_.store(true);
  interrupt_.store(true);
  thread_.join();
}

void ChangeFeed::Retarget(const WatchTargets& targets) {
  std::lock_guard lock(mutex_);
  if (SameTargets(targets, targets_)) return;
  targets_ = targets;
  retarget_ = true;
  interrupt_.store(true);
}

// The exchange empties pending_, so a second call before the next change returns nullopt.
std::optional<PendingChange> ChangeFeed::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, std::nullopt);
}

void ChangeFeed::Loop() {
  while (!stop_.load()) {
    // Cleared before the new targets are read, so that targets asked for meanwhile end the next
    // wait at once instead of being missed.
    interrupt_.store(false);
    std::optional<WatchTargets> targets;
    {
      std::lock_guard lock(mutex_);
      // Only targets asked for since the last pass are watched anew; otherwise the watcher keeps
      // its current ones.
      if (retarget_) targets = targets_;
      retarget_ = false;
    }
    if (targets) watcher_.Watch(*targets);
    std::vector<std::string> changed;
    const Rebuild rebuild = watcher_.Wait(quiet_, interrupt_, changed);
    std::vector<std::string> notices = watcher_.TakeNotices();
    // A wait ended by interrupt_ with nothing seen adds nothing, so pending_ stays as it was.
    if (rebuild == Rebuild::kNone && notices.empty()) continue;
    std::lock_guard lock(mutex_);
    if (!pending_) pending_.emplace();
    Merge(*pending_, rebuild, changed, std::move(notices));
  }
}

}  // namespace vellumix
