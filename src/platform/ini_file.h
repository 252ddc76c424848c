// SPDX-License-Identifier: GPL-2.0-or-later
// IniFile reads and writes a Windows-style private-profile (INI) file key by key, with nothing
// cached, so every call sees the file as it is now. Section and key names match without regard
// to case. Names and values are bytes in the active code page. It reads files written on
// Windows: CR LF or LF line ends, ";" comment lines, stray lines without "=", keys before the
// first section (ignored), blanks around "=", and repeated sections or keys (the first wins).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumix {

// The largest project or settings file that is read: such files hold a few dozen short keys,
// and every key read reads the whole file again, so a larger one is no INI file of ours. One
// that is larger reads as a file without keys (see ReadFailure).
inline constexpr uint64_t kMaxIniFileBytes = uint64_t{4} << 20;  // 4 MiB

class IniFile {
 public:
  // Names the file; nothing is read yet. A missing or unreadable file reads as a file without
  // keys: a folder, a FIFO or a device is refused unread, and so is a file larger than
  // kMaxIniFileBytes. Reads never wait and never throw.
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  // Why the file, as it is now, cannot be read: "<path>: <reason>" (a FIFO, a device, a folder,
  // more than kMaxIniFileBytes, a read error). nullopt when it can be read, and when it is
  // missing, which reads as a file without keys. For callers that must not take a file they
  // cannot read for an empty one.
  std::optional<std::string> ReadFailure() const;

  // The value, with surrounding blanks and one pair of enclosing quotes dropped, cut to 2047
  // bytes (and before a NUL byte). `def` when the key is absent; "" when it is present with an
  // empty value.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Decimal, or hexadecimal after "0x", "0X" or "$"; `def` when absent, empty or not a number.
  // ReadBool reads the same way; non-zero is true.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // True only when the section holds at least one key: a bare [Section] header does not count.
  bool SectionExists(std::string_view section) const;

  // Sets one key, creating the file and the section when missing. Only that key's line changes
  // (or a line is added after the last key of its section, or the section at the end of the
  // file); every other byte of the file stays, and added lines end as the file's lines do (CR LF
  // in a new file). A value is cut at its first CR, LF or NUL byte, since one line holds it.
  // Booleans are written "0"/"1". The file is replaced as a whole through a temporary file in its
  // folder, keeping its permission bits, so a failed write leaves the old file as it was.
  // Throws Failure("<path> に書き込めません: <reason>") when the file cannot be written, when it
  // is read-only, or when it exists but cannot be read, too large ones included (rewriting it
  // would lose its other keys); the reason is the system's ("Permission denied", "No space left
  // on device", "Is a directory") or the file service's ("larger than 4 MiB").
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::string path_;
};

}  // namespace vellumix
