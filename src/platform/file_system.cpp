// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/errors.h"

namespace vellumix {

namespace {

Failure SystemFailure(const std::string& path, int error) {
  return Failure(path + ": " + std::strerror(error));
}

// Closes the descriptor on every way out; the result of an explicit Close() is what counts for
// written files.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string TooLargeReason(uint64_t max_bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (max_bytes >= kMiB && max_bytes % kMiB == 0) {
    return "larger than " + std::to_string(max_bytes / kMiB) + " MiB";
  }
  return "larger than " + std::to_string(max_bytes) + " bytes";
}

// Opens the regular file at `path` for reading, or returns -1 with `*reason` saying why; an
// empty reason means that nothing is there. What is not a regular file is refused by its
// stat() before it is opened at all, since opening some devices acts on them (a tape rewinds, a
// watchdog starts). The descriptor is checked again because the name may have been replaced in
// between, and O_NONBLOCK keeps even then a FIFO from holding the open.
int OpenRegularFile(const std::string& path, uint64_t max_bytes, std::string* reason) {
  const auto check = [&](const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
      *reason = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
      *reason = "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > max_bytes) {
      *reason = TooLargeReason(max_bytes);
    }
    return reason->empty();
  };
  reason->clear();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) *reason = std::strerror(errno);
    return -1;
  }
  if (!check(info)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) *reason = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    *reason = std::strerror(errno);
  } else if (check(info)) {
    return fd;
  }
  ::close(fd);
  return -1;
}

constexpr std::string_view kTempPrefix = ".vellumix-";
constexpr std::string_view kTempSuffix = ".tmp";

// The decimal digits at the start of `text`, or nullopt when there are none or too many.
std::optional<uint64_t> ParseDecimalPrefix(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 18) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  return value;
}

// Decimal digits without a leading zero, as std::to_string writes a non-negative number.
std::optional<uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1)) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// The process that wrote a temporary file of this program's naming, ".vellumix-<pid>-<n>.tmp";
// nullopt for every other name.
std::optional<pid_t> TempFileOwner(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return std::nullopt;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<uint64_t> pid = ParseDecimal(name.substr(0, dash));
  if (!pid || *pid == 0 || *pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max()) ||
      !ParseDecimal(name.substr(dash + 1))) {
    return std::nullopt;
  }
  return static_cast<pid_t>(*pid);
}

// EPERM means the process is there but belongs to someone else.
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The first line of a small file of /proc, or "" when it cannot be read.
std::string ProcLine(const std::string& path) {
  std::string text;
  const FileRead read = TryReadFile(path, 4096);
  if (read.outcome == FileRead::Outcome::kRead) text = read.bytes.substr(0, read.bytes.find('\n'));
  return text;
}

// Whether the process `pid` runs one of this project's programs (vellumix, vellumix-cli, and
// their tests, which write through the same files): its name, as the kernel keeps it, starts
// with "vellumix". True when that cannot be read, so that nothing is taken from a live writer.
bool RunsVellumix(pid_t pid) {
  const std::string name = ProcLine("/proc/" + std::to_string(pid) + "/comm");
  return name.empty() || name.starts_with("vellumix");
}

// When the process `pid` started, in whole seconds since the epoch, or nullopt when /proc cannot
// tell: its start in clock ticks after boot (the 22nd field of its stat line, counted after the
// name in parentheses, which may hold blanks) plus the boot time.
std::optional<int64_t> ProcessStart(pid_t pid) {
  const std::string stat = ProcLine("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  // Fields from the 3rd on; the start time is the 20th of them.
  size_t at = name_end + 1;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return std::nullopt;
  const std::optional<uint64_t> ticks = ParseDecimalPrefix(std::string_view(stat).substr(at + 1));
  static const std::optional<int64_t> boot = []() -> std::optional<int64_t> {
    const FileRead read = TryReadFile("/proc/stat", uint64_t{1} << 20);
    const size_t line = read.bytes.find("\nbtime ");
    if (read.outcome != FileRead::Outcome::kRead || line == std::string::npos) return std::nullopt;
    const std::optional<uint64_t> seconds =
        ParseDecimalPrefix(std::string_view(read.bytes).substr(line + 7));
    if (!seconds) return std::nullopt;
    return static_cast<int64_t>(*seconds);
  }();
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !boot || ticks_per_second <= 0) return std::nullopt;
  return *boot + static_cast<int64_t>(*ticks / static_cast<uint64_t>(ticks_per_second));
}

// Whether the temporary file `path`, named for the process `pid`, can still be that process's
// write in progress. Process numbers are used again: a number alive now may belong to another
// program, or to a Vellumix started after the file was last written, and then the writer is gone.
bool WriterMayBeAlive(pid_t pid, const std::string& path) {
  if (!ProcessExists(pid) || !RunsVellumix(pid)) return false;
  struct stat info;
  const std::optional<int64_t> start = ProcessStart(pid);
  if (!start || ::lstat(path.c_str(), &info) != 0) return true;
  // A second's grace for the rounding of both times.
  return *start <= static_cast<int64_t>(info.st_mtim.tv_sec) + 1;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int RenameExclusive(const char* from, const char* to) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /*NOREPLACE*/));
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

std::string ExecutablePath(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool CreateOneDirectory(const std::string& path, unsigned mode) {
  // Tried before any test for an existing folder, and a folder found after a failure is as good
  // as one made: a test first would leave a gap in which another run could make it.
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || IsDirectory(path);
}

std::vector<DirEntry> ListDirectory(const std::string& folder) {
  std::vector<DirEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return entries;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_directory = entry->d_type == DT_DIR;
    // A link to a folder is a folder, as it is for every other file service; some file systems
    // do not report the type at all.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
      is_directory = IsDirectory(prefix + name);
    entries.push_back({name, is_directory});
  }
  return entries;
}

bool FileStamp::operator==(const FileStamp& other) const {
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return id == other.id && size == other.size && same(modified, other.modified) &&
         same(changed, other.changed);
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.id = {static_cast<uint64_t>(info.st_dev), info.st_ino};
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  return stamp;
}

std::optional<FileId> IdOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(info.st_dev), info.st_ino};
}

struct timespec TimeNow() {
  struct timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;
  // Greedy matching with one backtrack point: the last "*" seen and where its match ended.
  size_t n = 0, m = 0;
  size_t star = std::string::npos, star_end = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_end = n;
    } else if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++star_end;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

FileRead TryReadFile(const std::string& path, uint64_t max_bytes) {
  FileRead result;
  const auto refuse = [&](const std::string& reason) {
    result.outcome = FileRead::Outcome::kRefused;
    result.bytes.clear();
    result.error = path + ": " + reason;
    return std::move(result);
  };
  std::string reason;
  FileDescriptor fd(OpenRegularFile(path, max_bytes, &reason));
  if (!fd.valid()) {
    if (reason.empty()) {
      result.error = path + ": " + std::strerror(ENOENT);
      return result;
    }
    return refuse(reason);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    result.bytes.reserve(static_cast<size_t>(std::min<uint64_t>(info.st_size, max_bytes)));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse(std::strerror(errno));
    }
    // A file that grows while it is read (a log being written) is held to the same bound.
    if (static_cast<uint64_t>(got) > max_bytes - result.bytes.size()) {
      return refuse(TooLargeReason(max_bytes));
    }
    result.bytes.append(buffer, static_cast<size_t>(got));
  }
  result.outcome = FileRead::Outcome::kRead;
  return result;
}

std::string ReadFileBytes(const std::string& path, uint64_t max_bytes) {
  FileRead read = TryReadFile(path, max_bytes);
  if (read.outcome != FileRead::Outcome::kRead) throw Failure(read.error);
  return std::move(read.bytes);
}

FileId WriteFileBytes(const std::string& path, std::string_view bytes,
                      const WriteOptions& options) {
  // Written beside the target under a name of its own and renamed over it, so that a write that
  // fails (a full disk) or a run that is stopped leaves the earlier file as it was, and never a
  // half-written page, thumbnail or copy.
  PendingFile file(path, options);
  file.Write(bytes.data(), bytes.size());
  file.Commit();
  return file.id();
}

namespace {

// The identity of the regular file at `path` when it holds exactly `bytes`; nullopt when it does
// not, or is no regular file of its own (a link is not followed: writing replaces it), or cannot
// be read.
std::optional<FileId> SameBytesOnDisk(const std::string& path, std::string_view bytes) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) != bytes.size()) {
    return std::nullopt;
  }
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) != bytes.size()) {
    return std::nullopt;
  }
  char buffer[65536];
  size_t compared = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    const size_t n = static_cast<size_t>(got);
    if (n > bytes.size() - compared || std::memcmp(buffer, bytes.data() + compared, n) != 0) {
      return std::nullopt;
    }
    compared += n;
  }
  if (compared != bytes.size()) return std::nullopt;
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

FileId WriteChangedFileBytes(const std::string& path, std::string_view bytes) {
  if (const std::optional<FileId> same = SameBytesOnDisk(path, bytes)) return *same;
  return WriteFileBytes(path, bytes);
}

FileId WriteNewFile(const std::string& path, std::string_view bytes,
                    const WriteOptions& options) {
  PendingFile file(path, options);
  file.Write(bytes.data(), bytes.size());
  file.CommitNew();
  return file.id();
}

std::optional<int64_t> ReadableFileSize(const std::string& path) {
  std::string reason;
  FileDescriptor fd(OpenRegularFile(path, kNoSizeLimit, &reason));
  if (!fd.valid()) return std::nullopt;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::vector<std::string> RemoveStaleTempFiles(const std::string& folder) {
  std::vector<std::string> removed;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const DirEntry& entry : ListDirectory(folder)) {
    const std::optional<pid_t> pid = TempFileOwner(entry.name);
    if (!pid || entry.is_directory) continue;
    const std::string path = prefix + entry.name;
    if (WriterMayBeAlive(*pid, path)) continue;
    struct stat info;
    // Only a file this program could have left: never a link, which may point anywhere.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(entry.name);
  }
  return removed;
}

std::optional<std::time_t> LastWriteTime(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mtime;
}

bool SetLastWriteTime(const std::string& path, std::time_t time) {
  const struct timespec times[2] = {{time, 0}, {time, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::time_t ToDosTimeResolution(std::time_t time) {
  // The parity of the seconds is that of the local clock: zones with offsets in odd seconds
  // (historical mean times) make it differ from the parity of `time` itself.
  struct tm local;
  if (::localtime_r(&time, &local) == nullptr) return time;
  return time - (local.tm_sec % 2);
}

bool SameFileOnDisk(const std::string& a, const std::string& b) {
  struct stat info_a, info_b;
  if (::stat(a.c_str(), &info_a) != 0 || ::stat(b.c_str(), &info_b) != 0) return false;
  return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (RenameExclusive(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename exclusively: a hard link is just as exclusive, since link()
  // never replaces an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());  // back to one name, so nothing looks moved that was not
    return false;
  }
  return true;
}

InputFile::InputFile(const std::string& path) {
  // A pipe or a device such as /dev/zero named as a photo would never end.
  std::string reason;
  fd_ = OpenRegularFile(path, kNoSizeLimit, &reason);
  if (fd_ < 0) {
    if (reason.empty()) throw SystemFailure(path, ENOENT);
    throw Failure(path + ": " + reason);
  }
  struct stat info;
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throw SystemFailure(path, error);
  }
  size_ = static_cast<int64_t>(info.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

PendingFile::PendingFile(std::string path, const WriteOptions& options)
    : path_(std::move(path)), sync_(options.sync) {
  // The one naming of the program's temporary files, ".vellumix-<pid>-<n>.tmp", which
  // RemoveStaleTempFiles knows to clear away after a process that was killed.
  static std::atomic<unsigned> serial{0};
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = folder + std::string(kTempPrefix) + std::to_string(::getpid()) + "-" +
            std::to_string(serial++) + std::string(kTempSuffix);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 static_cast<mode_t>(options.mode));
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temp_.clear();
    throw SystemFailure(path_, error);
  }
  struct stat info;
  if (::fstat(fd_, &info) == 0) id_ = {static_cast<uint64_t>(info.st_dev), info.st_ino};
  struct stat replaced;
  if (options.keep_attributes && ::stat(path_.c_str(), &replaced) == 0) {
    if (::fchmod(fd_, replaced.st_mode & 07777) != 0) {
      const int error = errno;
      Discard();
      throw SystemFailure(path_, error);
    }
    if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, replaced.st_uid, replaced.st_gid);
    }
  }
}

PendingFile::~PendingFile() { Discard(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      id_(other.id_),
      sync_(other.sync_) {
  other.temp_.clear();
  other.fd_ = -1;
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    fd_ = other.fd_;
    id_ = other.id_;
    sync_ = other.sync_;
    other.temp_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void PendingFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void PendingFile::Write(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd_, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw SystemFailure(path_, errno);
    }
    done += static_cast<size_t>(put);
  }
}

void PendingFile::Close() {
  if (fd_ < 0) return;
  if (sync_ && ::fsync(fd_) != 0) throw SystemFailure(path_, errno);
  const int result = ::close(fd_);
  fd_ = -1;
  if (result != 0) throw SystemFailure(path_, errno);
}

void PendingFile::Commit() {
  Close();
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw SystemFailure(path_, errno);
  temp_.clear();
}

void PendingFile::CommitNew() {
  Close();
  if (!RenameNoReplace(temp_, path_)) {
    const int error = errno;
    throw SystemFailure(path_, EntryExists(path_) ? EEXIST : error);  // the destructor drops the temporary file
  }
  temp_.clear();
}

FileId CopyFileContents(const std::string& from, const std::string& to) {
  const InputFile in(from);
  PendingFile out(to);
  // copy_file_range keeps the bytes in the kernel. Where it cannot pair the two files (another
  // file system on older kernels, special file systems, any error) or reports the end, the
  // buffered loop carries on from the same offsets: it confirms the end, and it tells a read
  // error from a write error.
  constexpr size_t kStep = size_t{1} << 20;
  for (;;) {
    const ssize_t moved = ::copy_file_range(in.fd(), nullptr, out.fd(), nullptr, kStep, 0);
    if (moved > 0 || (moved < 0 && errno == EINTR)) continue;
    break;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in.fd(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SystemFailure(from, errno);
    }
    out.Write(buffer, static_cast<size_t>(got));
  }
  out.Commit();
  return out.id();
}

}  // namespace vellumix
