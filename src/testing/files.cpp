// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vellumix::testing {

namespace fs = std::filesystem;

// Opens in binary mode, so bytes come back without newline translation; a file that cannot be
// opened leaves a failed stream whose iterators are equal at once, giving "".
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  // EXPECT rather than ASSERT, so a missing file is reported but the test goes on, with `info`
  // left zero-initialized.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

void SetModifiedTime(const std::string& path, std::time_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  // An ASSERT in a void function returns from this function only; the caller goes on unless it
  // checks for a fatal failure.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::map<std::string, FileSnapshot> SnapshotTree(const std::string& root) {
  std::map<std::string, FileSnapshot> files;
  std::error_code ignored;
  // The non-throwing overload lets a missing root yield an empty map, where the iterator below
  // would throw.
  if (!fs::is_directory(root, ignored)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Skipping everything but regular files keeps ReadWholeFile from opening a pipe or device and
    // blocking on it.
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    // Keys are relative: with root "/t/a", the file "/t/a/x/y.jpg" is stored as "x/y.jpg".
    files[entry.path().lexically_relative(root).string()] = {ReadWholeFile(path), StatOf(path)};
  }
  return files;
}

std::map<std::string, std::string> FileBytesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto& [path, file] : SnapshotTree(root)) files[path] = std::move(file.bytes);
  return files;
}

namespace {

std::string TimeText(const struct timespec& time) {
  return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

}  // namespace

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // st_mode carries both the entry's type and its permission bits, so a change of either alters
    // the string.
    entries[entry.path().lexically_relative(root).string()] =
        std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
        TimeText(info.st_mtim) + " " + TimeText(info.st_ctim);
  }
  return entries;
}

}  // namespace vellumix::testing
