// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/served_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumix {

namespace {

// Value of one hex digit in either case; -1 for any other character, which PercentDecoded turns
// into a refusal.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes in one pass, so a decoded "%" never starts another escape: "%252e" becomes the literal
// name "%2e", which Segments lets through and the disk then fails to find.
std::optional<std::string> PercentDecoded(std::string_view path) {
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    // Two characters must follow the "%": in "/a%2" the "%" is at index 2 of 4, and 2 + 2 is not
    // below 4, so the target is refused instead of read past its end.
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = HexValue(path[i + 1]);
    const int low = HexValue(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // High digit times 16 plus low: "%2e" gives 2 * 16 + 14 = 46, a ".". Any byte can come out,
    // NUL included, which Segments checks.
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

namespace {

// Overlong forms count as invalid: "%c0%ae" must not become a dot in some later reading.
bool IsValidUtf8(std::string_view text) {
  // A length of 0 from DecodeUtf8 is taken as bytes that are not valid UTF-8, and the whole path
  // is refused.
  while (!text.empty()) {
    char32_t code_point = 0;
    const size_t length = DecodeUtf8(text, code_point);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The segments of a decoded path, or nullopt when one of them refuses the request.
std::optional<std::vector<std::string>> Segments(const std::string& decoded) {
  // Runs on the decoded text, so "%00" and "%5c" are caught as surely as a raw NUL or backslash.
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) {
    return std::nullopt;
  }
  if (!IsValidUtf8(decoded)) return std::nullopt;
  std::vector<std::string> segments;
  size_t start = 0;
  // "<=" lets the piece after the last "/" through; empty pieces from "//" or a trailing "/" are
  // dropped, so "/sub/" gives {"sub"} and "/" gives none. Since decoding came first, "%2f" splits
  // like "/": "..%2fsecret.txt" yields a ".." segment.
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string segment = decoded.substr(start, end - start);
    // A dot segment refuses the request instead of being resolved, even one that would stay inside
    // the root.
    if (segment == "." || segment == "..") return std::nullopt;
    if (!segment.empty()) segments.push_back(std::move(segment));
    start = end + 1;
  }
  return segments;
}

// Where the open descriptor really leads, as the kernel resolved it.
std::optional<std::string> OpenedPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  // readlink adds no terminator; a result that fills the buffer may be cut short, so it is refused
  // along with errors.
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length));
}

bool IsUnder(const std::string& path, const std::string& root) {
  if (path == root) return true;
  // The added separator keeps a sibling out: root "/srv/out" does not contain "/srv/out2/a.html".
  // A root of "/" already ends in one.
  const std::string prefix = root == "/" ? root : root + "/";
  return path.starts_with(prefix);
}

// Opens `path`, following links, and keeps the descriptor only when it ends up under `root`
// (a canonical path); -1 otherwise.
int OpenUnder(const std::string& path, const std::string& root, struct stat& info) {
  // O_NONBLOCK: a FIFO under the root must not hold the request until a writer comes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  const std::optional<std::string> opened = OpenedPath(fd);
  // The path is read from the descriptor after the kernel followed every link, so a link leading
  // out of the root is closed here as not found; fstat runs only on a descriptor that passed.
  if (!opened || !IsUnder(*opened, root) || fstat(fd, &info) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

ServedFile RegularFile(int fd, const struct stat& info, std::string name) {
  // Folders never reach here; FIFOs, devices and sockets end as not found, and the descriptor is
  // closed since no ServedFile takes it.
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return ServedFile(ServedOutcome::kNotFound);
  }
  // Blocking reads again, now that the descriptor is known to be a regular file.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ServedFile(fd, static_cast<uint64_t>(info.st_size), std::move(name));
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string Extension(std::string_view name) {
  // Only the text after the last dot counts, lowercased: "a.JPG" gives "jpg", while "README" or
  // "html", having no dot, give "".
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : Lower(name.substr(dot + 1));
}

}  // namespace

ServedFile::ServedFile(int fd, uint64_t size, std::string name)
    : outcome_(ServedOutcome::kFile), fd_(fd), size_(size), name_(std::move(name)) {}

// The moved-from object is left with fd -1, so only one destructor closes the descriptor.
ServedFile::ServedFile(ServedFile&& other) noexcept
    : outcome_(other.outcome_),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      name_(std::move(other.name_)),
      location_(std::move(other.location_)) {}

ServedFile& ServedFile::operator=(ServedFile&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor held before taking the other's; the self check keeps it from closing
    // the one it would keep.
    if (fd_ >= 0) close(fd_);
    outcome_ = other.outcome_;
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    name_ = std::move(other.name_);
    location_ = std::move(other.location_);
  }
  return *this;
}

ServedFile::~ServedFile() {
  if (fd_ >= 0) close(fd_);
}

ServedFile ServedFile::Redirect(std::string location) {
  ServedFile file(ServedOutcome::kRedirect);
  file.location_ = std::move(location);
  return file;
}

int ServedFile::ReleaseFd() { return std::exchange(fd_, -1); }

// Under UTF-8 the name is on disk as sent. Otherwise the converted name must convert back to the
// same UTF-8; one that does not holds a character cp cannot spell, and is not found rather than
// looked up under whatever Native made of it.
std::optional<std::string> NameOnDisk(const std::string& utf8, CodePage cp) {
  if (cp == CodePage::kUtf8) return utf8;
  std::string native = Native(utf8, cp);
  if (ToUtf8(native, cp) != utf8) return std::nullopt;
  return native;
}

ServedFile OpenServedFile(const std::string& root, std::string_view target, CodePage cp) {
  // Query and fragment are cut before decoding, so "/a.html?../../secret.txt" serves "/a.html"; an
  // encoded %3F or %23 stays part of the name.
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  // Only targets starting with "/" count: "a.html" and "" are forbidden.
  if (!path.starts_with('/')) return ServedFile(ServedOutcome::kForbidden);
  const std::optional<std::string> decoded = PercentDecoded(path);
  if (!decoded) return ServedFile(ServedOutcome::kForbidden);
  const std::optional<std::vector<std::string>> segments = Segments(*decoded);
  if (!segments) return ServedFile(ServedOutcome::kForbidden);

  std::string relative;
  // Rebuilt from the segments, so repeated slashes collapse: "//a.html" opens the same file as
  // "/a.html".
  for (const std::string& segment : *segments) relative += "/" + segment;
  const std::optional<std::string> on_disk = NameOnDisk(relative, cp);
  if (!on_disk) return ServedFile(ServedOutcome::kNotFound);
  relative = *on_disk;

  // Resolved so that the root compares with the kernel's path for the opened file; "out" and
  // "out/" come out alike. A missing root makes every request not found.
  char* resolved = realpath(root.c_str(), nullptr);
  if (resolved == nullptr) return ServedFile(ServedOutcome::kNotFound);
  const std::string real_root = resolved;
  free(resolved);

  struct stat info {};
  const int fd = OpenUnder(real_root + relative, real_root, info);
  if (fd < 0) return ServedFile(ServedOutcome::kNotFound);
  if (!S_ISDIR(info.st_mode)) {
    // The name, which sets the content type, is the last segment as decoded UTF-8, not its on-disk
    // spelling.
    return RegularFile(fd, info, segments->empty() ? "" : segments->back());
  }
  close(fd);
  // Judged on the path as sent, query cut: "/sub?x=1" redirects to "/sub/". The path ends in
  // something other than "/" here, so find_first_not_of always finds a character: "//sub" gives
  // "/sub/".
  if (!path.ends_with('/')) {
    // One leading "/" only: "//name/" would send the browser to the host "name".
    return ServedFile::Redirect("/" + std::string(path.substr(path.find_first_not_of('/'))) + "/");
  }
  // index.html is tried before index.htm, each through the same root check; a folder with neither,
  // like "/empty/", is not found rather than listed.
  for (const char* index : {"index.html", "index.htm"}) {
    const int index_fd = OpenUnder(real_root + relative + "/" + index, real_root, info);
    if (index_fd >= 0) return RegularFile(index_fd, info, index);
  }
  return ServedFile(ServedOutcome::kNotFound);
}

bool IsHtmlName(std::string_view name) {
  const std::string extension = Extension(name);
  return extension == "html" || extension == "htm";
}

std::string ContentTypeFor(std::string_view name, CodePage cp) {
  const std::string charset = cp == CodePage::kCp932 ? "; charset=Shift_JIS" : "; charset=utf-8";
  const std::string extension = Extension(name);
  if (extension == "html" || extension == "htm") return "text/html" + charset;
  if (extension == "css") return "text/css" + charset;
  if (extension == "js") return "text/javascript" + charset;
  if (extension == "txt") return "text/plain" + charset;
  // Types without a charset; the table is searched in order, and an unknown or empty extension
  // falls through to octet-stream.
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"json", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},   {"gif", "image/gif"},
      {"webp", "image/webp"},       {"avif", "image/avif"},   {"ico", "image/x-icon"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},
  };
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace vellumix
