// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/tree_snapshot.h"

#include <sys/stat.h>

#include <filesystem>

namespace vellumix::testing {

namespace {

std::string TimeText(const struct timespec& time) {
  // Nanoseconds are not zero-padded; the text only has to differ when the time does.
  return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

}  // namespace

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  // The root itself is not an entry, and the map keeps entries sorted by relative path.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // lstat reports a link itself rather than what it points to.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // st_mode holds both the file type and the permission bits, so this one number covers both.
    entries[entry.path().lexically_relative(root).string()] =
        std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
        TimeText(info.st_mtim) + " " + TimeText(info.st_ctim);
  }
  return entries;
}

}  // namespace vellumix::testing
