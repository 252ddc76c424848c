// SPDX-License-Identifier: GPL-2.0-or-later
// The input is a control byte followed by texts separated by 0xFF bytes: the image name pattern,
// the thumbnail name pattern, the source paths (one a line), the page extension, and a pattern
// and a replacement for the search primitives. Output names, page names, the path parts, case
// mapping, ReplaceAll and PosNoCase are run on them and checked against their contracts.
//
// Control byte: bit 0 CP932 (else UTF-8); bit 1 NameUpperCase.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/output_names.h"
#include "builder/pages.h"
#include "fuzz_support.h"
#include "platform/byte_string.h"
#include "platform/line_list.h"
#include "userfunc/userfunc.h"

namespace vellumix::fuzz {
namespace {

constexpr char kSeparator = '\xFF';
// Indexes into the list SplitParts returns, in the order the texts appear in the input; kPartCount
// is the number of parts asked for, and every index below it is read, whatever the input held.
enum Part : size_t {
  kImgFormat,
  kThmFormat,
  kSources,
  kHtmlExt,
  kPattern,
  kReplacement,
  kPartCount
};
// Bounds how many source lines are taken, so one input cannot ask for an unbounded number of
// per-source checks.
constexpr size_t kMaxSources = 16;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The size test comes first, so substr is never handed an offset past the end: for text "a" and
// end ".jpg" the result is simply false.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Both mappings must keep the length and agree with each other: for "Ab", upper "AB" and lower
// "ab", LowerCase("AB") must give "ab" again and all three must compare equal ignoring case.
void CheckCase(std::string_view text, CodePage cp) {
  const std::string upper = UpperCase(text, cp);
  const std::string lower = LowerCase(text, cp);
  FUZZ_CHECK(upper.size() == text.size() && lower.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only ASCII letters outside double-byte characters change.
    if (upper[i] != text[i] || lower[i] != text[i]) {
      FUZZ_CHECK(IsAsciiLetter(text[i]) && !IsTrailByteAt(text, i, cp));
    }
  }
  FUZZ_CHECK(LowerCase(upper, cp) == lower);
  FUZZ_CHECK(UpperCase(lower, cp) == upper);
  FUZZ_CHECK(SameTextNoCase(upper, lower, cp));
  FUZZ_CHECK(SameTextNoCase(text, upper, cp));
}

// The name and folder must rebuild the path exactly: "/photos/IMG_0001.JPG" splits into "/photos/"
// and "IMG_0001.JPG", whose stem "IMG_0001" is followed by the '.' at byte 8.
void CheckPathParts(std::string_view path, CodePage cp) {
  const std::string_view name = FileNamePart(path, cp);
  const std::string_view folder = FolderPart(path, cp);
  FUZZ_CHECK(std::string(folder) + std::string(name) == path);
  FUZZ_CHECK(folder.empty() || folder.back() == '/');
  FUZZ_CHECK(FindLastByte(name, '/', cp) == std::string_view::npos);
  const std::string_view stem = StripExtension(name, cp);
  FUZZ_CHECK(name.substr(0, stem.size()) == stem);
  FUZZ_CHECK(stem.size() == name.size() || name[stem.size()] == '.');
}

void CheckSearch(std::string_view text, std::string_view pattern, std::string_view replacement,
                 CodePage cp) {
  const size_t found = FindBytes(text, pattern, cp);
  if (found != std::string_view::npos) {
    FUZZ_CHECK(text.substr(found, pattern.size()) == pattern);
    // A match may not begin on a trail byte, so a pattern never matches inside a double-byte
    // character.
    FUZZ_CHECK(!IsTrailByteAt(text, found, cp));
  }

  const std::string replaced = ReplaceAll(text, pattern, replacement, cp);
  // Replacing a pattern by itself must leave the text unchanged, whatever the matches.
  FUZZ_CHECK(ReplaceAll(text, pattern, pattern, cp) == text);
  if (found == std::string_view::npos || pattern.empty()) FUZZ_CHECK(replaced == text);
  if (!pattern.empty()) {
    size_t count = 0;
    std::string_view rest = text;
    // Matches are counted without overlap, each search resuming after the previous match: "aaaa"
    // with pattern "aa" and replacement "b" gives two matches and a length of 4 - 4 + 2 = 2.
    for (size_t at; (at = FindBytes(rest, pattern, cp)) != std::string_view::npos;) {
      ++count;
      rest.remove_prefix(at + pattern.size());
    }
    FUZZ_CHECK(replaced.size() ==
               text.size() - count * pattern.size() + count * replacement.size());
  }

  // PosNoCase takes the pattern first and answers with a 1-based position, 0 meaning not found; an
  // empty pattern is found at 1.
  const size_t pos = PosNoCase(pattern, text, cp);
  if (pattern.empty()) {
    FUZZ_CHECK(pos == 1);
  } else if (pos != 0) {
    FUZZ_CHECK(pos - 1 + pattern.size() <= text.size());
    FUZZ_CHECK(SameTextNoCase(text.substr(pos - 1, pattern.size()), pattern, cp));
    FUZZ_CHECK(!IsTrailByteAt(text, pos - 1, cp));
  }
}

void Run(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const CodePage cp = (data[0] & 1) ? CodePage::kCp932 : CodePage::kUtf8;
  const bool upper_case = (data[0] & 2) != 0;
  const std::vector<std::string_view> parts = SplitParts(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), kSeparator, kPartCount);

  std::vector<std::string> sources = SplitLines(parts[kSources], std::string::npos, kMaxSources);
  // With no source lines the loop below would check nothing, so one default path is used.
  if (sources.empty()) sources = {"/photos/IMG_0001.JPG"};
  const LineList source_list{std::vector<std::string>(sources)};

  LineList image_names;
  LineList thumb_names;
  ComputeOutputNames(source_list, parts[kImgFormat], parts[kThmFormat], upper_case, image_names,
                     thumb_names, cp);
  FUZZ_CHECK(image_names.Count() == sources.size());
  FUZZ_CHECK(thumb_names.Count() == sources.size());
  // Every output name must end in the JPEG extension written in the output's case.
  const std::string_view jpg = upper_case ? ".JPG" : ".jpg";
  for (size_t i = 0; i < sources.size(); ++i) {
    FUZZ_CHECK(EndsWith(image_names[i], jpg));
    FUZZ_CHECK(parts[kThmFormat].empty() ? thumb_names[i].empty() : EndsWith(thumb_names[i], jpg));
    // A name is made in the output's case throughout, except for trail bytes.
    FUZZ_CHECK(image_names[i] ==
               (upper_case ? UpperCase(image_names[i], cp) : LowerCase(image_names[i], cp)));

    // A page such as "img_0001.htm" for "img_0001.jpg" passes: it ends with the extension, and the
    // bytes before it equal the image name's first bytes.
    const std::string page = PageName(image_names[i], parts[kHtmlExt], cp);
    FUZZ_CHECK(EndsWith(page, parts[kHtmlExt]));
    FUZZ_CHECK(std::string_view(image_names[i]).substr(0, page.size() - parts[kHtmlExt].size()) ==
               std::string_view(page).substr(0, page.size() - parts[kHtmlExt].size()));

    CheckPathParts(sources[i], cp);
    CheckCase(sources[i], cp);
    CheckSearch(sources[i], parts[kPattern], parts[kReplacement], cp);
  }
  // The image name pattern gets the same path, case and search checks as the sources.
  CheckPathParts(parts[kImgFormat], cp);
  CheckCase(parts[kImgFormat], cp);
  CheckSearch(parts[kImgFormat], parts[kPattern], parts[kReplacement], cp);
  // The roles are swapped here, so the replacement text is searched and the image pattern is
  // inserted.
  CheckSearch(parts[kReplacement], parts[kPattern], parts[kImgFormat], cp);
}

}  // namespace
}  // namespace vellumix::fuzz

// Always returns 0, as libFuzzer expects; failed checks are reported by FUZZ_CHECK.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vellumix::fuzz::Run(data, size);
  return 0;
}
