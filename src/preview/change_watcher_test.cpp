// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/change_watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/stop_after.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::StopAfter;
using testing::TempDir;

// Only a failure limit: every answer a test expects comes long before it.
constexpr milliseconds kLimit(10'000);
constexpr milliseconds kQuiet(50);

void Rename(const TempDir& dir, const std::string& from, const std::string& to) {
  ASSERT_EQ(0, std::rename(dir.Path(from).c_str(), dir.Path(to).c_str())) << from << " " << to;
}

// A project p.prj, its templates in tpl/, its photos with a caption in src/, and its album in
// src/out/, inside the photo folder; all watched.
struct WatchedAlbum {
  WatchedAlbum() {
    dir.WriteFile("p.prj", "[InOut]\n");
    dir.WriteFile("tpl/idx.htm", "index");
    dir.WriteFile("tpl/img.htm", "image");
    dir.WriteFile("src/a.jpg", "photo a");
    dir.WriteFile("src/a.txt", "caption a");
    dir.MakeDir("src/out");
    watcher.Watch({dir.Path("p.prj"),
                   {dir.Path("tpl/idx.htm"), dir.Path("tpl/img.htm")},
                   dir.Path("src"),
                   dir.Path("src/out")});
  }

  // The next answer, or kNone once `limit` has passed without one.
  Rebuild Answer(milliseconds quiet = kQuiet, const std::function<void()>& noticed = {},
                 milliseconds limit = kLimit) {
    StopAfter stop(limit);
    return watcher.Wait(quiet, stop.flag, changed, noticed);
  }

  TempDir dir;
  ChangeWatcher watcher;
  std::vector<std::string> changed;
};

// Everything done before Wait is queued already, so each case gets one answer for all its events.
TEST(ChangeWatcher, ChangesAskForWhatTheyAffect) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
    Rebuild expected;
    std::vector<std::string> changed;
  } cases[] = {
      {"template saved in place",
       [](const TempDir& d) { d.WriteFile("tpl/idx.htm", "new index"); },
       Rebuild::kPages,
       {"idx.htm"}},
      {"template saved through a temporary file",
       [](const TempDir& d) {
         d.WriteFile("tpl/.idx.htm.swp", "new index");
         Rename(d, "tpl/.idx.htm.swp", "tpl/idx.htm");
       },
       Rebuild::kPages,
       {"idx.htm"}},
      {"project edited",
       [](const TempDir& d) { d.WriteFile("p.prj", "[InOut]\nImgSrcDir=x\n"); },
       Rebuild::kAlbum,
       {"p.prj"}},
      {"photo added",
       [](const TempDir& d) { d.WriteFile("src/B.JPEG", "b"); },
       Rebuild::kAlbum,
       {"B.JPEG"}},
      {"photo removed",
       [](const TempDir& d) { ASSERT_EQ(0, std::remove(d.Path("src/a.jpg").c_str())); },
       Rebuild::kAlbum,
       {"a.jpg"}},
      {"photo renamed out of the folder",
       [](const TempDir& d) { Rename(d, "src/a.jpg", "a.jpg"); },
       Rebuild::kAlbum,
       {"a.jpg"}},
      {"photo replaced by one of the same size and time",
       [](const TempDir& d) {
         struct stat old {};
         ASSERT_EQ(0, ::stat(d.Path("src/a.jpg").c_str(), &old));
         d.WriteFile("src/new.tmp", "photo b");
         testing::SetModifiedTime(d.Path("src/new.tmp"), old.st_mtim.tv_sec, old.st_mtim.tv_nsec);
         Rename(d, "src/new.tmp", "src/a.jpg");
       },
       Rebuild::kAlbum,
       {"a.jpg"}},
      {"caption edited",
       [](const TempDir& d) { d.WriteFile("src/a.txt", "new caption"); },
       Rebuild::kAlbum,
       {"a.txt"}},
      {"template and photo",
       [](const TempDir& d) {
         d.WriteFile("tpl/img.htm", "new image");
         d.WriteFile("src/c.jpg", "c");
       },
       Rebuild::kAlbum,
       {"img.htm", "c.jpg"}},
  };
  for (const auto& c : cases) {
    WatchedAlbum album;
    c.change(album.dir);
    EXPECT_EQ(c.expected, album.Answer()) << c.name;
    EXPECT_EQ(c.changed, album.changed) << c.name;
  }
}

// Changes nobody reads, followed by a save of the project: the answer names the project alone.
TEST(ChangeWatcher, IgnoresWhatNoBuildReads) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
  } cases[] = {
      {"another file beside the templates",
       [](const TempDir& d) {
         d.WriteFile("tpl/notes.txt", "notes");
         d.WriteFile("tpl/idx.htm~", "backup");
       }},
      {"editor files beside the photos",
       [](const TempDir& d) {
         d.WriteFile("src/.a.txt.swp", "swap");
         d.WriteFile("src/a.txt~", "backup");
         d.WriteFile("src/4913", "");
         d.WriteFile("src/.#a.txt", "lock");
       }},
      {"the build's writes in the output folder inside the photo folder",
       [](const TempDir& d) {
         d.WriteFile("src/out/index.htm", "page");
         d.WriteFile("src/out/image/a.jpg", "copy");
         d.WriteFile("src/out/a.jpg", "thumbnail");
       }},
      {"a folder named like a photo", [](const TempDir& d) { d.MakeDir("src/more.jpg"); }},
  };
  for (const auto& c : cases) {
    WatchedAlbum album;
    c.change(album.dir);
    album.dir.WriteFile("p.prj", "[InOut]\n");
    EXPECT_EQ(Rebuild::kAlbum, album.Answer()) << c.name;
    EXPECT_THAT(album.changed, ElementsAre("p.prj")) << c.name;
  }
}

// Fifty photos copied in, as a file manager does, one after another: one answer once they are all
// there, and nothing after it.
TEST(ChangeWatcher, BurstOfCopiesGivesOneAnswer) {
  WatchedAlbum album;
  std::vector<std::string> names;
  names.reserve(50);
  for (int i = 0; i < 50; ++i) names.push_back("p" + std::to_string(100 + i) + ".jpg");
  std::thread copier([&album, &names] {
    for (const std::string& name : names) album.dir.WriteFile("src/" + name, "copied " + name);
  });
  // The quiet time is generous for copies a few microseconds apart, so that a busy machine does
  // not split them.
  const Rebuild first = album.Answer(milliseconds(1000));
  copier.join();
  EXPECT_EQ(Rebuild::kAlbum, first);
  EXPECT_THAT(album.changed, ElementsAreArray(names));
  EXPECT_EQ(Rebuild::kNone, album.Answer(kQuiet, {}, milliseconds(300)));
}

// A watched folder renamed away is reported, and when it is back it is reported again and counts
// as a change of everything in it, also when it was its parent that went.
TEST(ChangeWatcher, FolderThatGoesIsWatchedForUntilItIsBack) {
  const struct {
    const char* watched;  // the photo folder, or a template's folder
    bool photos;
    const char* moved;
    Rebuild expected;
    const char* changed;
  } cases[] = {
      {"src", true, "src", Rebuild::kAlbum, "src"},
      {"pics/2024", true, "pics", Rebuild::kAlbum, "2024"},
      {"tpl", false, "tpl", Rebuild::kPages, "tpl"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile(std::string(c.watched) + "/a.jpg", "photo");
    dir.WriteFile(std::string(c.watched) + "/idx.htm", "index");
    ChangeWatcher watcher;
    const std::string folder = dir.Path(c.watched);
    if (c.photos) {
      watcher.Watch({"", {}, folder, ""});
    } else {
      watcher.Watch({"", {folder + "/idx.htm"}, "", ""});
    }
    Rename(dir, c.moved, "away");

    std::vector<std::string> notices;
    std::vector<std::string> changed;
    StopAfter stop(kLimit);
    const Rebuild answer = watcher.Wait(kQuiet, stop.flag, changed, [&] {
      for (std::string& notice : watcher.TakeNotices()) notices.push_back(std::move(notice));
      if (notices.size() == 1) Rename(dir, "away", c.moved);
    });
    for (std::string& notice : watcher.TakeNotices()) notices.push_back(std::move(notice));

    EXPECT_EQ(c.expected, answer) << c.watched;
    EXPECT_THAT(changed, ElementsAre(c.changed)) << c.watched;
    EXPECT_THAT(notices, ElementsAre("監視しているフォルダがなくなりました: " + folder,
                                     "監視しているフォルダが戻りました: " + folder))
        << c.watched;
  }
}

TEST(ChangeWatcher, StopEndsTheWaitWithoutAnAnswer) {
  WatchedAlbum album;
  album.dir.WriteFile("tpl/idx.htm", "saved, but the quiet time never ends");
  std::atomic<bool> stop{true};
  EXPECT_EQ(Rebuild::kNone, album.watcher.Wait(milliseconds(60'000), stop, album.changed));
  EXPECT_TRUE(album.changed.empty());
}

}  // namespace
}  // namespace vellumix
