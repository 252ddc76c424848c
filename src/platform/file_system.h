// SPDX-License-Identifier: GPL-2.0-or-later
// The file services the builder needs, over POSIX. Paths are byte strings used as given.
#pragma once

#include <ctime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumix {

// True when `path` names an existing folder (following symbolic links); false for nothing or a
// file.
bool IsDirectory(const std::string& path);
// True when `path` names an existing entry that is not a folder.
bool IsFile(const std::string& path);

// Creates exactly one folder level. True when a folder is at `path` afterwards: made now, or
// already there, which includes one that another program made while this call ran (two runs
// into a fresh album). False when the parent is missing, something other than a folder is in
// the way, or on any other error.
bool CreateOneDirectory(const std::string& path);

// One entry of a folder listing.
struct DirEntry {
  std::string name;
  bool is_directory = false;
};
// The entries of `folder` other than "." and "..", in the order the system lists them; empty when
// the folder is missing or unreadable.
std::vector<DirEntry> ListDirectory(const std::string& folder);

// Wildcard match of a file name against a mask with "*" and "?", without regard to ASCII case.
// As on Windows, "*.*" matches every name, a name without a dot included.
bool MatchesMask(const std::string& name, const std::string& mask);

// No cap on the size of a file read: for files whose format has no natural bound.
inline constexpr uint64_t kNoSizeLimit = UINT64_MAX;

// The one way the program reads a file whole. Only a regular file is read (following symbolic
// links): a folder, a FIFO, a socket or a device is refused without being read, and never
// opened in a way that could wait, since a pipe without a writer would hold the program forever
// and a device like /dev/zero never ends. A file larger than `max_bytes` is refused before it
// is read, and so is one that grows beyond it while it is read.
struct FileRead {
  enum class Outcome {
    kRead,     // `bytes` holds the whole file
    kMissing,  // nothing at the path (ENOENT)
    kRefused,  // anything else; `error` says why
  };
  Outcome outcome = Outcome::kMissing;
  std::string bytes;  // empty unless kRead
  // "<path>: <reason>", e.g. "<path>: not a regular file" or "<path>: larger than 4 MiB"; for a
  // missing file "<path>: " and the system's text for ENOENT.
  std::string error;
};
FileRead TryReadFile(const std::string& path, uint64_t max_bytes);

// The whole file as bytes, read as TryReadFile reads it. Throws Failure with its `error` when
// the file is missing or refused.
std::string ReadFileBytes(const std::string& path, uint64_t max_bytes = kNoSizeLimit);
// Writes `bytes` to `path`, replacing an existing file: through a temporary file in the same
// folder that is renamed over it, so a failed write leaves the earlier file untouched and no
// partial file. Throws Failure naming the path.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Size in bytes of the regular file at `path`, or nullopt when it cannot be opened for reading
// or is no regular file (a FIFO there is refused, never waited on).
std::optional<int64_t> ReadableFileSize(const std::string& path);

// Removes the temporary files that writes of an earlier run left in `folder` when it was killed
// before it could clean up: files named exactly as WriteFileBytes and IniFile name theirs,
// ".vellumix-<pid>-<n>.tmp", whose process no longer exists. A file whose process is alive
// belongs to a write in progress (another run into the same album) and stays, as does every
// other name. Failures to remove are ignored: such a file harms nothing but the disk's space.
// Returns the names removed.
std::vector<std::string> RemoveStaleTempFiles(const std::string& folder);

// Last-modification time of the file, or nullopt.
std::optional<std::time_t> LastWriteTime(const std::string& path);
// Sets the file's last-modification (and access) time; false when it cannot.
bool SetLastWriteTime(const std::string& path, std::time_t time);
// `time` rounded down to the two-second steps of a DOS date and time, as a local time.
std::time_t ToDosTimeResolution(std::time_t time);

// True when both paths name the same existing folder or file on disk (device and inode).
bool SameFileOnDisk(const std::string& a, const std::string& b);

// Renames `from` to `to` without ever replacing an existing `to`. False when `to` exists or the
// rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace vellumix
