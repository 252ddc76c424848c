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

// Creates exactly one folder level. False when the parent is missing or something exists at
// `path` already (a folder included), or on any other error.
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

// The whole file as bytes. Throws Failure naming the path when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes `bytes` to `path`, replacing an existing file: through a temporary file in the same
// folder that is renamed over it, so a failed write leaves the earlier file untouched and no
// partial file. Throws Failure naming the path.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Size in bytes of the file at `path`, or nullopt when it cannot be opened for reading.
std::optional<int64_t> ReadableFileSize(const std::string& path);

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

// A regular file open for reading, closed when this goes. Opening never waits: a FIFO, a device
// such as /dev/zero or a folder is refused, since reading one would block or never end.
// Throws Failure naming the path ("<path>: not a regular file", "<path>: Is a directory", or
// the system's text for any other error).
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return fd_; }
  // The size fstat reported when the file was opened.
  int64_t size() const { return size_; }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// A file written beside its final path under a temporary name of its own, and renamed over that
// path by Commit(): whoever looks at the path sees the earlier file or the whole new one, never
// part of it, and a PendingFile dropped before Commit() removes its temporary file, so a failed
// or abandoned write leaves nothing behind. The new file gets the permissions WriteFileBytes
// gives. Failures throw Failure naming the final path.
class PendingFile {
 public:
  // Creates the temporary file in the folder of `path`.
  explicit PendingFile(std::string path);
  ~PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return path_; }
  // The open temporary file. REQUIRES: neither closed nor committed.
  int fd() const { return fd_; }

  // Appends `size` bytes. REQUIRES: neither closed nor committed.
  void Write(const char* data, size_t size);
  // Closes the temporary file, which stays until committed or dropped. Some file systems report
  // write errors only here.
  void Close();
  // Closes the file when still open and renames it over path().
  void Commit();

 private:
  void Discard() noexcept;

  std::string path_;
  std::string temp_;  // "" once committed or discarded
  int fd_ = -1;
};

// Copies the regular file `from` to `to`, replacing an existing file, without holding the file
// in memory: the bytes are streamed (in the kernel where it can) into a PendingFile for `to`, so
// a failed copy leaves the earlier file untouched and no partial file. The copy gets fresh
// permissions, as WriteFileBytes gives them. Throws Failure naming the path that failed; `from`
// is refused as InputFile refuses it.
void CopyFileContents(const std::string& from, const std::string& to);

}  // namespace vellumix
