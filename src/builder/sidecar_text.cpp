// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/sidecar_text.h"

#include <string>

#include "platform/file_system.h"
#include "platform/metadata_text.h"

namespace vellumix {

namespace {

// A "\r\n" pair becomes one "\n" and a lone "\r" also becomes "\n": for "a\r\nb\rc" the index
// skips the "\n" after the first "\r", giving "a\nb\nc".
std::string WithUnixLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The byte order mark goes before Utf8OrCp932 judges the encoding. The whole text is trimmed
// before the first line is looked for, so leading blank lines never make an empty title. "Title\n
// \nBody" gives title "Title" and caption "Body".
SidecarText ParseSidecar(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string text = WithUnixLineEnds(metadata::Utf8OrCp932(bytes));
  const std::string whole = metadata::Trimmed(text);
  SidecarText sidecar;
  const size_t first_end = whole.find('\n');
  if (first_end != std::string::npos) {
    // The empty line must follow the first line at once: "Title\n\nCaption", spaces allowed.
    const size_t second_end = whole.find('\n', first_end + 1);
    // The second line must be empty after trimming; "A\nB\n\nC" has "B" there, so the whole text
    // stays the caption.
    if (second_end != std::string::npos &&
        metadata::Trimmed(std::string_view(whole).substr(first_end + 1, second_end - first_end - 1))
            .empty()) {
      sidecar.title = metadata::Trimmed(std::string_view(whole).substr(0, first_end));
      sidecar.caption = metadata::Trimmed(std::string_view(whole).substr(second_end + 1));
      return sidecar;
    }
  }
  // Also reached for one-line text and for empty or all-white-space input, which leaves both
  // fields empty.
  sidecar.caption = whole;
  return sidecar;
}

std::optional<SidecarText> ReadSidecar(const std::string& photo_path) {
  // candidates[1] stays empty when there is no dot after the last slash, so "dir.d/photo" tries
  // only "dir.d/photo.txt".
  std::string candidates[2] = {photo_path + ".txt", ""};
  const size_t slash = photo_path.rfind('/');
  const size_t dot = photo_path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    candidates[1] = photo_path.substr(0, dot) + ".txt";
  }
  for (const std::string& path : candidates) {
    if (path.empty()) continue;
    FileRead read = TryReadFile(path, kMaxSidecarBytes);
    // Any outcome other than kRead, such as a folder or an oversized file, moves on to the next
    // candidate instead of failing.
    if (read.outcome == FileRead::Outcome::kRead) return ParseSidecar(read.bytes);
  }
  return std::nullopt;
}

}  // namespace vellumix
