// SPDX-License-Identifier: GPL-2.0-or-later
// Looking at the files a test made or a run wrote, and dating them as a test needs. A file that
// cannot be looked at or dated fails the test, naming it.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>

namespace vellumix::testing {

// The file's bytes; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// What stat() says of `path`; all zeros, and a failed expectation, when it fails.
struct stat StatOf(const std::string& path);

// Sets the modification (and access) time of `path`; a fatal failure when it cannot be set.
void SetModifiedTime(const std::string& path, std::time_t seconds, long nanoseconds = 0);

// One regular file of a folder: its bytes, and what stat() said of it.
struct FileSnapshot {
  std::string bytes;
  struct stat info {};
};
// Every regular file under `root`, at any depth, by its path relative to `root`; empty when
// `root` is not there. Folders, pipes and devices are left out, so taking one never waits.
std::map<std::string, FileSnapshot> SnapshotTree(const std::string& root);
// The same files with their bytes alone, for comparing contents whatever the files' times.
std::map<std::string, std::string> FileBytesUnder(const std::string& root);

// Every entry under `root`, folders and links too (links not followed), by its path relative to
// `root`, with its type, permission bits, size and modification and change times: what a run that
// promises to write nothing must leave exactly as it was. Equal snapshots mean nothing was made,
// removed, written, renamed or touched.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

}  // namespace vellumix::testing
