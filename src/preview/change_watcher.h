// SPDX-License-Identifier: GPL-2.0-or-later
// ChangeWatcher tells a preview when the album needs building again: it watches the project file,
// the templates and the photo folder through Linux inotify, and answers once a burst of changes
// (an editor's save, a folder of photos copied in) has settled, with how much has to be rebuilt.
//
// inotify watches folders, not files, so each target's folder is watched and its events are
// sorted by file name, compared as bytes: names are in whatever encoding the disk holds. A watched
// folder that disappears is reported, and its nearest existing ancestor is watched until it is
// back; its return is reported and counts as a change to everything in it.
//
// One thread uses a watcher; only the stop flag given to Wait may be set from elsewhere (another
// thread or a signal handler).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace vellumix {

// How much a change asks to rebuild; a later value wins over an earlier one.
enum class Rebuild {
  kNone,   // nothing (Wait was stopped)
  kPages,  // a template changed: an HTML-only run is enough
  kAlbum,  // the project or a photo changed: an incremental build
};

struct WatchTargets {
  // A change to it asks for kAlbum. "" watches no project.
  std::string project_file;
  // A change to one asks for kPages; other files in their folders are nobody's business.
  std::vector<std::string> templates;
  // A JPEG (".jpg" or ".jpeg" in any case) or a caption ".txt" added, removed, replaced, edited
  // or renamed in or out asks for kAlbum; other names (editors' temporary files) do not. "" for
  // none. Its subfolders are not watched.
  std::string photo_folder;
  // What the build writes: never a cause, even where it lies inside the photo folder. A photo
  // folder inside it (an album whose photos already lie in its image folder) is the build's own,
  // so its photos ask for nothing.
  std::string output_folder;
};

class ChangeWatcher {
 public:
  // Throws Failure when inotify cannot be started (the per-user limit of instances reached).
  // Notices are said in `cp`.
  explicit ChangeWatcher(CodePage cp = ActiveCodePage());
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Watches `targets` from now on instead of what was watched. Folders watched before and still
  // wanted keep their watches, so events already queued for them are still answered: call it
  // before the build reads anything, and a save made during the build is not lost. Paths may be
  // relative to the current folder. A folder missing now is reported once, as if it had gone.
  void Watch(const WatchTargets& targets);

  // Blocks until at least one relevant change has come and then `quiet` has passed without
  // another, and returns how much to rebuild, with `changed` set to the base names of the changed
  // files (or folders that came back) in order of first change, without repeats. Returns kNone,
  // with `changed` empty, as soon as `stop` is true (noticed within about 100 ms). A lost event
  // queue asks for kAlbum with no name. `noticed`, when given, is called on this thread whenever
  // new notices are waiting for TakeNotices, so that they can be shown as they come.
  Rebuild Wait(std::chrono::milliseconds quiet, const std::atomic<bool>& stop,
               std::vector<std::string>& changed, const std::function<void()>& noticed = {});

  // Reads what has come without waiting: whether a relevant change is waiting for Wait to answer
  // it. What was read stays for Wait.
  bool ChangePending();

  // The lines to report since the last call, in order: "監視しているフォルダがなくなりました: " +
  // path for a watched folder that disappeared, "監視しているフォルダが戻りました: " + path for
  // one that came back, with the folder's path as the targets named it.
  std::vector<std::string> TakeNotices();

 private:
  CodePage cp_;
  struct Folder {
    std::string shown;                     // as the targets named it, for notices
    std::map<std::string, Rebuild> files;  // names of interest and what they ask for
    bool photos = false;                   // JPEGs and captions in it ask for kAlbum
    Rebuild on_return = Rebuild::kNone;
    int wd = -1;  // -1 while missing
    dev_t dev = 0;
    ino_t ino = 0;
    bool gone = false;  // reported missing, not yet back
  };

  void Refresh();
  void ReadEvents();
  void Note(Rebuild rebuild, const std::string& name);
  bool InOutput(const std::string& path) const;

  int fd_ = -1;
  std::map<std::string, Folder> folders_;  // by absolute path
  std::map<std::string, int> ancestors_;   // folders watched for a missing one's return
  std::vector<int> watches_;               // every watch descriptor added and not removed
  std::string output_;                     // absolute, "" for none
  std::vector<std::string> notices_;
  Rebuild pending_ = Rebuild::kNone;
  std::vector<std::string> changed_;
  std::chrono::steady_clock::time_point last_change_;
};

}  // namespace vellumix
