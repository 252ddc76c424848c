// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/change_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// Every watch has the same mask, since a second inotify_add_watch on the same folder (a target's
// folder that is also a missing one's ancestor) replaces the first one's.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// Long enough to cost nothing, short enough that a stop is noticed at once by a person.
constexpr int kPollMs = 100;

// Absolute and lexically normal, without a trailing "/": one key for one folder however it was
// named. The bytes stay as they are.
std::string Absolute(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path.empty() ? "." : path), error);
  if (error) absolute = fs::path(path);
  std::string normal = absolute.lexically_normal().native();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  return std::equal(name.end() - suffix.size(), name.end(), suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The names a build reads from the photo folder. Emacs's lock file for "a.txt" is ".#a.txt".
bool IsPhotoOrCaption(std::string_view name) {
  if (name.starts_with(".#")) return false;
  return EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg") ||
         EndsWithNoCase(name, ".txt");
}

bool StatFolder(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string BaseName(const std::string& absolute) {
  const std::string name = fs::path(absolute).filename().native();
  return name.empty() ? absolute : name;
}

}  // namespace

ChangeWatcher::ChangeWatcher(CodePage cp)
    : cp_(cp), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) {
    throw Failure(FormatMessage(Tr("inotify を開始できません: %s"), {std::strerror(errno)}, cp_));
  }
}

ChangeWatcher::~ChangeWatcher() { ::close(fd_); }

void ChangeWatcher::Watch(const WatchTargets& targets) {
  std::map<std::string, Folder> wanted;
  const auto add_file = [&wanted](const std::string& file, Rebuild kind) {
    if (file.empty()) return;
    const fs::path path(file);
    const std::string folder = path.has_parent_path() ? path.parent_path().native() : ".";
    Folder& entry = wanted[Absolute(folder)];
    if (entry.shown.empty()) entry.shown = folder;
    Rebuild& wanted_kind = entry.files[path.filename().native()];
    wanted_kind = std::max(wanted_kind, kind);
    entry.on_return = std::max(entry.on_return, kind);
  };
  add_file(targets.project_file, Rebuild::kAlbum);
  for (const std::string& file : targets.templates) add_file(file, Rebuild::kPages);
  if (!targets.photo_folder.empty()) {
    Folder& entry = wanted[Absolute(targets.photo_folder)];
    entry.shown = targets.photo_folder;
    entry.photos = true;
    entry.on_return = Rebuild::kAlbum;
  }
  // A folder still wanted keeps its watch: the events queued for it stay answerable.
  for (auto& [path, entry] : wanted) {
    const auto old = folders_.find(path);
    if (old == folders_.end()) continue;
    entry.wd = old->second.wd;
    entry.dev = old->second.dev;
    entry.ino = old->second.ino;
    entry.gone = old->second.gone;
  }
  folders_ = std::move(wanted);
  output_ = targets.output_folder.empty() ? "" : Absolute(targets.output_folder);
  Refresh();
}

// Brings the watches in line with the disk: a folder gone or replaced loses its watch, a folder
// there again gets one, missing folders have their nearest existing ancestor watched, and watches
// nobody needs any more are removed. Checking by stat as well as by events also catches a folder
// whose parent was renamed, which inotify does not report to the folder's own watch.
void ChangeWatcher::Refresh() {
  for (auto& [path, folder] : folders_) {
    struct stat st {};
    const bool present = StatFolder(path, st);
    if (folder.wd >= 0 && present && st.st_dev == folder.dev && st.st_ino == folder.ino) continue;
    folder.wd = -1;
    if (present) {
      const int wd = ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
      if (wd >= 0) {
        folder.wd = wd;
        folder.dev = st.st_dev;
        folder.ino = st.st_ino;
        if (folder.gone) {
          folder.gone = false;
          notices_.push_back(
              FormatMessage(Tr("監視しているフォルダが戻りました: %s"), {folder.shown}, cp_));
          // Anything may have happened in it meanwhile.
          Note(folder.on_return, BaseName(path));
        }
        continue;
      }
    }
    if (!folder.gone) {
      folder.gone = true;
      notices_.push_back(
          FormatMessage(Tr("監視しているフォルダがなくなりました: %s"), {folder.shown}, cp_));
    }
  }

  std::set<std::string> needed;
  for (const auto& [path, folder] : folders_) {
    if (folder.wd >= 0) continue;
    fs::path ancestor = fs::path(path).parent_path();
    struct stat st {};
    while (!StatFolder(ancestor.native(), st) && ancestor.has_relative_path()) {
      ancestor = ancestor.parent_path();
    }
    needed.insert(ancestor.native());
  }
  std::erase_if(ancestors_, [&needed](const auto& entry) { return !needed.contains(entry.first); });
  for (const std::string& ancestor : needed) {
    // Adding again is harmless: the same folder gives the same descriptor.
    const int wd = ::inotify_add_watch(fd_, ancestor.c_str(), kWatchMask);
    if (wd >= 0) {
      ancestors_[ancestor] = wd;
    } else {
      ancestors_.erase(ancestor);
    }
  }

  std::set<int> in_use;
  for (const auto& [path, folder] : folders_) {
    if (folder.wd >= 0) in_use.insert(folder.wd);
  }
  for (const auto& [path, wd] : ancestors_) in_use.insert(wd);
  for (int wd : watches_) {
    // A folder that was removed has lost its watch already; the call then fails harmlessly.
    if (!in_use.contains(wd)) ::inotify_rm_watch(fd_, wd);
  }
  watches_.assign(in_use.begin(), in_use.end());
}

void ChangeWatcher::ReadEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return;
    for (const char* at = buffer; at < buffer + length;) {
      inotify_event event;
      std::memcpy(&event, at, sizeof event);
      const char* name_bytes = at + sizeof event;
      at += sizeof event + event.len;
      if (event.mask & IN_Q_OVERFLOW) {
        Note(Rebuild::kAlbum, "");
        continue;
      }
      if (event.mask & kSelfGone) {
        // The watch is dead or follows the folder elsewhere; Refresh reports it and looks for
        // the folder again, also where the file system gives a new folder the old inode number.
        for (auto& [path, folder] : folders_) {
          if (folder.wd != event.wd) continue;
          folder.wd = -1;
          if (!folder.gone) {
            folder.gone = true;
            notices_.push_back(
                FormatMessage(Tr("監視しているフォルダがなくなりました: %s"), {folder.shown}, cp_));
          }
        }
        const int wd = event.wd;
        std::erase_if(ancestors_, [wd](const auto& entry) { return entry.second == wd; });
        continue;
      }
      if (event.len == 0 || !(event.mask & kFileEvents) || (event.mask & IN_ISDIR)) continue;
      const std::string name(name_bytes, ::strnlen(name_bytes, event.len));
      for (const auto& [path, folder] : folders_) {
        if (folder.wd != event.wd) continue;
        if (const auto file = folder.files.find(name); file != folder.files.end()) {
          Note(file->second, name);
        }
        if (folder.photos && IsPhotoOrCaption(name) &&
            !InOutput(std::string(path).append("/").append(name))) {
          Note(Rebuild::kAlbum, name);
        }
      }
    }
  }
}

void ChangeWatcher::Note(Rebuild rebuild, const std::string& name) {
  if (rebuild == Rebuild::kNone) return;
  pending_ = std::max(pending_, rebuild);
  if (!name.empty() && std::find(changed_.begin(), changed_.end(), name) == changed_.end()) {
    changed_.push_back(name);
  }
  last_change_ = steady_clock::now();
}

bool ChangeWatcher::InOutput(const std::string& path) const {
  if (output_.empty()) return false;
  if (output_ == "/") return true;
  return path == output_ || (path.starts_with(output_) && path[output_.size()] == '/');
}

Rebuild ChangeWatcher::Wait(std::chrono::milliseconds quiet, const std::atomic<bool>& stop,
                            std::vector<std::string>& changed,
                            const std::function<void()>& noticed) {
  changed.clear();
  for (;;) {
    if (noticed && !notices_.empty()) noticed();
    if (stop.load()) return Rebuild::kNone;
    int timeout = kPollMs;
    if (pending_ != Rebuild::kNone) {
      const auto left = quiet - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    steady_clock::now() - last_change_);
      if (left.count() <= 0) {
        const Rebuild result = pending_;
        changed = std::move(changed_);
        changed_.clear();
        pending_ = Rebuild::kNone;
        return result;
      }
      // One millisecond more, so that the wake-up is past the quiet time, not just before it.
      timeout = std::min<int>(kPollMs, static_cast<int>(left.count()) + 1);
    }
    pollfd descriptor{fd_, POLLIN, 0};
    if (::poll(&descriptor, 1, timeout) > 0) ReadEvents();
    Refresh();
  }
}

bool ChangeWatcher::ChangePending() {
  ReadEvents();
  return pending_ != Rebuild::kNone;
}

std::vector<std::string> ChangeWatcher::TakeNotices() {
  std::vector<std::string> notices;
  notices.swap(notices_);
  return notices;
}

}  // namespace vellumix
