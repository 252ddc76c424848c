// SPDX-License-Identifier: GPL-2.0-or-later
// Which file under the album's output folder a request to the live preview gets, if any. The
// browser is not the only client that can reach the port, so the target is judged byte by byte
// as sent: every %XX is decoded here, once, and a "." or ".." segment, a NUL or a backslash in any
// spelling refuses the request before the disk is asked anything. The file is then opened and
// checked through the open descriptor itself, which is what the response is read from: a
// symbolic link swapped in after the check changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace vellumix {

// `text` with every %XX decoded; nullopt for a "%" without two hex digits after it.
std::optional<std::string> PercentDecoded(std::string_view text);

// A path a browser gives (UTF-8) as the album's files are named on disk, in `cp`; nullopt when
// no file named in `cp` can have that name.
std::optional<std::string> NameOnDisk(const std::string& utf8, CodePage cp);

enum class ServedOutcome {
  kFile,       // `fd` is open on a regular file under the root
  kRedirect,   // a folder named without its "/": `location` is the path with it
  kForbidden,  // the target is malformed or tries to leave the root
  kNotFound,   // nothing servable there: no such file, a folder without an index page, a
               // special file, or a symbolic link leading out of the root
};

// The outcome of one request target; owns `fd` while it holds one.
class ServedFile {
 public:
  ServedFile() = default;
  explicit ServedFile(ServedOutcome outcome) : outcome_(outcome) {}
  ServedFile(int fd, uint64_t size, std::string name);
  ServedFile(ServedFile&& other) noexcept;
  ServedFile& operator=(ServedFile&& other) noexcept;
  ~ServedFile();

  static ServedFile Redirect(std::string location);

  ServedOutcome Outcome() const { return outcome_; }
  int Fd() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int ReleaseFd();
  uint64_t Size() const { return size_; }
  // The file's own name (an index page's, for a folder): its extension sets the content type.
  const std::string& Name() const { return name_; }
  const std::string& Location() const { return location_; }

 private:
  ServedOutcome outcome_ = ServedOutcome::kNotFound;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string name_;
  std::string location_;
};

// Opens what the request target `target` (as sent: path, then perhaps "?query" or "#fragment")
// names under the folder `root`. The path is decoded as UTF-8, the way browsers encode it, and
// looked up in `cp`: under CP932 a name that has no Shift_JIS spelling is not found. Empty
// segments are skipped; a folder serves its index.html, else its index.htm, and is never listed.
// A symbolic link is followed only as long as it stays under `root`.
ServedFile OpenServedFile(const std::string& root, std::string_view target, CodePage cp);

// True for the pages that get the reload script: .html and .htm, in any case.
bool IsHtmlName(std::string_view name);

// The Content-Type for a file named `name`, by its extension; text types carry the charset of
// `cp`, since the album's pages and style sheets are written in it.
std::string ContentTypeFor(std::string_view name, CodePage cp);

}  // namespace vellumix
