// SPDX-License-Identifier: GPL-2.0-or-later
// The file services the builder needs, over POSIX. Paths are byte strings used as given.
#pragma once

#include <time.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix {

// The running program's own file, as the system knows it (/proc/self/exe); `argv0` when the
// system cannot say, or "" without it. Files installed with the program are found from here.
std::string ExecutablePath(const char* argv0 = nullptr);

// True when `path` names an existing folder (following symbolic links); false for nothing or a
// file.
bool IsDirectory(const std::string& path);
// True when `path` names an existing entry that is not a folder.
bool IsFile(const std::string& path);

// True when anything at all is at `path`, a dangling symbolic link included (nothing followed).
bool EntryExists(const std::string& path);
// True when `path` itself is a symbolic link (a trailing "/" makes the system follow it).
bool IsSymbolicLink(const std::string& path);

// Creates exactly one folder level. True when a folder is at `path` afterwards: made now, or
// already there, which includes one that another program made while this call ran (two runs
// into a fresh album). False when the parent is missing, something other than a folder is in
// the way, or on any other error. A folder made gets `mode` as its permission bits, before the
// umask (0777 lets the umask decide).
bool CreateOneDirectory(const std::string& path, unsigned mode = 0777);

// One entry of a folder listing.
struct DirEntry {
  std::string name;
  bool is_directory = false;
};
// The entries of `folder` other than "." and "..", in the order the system lists them; empty when
// the folder is missing or unreadable.
std::vector<DirEntry> ListDirectory(const std::string& folder);

// Which file a path leads to: the same pair means the same file, however it is reached.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

// What stat says of a regular file, enough to tell on a later run whether a path still holds the
// very file, with the very content, it held when this was taken: its identity, its size and the
// times of its last change of content (mtime) and of its inode (ctime), to the nanosecond. A
// change of content moves both times; putting the modification time back by hand still moves
// the change time, which no program can set.
struct FileStamp {
  FileId id;
  int64_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};
  bool operator==(const FileStamp& other) const;
};

// The stamp of the regular file at `path` (following symbolic links); nullopt when nothing is
// there or it is no regular file.
std::optional<FileStamp> StampOf(const std::string& path);

// The identity of whatever is at `path` (following symbolic links), a folder too; nullopt when
// nothing is there.
std::optional<FileId> IdOf(const std::string& path);

// The system's clock now, as the file times above count.
struct timespec TimeNow();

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
// How a file is written (WriteFileBytes, PendingFile).
struct WriteOptions {
  // Flushed to the disk before it takes its name, so that a crash leaves the earlier file or the
  // new one, never an empty one: for the user's own project and settings files. An album's files
  // go without: a crash costs a build, and a sync for every page would cost more than the page.
  bool sync = false;
  // The permission bits of a new file, before the umask: 0666 lets the umask decide, as for any
  // file the user makes.
  unsigned mode = 0666;
  // The file keeps the permission bits (and, where allowed, the owner) of the file it replaces:
  // saving a project must not make it readable by others, nor a read-only group's file writable.
  bool keep_attributes = false;
};

// Writes `bytes` to `path`, replacing an existing file: through a temporary file in the same
// folder that is renamed over it, so a failed write leaves the earlier file untouched and no
// partial file. Returns the identity of the file written. Throws Failure naming the path.
FileId WriteFileBytes(const std::string& path, std::string_view bytes,
                      const WriteOptions& options = {});

// WriteFileBytes for files whose content often comes out the same as last time (an album's
// pages on a re-run): a regular file at `path` that already holds exactly `bytes` is left as it
// is, times and all, so that upload tools that compare times see nothing new and a re-run costs
// a read instead of a write and a rename. Sizes are compared before any byte is read. A link at
// `path` is replaced as WriteFileBytes replaces it. Returns the identity of the file there now.
FileId WriteChangedFileBytes(const std::string& path, std::string_view bytes);

// Writes `bytes` to a new file at `path`, which never replaces anything: a file, a folder or a
// link already at `path` (even one that appears while this writes) makes it throw Failure
// naming the path, and so does any other failure, which leaves nothing behind.
FileId WriteNewFile(const std::string& path, std::string_view bytes,
                    const WriteOptions& options = {});

// Size in bytes of the regular file at `path`, or nullopt when it cannot be opened for reading
// or is no regular file (a FIFO there is refused, never waited on).
std::optional<int64_t> ReadableFileSize(const std::string& path);

// Removes the temporary files that writes of an earlier run left in `folder` when it was killed
// before it could clean up: files named exactly as PendingFile names its own,
// ".vellumix-<pid>-<n>.tmp", whose writer is gone: no process has that number, or the one that
// has it now is no Vellumix program, or it started after the file was last written (the number
// was used again). A file whose writer may be alive belongs to a write in progress (another run
// into the same album) and stays, as does every other name. Failures to remove are ignored: such
// a file harms nothing but the disk's space. Returns the names removed.
std::vector<std::string> RemoveStaleTempFiles(const std::string& folder);

// Removes the entry at `path` that is no folder (a link itself, not what it leads to). False when
// nothing was removed.
bool RemoveFile(const std::string& path);
// Removes the folder at `path` only when it is empty (the system refuses any other). False when
// nothing was removed.
bool RemoveEmptyFolder(const std::string& path);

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
// or abandoned write leaves nothing behind. The file is made as `options` say. Failures throw
// Failure naming the final path.
class PendingFile {
 public:
  // Creates the temporary file in the folder of `path`.
  explicit PendingFile(std::string path, const WriteOptions& options = {});
  ~PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return path_; }
  // The file being written, which Commit() puts at path(): a stamp taken at path() afterwards is
  // of this file only when its id is this one.
  const FileId& id() const { return id_; }
  // The open temporary file. REQUIRES: neither closed nor committed.
  int fd() const { return fd_; }

  // Appends `size` bytes. REQUIRES: neither closed nor committed.
  void Write(const char* data, size_t size);
  // Closes the temporary file, which stays until committed or dropped. Some file systems report
  // write errors only here.
  void Close();
  // Closes the file when still open and renames it over path().
  void Commit();
  // Closes the file when still open and gives it the name path() only when nothing has that
  // name: throws Failure naming path() (EEXIST when something is there), and the file is dropped.
  void CommitNew();

 private:
  void Discard() noexcept;

  std::string path_;
  std::string temp_;  // "" once committed or discarded
  int fd_ = -1;
  FileId id_;
  bool sync_ = false;
};

// Copies the regular file `from` to `to`, replacing an existing file, without holding the file
// in memory: the bytes are streamed (in the kernel where it can) into a PendingFile for `to`, so
// a failed copy leaves the earlier file untouched and no partial file. The copy gets fresh
// permissions, as WriteFileBytes gives them. Throws Failure naming the path that failed; `from`
// is refused as InputFile refuses it. Returns the identity of the copy.
FileId CopyFileContents(const std::string& from, const std::string& to);

}  // namespace vellumix
