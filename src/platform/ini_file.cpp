// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ini_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/byte_string.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

constexpr size_t kMaxValueBytes = 2047;  // what fits the 2048-byte buffer of the profile API
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One line of the file, as byte offsets into the whole text.
struct Line {
  enum class Kind { kOther, kSection, kKey };
  Kind kind = Kind::kOther;
  size_t begin = 0;        // first byte of the line
  size_t end = 0;          // one past its last byte before the line break
  size_t next = 0;         // first byte of the following line; equals `end` when there is no break
  std::string_view name;   // section or key name, blanks dropped
  std::string_view value;  // key lines: the raw text after "=", blanks dropped
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

Line ClassifyLine(std::string_view text, Line line, CodePage cp) {
  const std::string_view content = TrimBlanks(text.substr(line.begin, line.end - line.begin));
  if (content.empty() || content.front() == ';') return line;
  if (content.front() == '[') {
    // Search by character: under Shift_JIS a trail byte can equal "]".
    const std::string_view inner = content.substr(1);
    const size_t close = FindBytes(inner, "]", cp);
    line.kind = Line::Kind::kSection;
    line.name = TrimBlanks(close == std::string_view::npos ? inner : inner.substr(0, close));
    return line;
  }
  const size_t equals = content.find('=');  // "=" is never a Shift_JIS trail byte
  if (equals == std::string_view::npos) return line;
  const std::string_view name = TrimBlanks(content.substr(0, equals));
  if (name.empty()) return line;
  line.kind = Line::Kind::kKey;
  line.name = name;
  line.value = TrimBlanks(content.substr(equals + 1));
  return line;
}

// Walks the lines of a text one at a time, split at CR LF, LF or a lone CR. A UTF-8 byte order
// mark is not part of the first line. Nothing is stored: every key read walks the whole file,
// and a list of its lines would cost more than the walk.
class LineScanner {
 public:
  LineScanner(std::string_view text, CodePage cp)
      : text_(text),
        cp_(cp),
        pos_(text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0) {}

  // The next line, classified; false after the last.
  bool Next(Line* line) {
    if (pos_ >= text_.size()) return false;
    Line next;
    next.begin = pos_;
    size_t brk = pos_;
    while (brk < text_.size() && text_[brk] != '\r' && text_[brk] != '\n') ++brk;
    next.end = brk;
    if (brk == text_.size()) {
      next.next = brk;
    } else {
      next.next = (text_[brk] == '\r' && brk + 1 < text_.size() && text_[brk + 1] == '\n')
                      ? brk + 2
                      : brk + 1;
    }
    pos_ = next.next;
    *line = ClassifyLine(text_, next, cp_);
    return true;
  }

 private:
  std::string_view text_;
  CodePage cp_;
  size_t pos_;
};

// Where a key is, or would go. Only the first section of the name counts, and in it only the
// first line of the key, as the profile API does.
struct Location {
  std::optional<Line> section;   // the header line
  std::optional<Line> key;       // the key's line
  std::optional<Line> last_key;  // the section's last key line
};

Location Locate(std::string_view text, std::string_view section, std::string_view key,
                CodePage cp) {
  Location where;
  LineScanner lines(text, cp);
  Line line;
  while (lines.Next(&line)) {
    if (!where.section) {
      if (line.kind == Line::Kind::kSection && SameTextNoCase(line.name, section, cp)) {
        where.section = line;
      }
      continue;
    }
    if (line.kind == Line::Kind::kSection) break;
    if (line.kind != Line::Kind::kKey) continue;
    where.last_key = line;
    if (!where.key && SameTextNoCase(line.name, key, cp)) where.key = line;
  }
  return where;
}

// The file's text for reading: anything that cannot be read is a file without keys.
std::string TextForReading(const std::string& path) {
  return TryReadFile(path, kMaxIniFileBytes).bytes;
}

// Present value of a key, prepared as ReadString returns it, or nullopt when absent.
std::optional<std::string> LookUp(const std::string& path, std::string_view section,
                                  std::string_view key) {
  const CodePage cp = ActiveCodePage();
  const std::string text = TextForReading(path);
  const Location where = Locate(text, section, key, cp);
  if (!where.key) return std::nullopt;
  std::string_view value = where.key->value;
  // The profile API hands out C strings, so nothing after a NUL byte reaches the caller.
  value = TrimBlanks(value.substr(0, value.find('\0')));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueBytes));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> ParseInteger(std::string_view text) {
  size_t i = 0;
  if (!text.empty() && text[0] == '$') {
    i = 1;
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    i = 2;
  }
  if (i > 0) {
    if (i == text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(digit);
      if (value > UINT32_MAX) return std::nullopt;
    }
    // Hexadecimal is a 32-bit pattern: $FFFFFFFF is -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The user is told which file and why: "permission denied" and "no space left" call for
// different remedies, and only the system knows which one it is.
[[noreturn]] void ThrowCannotWrite(const std::string& path, std::string_view reason) {
  std::string message = Native(Tr("%s に書き込めません"));
  message.replace(message.find("%s"), 2, path);
  message.append(": ").append(reason);
  throw Failure(message);
}

// The reason of a file service's message "<path>: <reason>".
std::string_view ReasonOf(std::string_view message, std::string_view path) {
  if (message.size() > path.size() + 2 && message.substr(0, path.size()) == path &&
      message.substr(path.size(), 2) == ": ") {
    return message.substr(path.size() + 2);
  }
  return message;
}

// Replaces the file at `target` by `bytes` as every file of the program is written, through a
// temporary file renamed over it, and flushed first: a project or settings file is the user's
// own work, and a crash must leave the old file or the new one, never an empty one. Returns why
// it failed, or nullopt.
std::optional<std::string> ReplaceFile(const std::string& target, std::string_view bytes) {
  try {
    WriteFileBytes(target, bytes, {.sync = true, .keep_attributes = true});
    return std::nullopt;
  } catch (const Failure& failure) {
    return std::string(ReasonOf(failure.what(), target));
  }
}

// The file to replace: a symbolic link is followed, so the link itself stays.
std::string WriteTarget(const std::string& path) {
  struct stat link_stat;
  if (lstat(path.c_str(), &link_stat) != 0 || !S_ISLNK(link_stat.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  free(resolved);
  return target;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::optional<std::string> value = LookUp(path_, section, key);
  return value ? std::move(*value) : std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const std::optional<std::string> value = LookUp(path_, section, key);
  if (!value) return def;
  return ParseInteger(*value).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::optional<std::string> IniFile::ReadFailure() const {
  FileRead read = TryReadFile(path_, kMaxIniFileBytes);
  if (read.outcome != FileRead::Outcome::kRefused) return std::nullopt;
  return std::move(read.error);
}

bool IniFile::SectionExists(std::string_view section) const {
  const CodePage cp = ActiveCodePage();
  const std::string text = TextForReading(path_);
  return Locate(text, section, "", cp).last_key.has_value();
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // One line holds one value: a line break would start new lines, and a NUL ends it for readers.
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));

  const std::string target = WriteTarget(path_);
  FileRead read = TryReadFile(target, kMaxIniFileBytes);
  // Rewriting a file we could not read would lose its other keys.
  if (read.outcome == FileRead::Outcome::kRefused) {
    ThrowCannotWrite(path_, ReasonOf(read.error, target));
  }
  std::string text = std::move(read.bytes);
  if (faccessat(AT_FDCWD, target.c_str(), F_OK, AT_EACCESS) == 0 &&
      faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    // A read-only file stays read-only, even though renaming could replace it.
    ThrowCannotWrite(path_, std::strerror(errno));
  }

  const CodePage cp = ActiveCodePage();
  std::string line_end = "\r\n";  // Windows' line end for a file without one
  const size_t first_break = text.find_first_of("\r\n");
  if (first_break != std::string::npos) {
    line_end = text.compare(first_break, 2, "\r\n") == 0 ? "\r\n" : text.substr(first_break, 1);
  }
  const Location where = Locate(text, section, key, cp);

  if (where.key) {
    const Line& line = *where.key;
    std::string new_line(line.name);  // the key keeps the spelling it has in the file
    new_line.append("=").append(value);
    text.replace(line.begin, line.end - line.begin, new_line);
  } else if (where.section) {
    const Line& after = where.last_key ? *where.last_key : *where.section;
    std::string added;
    if (after.next == after.end) added = line_end;  // the file's last line, without a break
    added.append(key).append("=").append(value).append(line_end);
    text.insert(after.next, added);
  } else {
    const bool bom = text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0;
    const bool needs_break =
        text.size() > (bom ? kUtf8Bom.size() : 0) && text.back() != '\n' && text.back() != '\r';
    if (needs_break) text.append(line_end);
    text.append("[").append(section).append("]").append(line_end);
    text.append(key).append("=").append(value).append(line_end);
  }

  if (const std::optional<std::string> reason = ReplaceFile(target, text)) {
    ThrowCannotWrite(path_, *reason);
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace vellumix
