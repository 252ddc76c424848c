// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/change_feed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using testing::TempDir;

constexpr milliseconds kQuiet(50);

// What the feed has by now, waiting up to ten seconds for it (a failure limit only).
std::optional<PendingChange> Next(ChangeFeed& feed) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (std::optional<PendingChange> change = feed.Take()) return change;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return std::nullopt;
}

struct Project {
  Project() {
    dir.WriteFile("p.prj", "[InOut]\n");
    dir.WriteFile("a.tpl", "a");
    dir.WriteFile("b.tpl", "b");
    dir.WriteFile("src/1.jpg", "photo");
    dir.MakeDir("out");
  }
  WatchTargets Targets(const std::string& template_name) const {
    return {dir.Path("p.prj"), {dir.Path(template_name)}, dir.Path("src"), dir.Path("out")};
  }
  TempDir dir;
};

// Changes the caller has not yet taken add up to one rebuild, the larger kind winning, as a
// window busy with a build takes them only when it ends.
TEST(ChangeFeed, KeepsChangesUntilTakenAndMergesThem) {
  Project project;
  ChangeFeed feed(project.Targets("a.tpl"), kQuiet);
  project.dir.WriteFile("a.tpl", "a2");
  std::optional<PendingChange> change = Next(feed);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->rebuild, Rebuild::kPages);
  EXPECT_THAT(change->changed, ElementsAre("a.tpl"));

  project.dir.WriteFile("a.tpl", "a3");
  // Given time to be seen on its own before the photo comes.
  std::this_thread::sleep_for(kQuiet * 6);
  project.dir.WriteFile("src/2.jpg", "photo");
  std::this_thread::sleep_for(kQuiet * 6);
  change = Next(feed);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->rebuild, Rebuild::kAlbum);
  EXPECT_THAT(change->changed, ElementsAre("a.tpl", "2.jpg"));
  EXPECT_FALSE(feed.Take());
}

// New targets take effect for the next change; the old template no longer counts.
TEST(ChangeFeed, FollowsNewTargets) {
  Project project;
  ChangeFeed feed(project.Targets("a.tpl"), kQuiet);
  feed.Retarget(project.Targets("b.tpl"));
  // The feed applies new targets on its thread: the new template is saved until a change of it
  // shows they are in force.
  bool in_force = false;
  for (int i = 0; i < 100 && !in_force; ++i) {
    project.dir.WriteFile("b.tpl", "b" + std::to_string(i));
    std::this_thread::sleep_for(kQuiet * 2);
    if (const std::optional<PendingChange> change = feed.Take()) {
      in_force = change->rebuild == Rebuild::kPages;
    }
  }
  ASSERT_TRUE(in_force);
  std::this_thread::sleep_for(kQuiet * 4);
  feed.Take();  // a last save of b.tpl that came in two parts
  project.dir.WriteFile("a.tpl", "a2");
  project.dir.WriteFile("p.prj", "[InOut]\n;\n");
  const std::optional<PendingChange> change = Next(feed);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->rebuild, Rebuild::kAlbum);
  EXPECT_THAT(change->changed, ElementsAre("p.prj"));
}

}  // namespace
}  // namespace vellumix
