// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/metadata_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace vellumix::metadata {

// ---------------------------------------------------------------------------------------------
// Text

bool IsValidUtf8(std::string_view text) {
  char32_t code_point = 0;
  for (size_t length = 0; !text.empty(); text.remove_prefix(length)) {
    length = DecodeUtf8(text, code_point);
    if (length == 0) return false;
  }
  return true;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// `text` with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string SanitizedUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  char32_t code_point = 0;
  while (!text.empty()) {
    const size_t length = DecodeUtf8(text, code_point);
    if (length == 0) {
      AppendUtf8(kReplacement, out);
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

// UTF-8 when valid, else CP932 (what Japanese cameras and Windows software of their time wrote).
std::string Utf8OrCp932(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return SanitizedUtf8(ToUtf8(bytes, CodePage::kCp932));
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) AppendUtf8(static_cast<unsigned char>(c), out);
  return out;
}

// UTF-16 up to its first U+0000; unpaired surrogates become U+FFFD and an odd last byte is
// dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool little_endian) {
  std::string out;
  const auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b);
  };
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t code = unit(i);
    if (code == 0) break;
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        code = kReplacement;
      }
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(code, out);
  }
  return out;
}

namespace {

// A JIS X 0208 character (two bytes 0x21..0x7E) as its Shift_JIS bytes.
void AppendJisAsShiftJis(unsigned char j1, unsigned char j2, std::string* out) {
  unsigned s1 = ((j1 - 0x21u) >> 1) + 0x81u;
  if (s1 > 0x9F) s1 += 0x40;
  unsigned s2 = 0;
  if (j1 & 1) {
    s2 = j2 + 0x1Fu;
    if (s2 >= 0x7F) ++s2;
  } else {
    s2 = j2 + 0x7Eu;
  }
  out->push_back(static_cast<char>(s1));
  out->push_back(static_cast<char>(s2));
}

}  // namespace

// EXIF's "JIS" text: ISO-2022-JP when it carries escape sequences, turned into Shift_JIS and
// from there into UTF-8; without any, what an undefined text would be.
std::string JisToUtf8(std::string_view bytes) {
  if (bytes.find('\x1B') == std::string_view::npos) return Utf8OrCp932(bytes);
  enum class Mode { kAscii, kKanji, kKana } mode = Mode::kAscii;
  std::string sjis;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B && i + 2 < bytes.size()) {
      const std::string_view seq = bytes.substr(i + 1, 2);
      if (seq == "$@" || seq == "$B") {
        mode = Mode::kKanji;
      } else if (seq == "(B" || seq == "(J") {
        mode = Mode::kAscii;
      } else if (seq == "(I") {
        mode = Mode::kKana;
      } else {
        sjis.push_back('?');
      }
      i += 3;
      continue;
    }
    if (mode == Mode::kKanji && c >= 0x21 && c <= 0x7E && i + 1 < bytes.size()) {
      const auto c2 = static_cast<unsigned char>(bytes[i + 1]);
      if (c2 >= 0x21 && c2 <= 0x7E) {
        AppendJisAsShiftJis(c, c2, &sjis);
      } else {
        sjis.push_back('?');
      }
      i += 2;
      continue;
    }
    if (mode == Mode::kKana && c >= 0x21 && c <= 0x5F) {
      sjis.push_back(static_cast<char>(c + 0x80));
    } else if (c < 0x80) {
      sjis.push_back(static_cast<char>(c));
    } else {
      sjis.push_back('?');
    }
    ++i;
  }
  return SanitizedUtf8(ToUtf8(sjis, CodePage::kCp932));
}

namespace {

bool IsBlankByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0; }

}  // namespace

// `text` (UTF-8) without control characters other than tab and line breaks, trimmed of white
// space, NULs and the ideographic and no-break spaces around it.
std::string Trimmed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (u == 0x7F) continue;
    out.push_back(c);
  }
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  bool changed = true;
  while (changed && !out.empty()) {
    changed = false;
    if (IsBlankByte(static_cast<unsigned char>(out.back()))) {
      out.pop_back();
      changed = true;
    } else if (std::string_view(out).ends_with(kIdeographicSpace)) {
      out.resize(out.size() - kIdeographicSpace.size());
      changed = true;
    } else if (std::string_view(out).ends_with(kNoBreakSpace)) {
      out.resize(out.size() - kNoBreakSpace.size());
      changed = true;
    }
  }
  size_t start = 0;
  while (start < out.size()) {
    const std::string_view rest = std::string_view(out).substr(start);
    if (IsBlankByte(static_cast<unsigned char>(rest[0]))) {
      ++start;
    } else if (rest.starts_with(kIdeographicSpace)) {
      start += kIdeographicSpace.size();
    } else if (rest.starts_with(kNoBreakSpace)) {
      start += kNoBreakSpace.size();
    } else {
      break;
    }
  }
  return out.substr(start);
}

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// What cameras and programs write into the description and comment fields on their own.
bool IsBoilerplate(std::string_view text) {
  static constexpr std::string_view kWhole[] = {
      "OLYMPUS DIGITAL CAMERA",
      "SONY DSC",
      "DIGITAL CAMERA",
      "Default",
      "Exif_JPEG_PICTURE",
      "EXIF JPEG PICTURE",
      "KONICA MINOLTA DIGITAL CAMERA",
      "MINOLTA DIGITAL CAMERA",
      "SAMSUNG DIGITAL CAMERA",
      "SAMSUNG",
      "PENTAX DIGITAL CAMERA",
      "SANYO DIGITAL CAMERA",
      "AppleMark",
      "Created with GIMP",
      "<KENOX S630  / Samsung S630>",
  };
  static constexpr std::string_view kPrefixes[] = {
      "CREATOR: gd-jpeg",      "LEAD Technologies",
      "Intel(R) JPEG Library", "File written by Adobe Photoshop",
      "Optimized by JPEGmini", "Compressed by jpeg-recompress",
      "Processed By eBay",     "Handmade Software",
  };
  for (const std::string_view whole : kWhole) {
    if (EqualsNoCase(text, whole)) return true;
  }
  for (const std::string_view prefix : kPrefixes) {
    if (StartsWithNoCase(text, prefix)) return true;
  }
  return false;
}

// A title or caption as shown: trimmed, and empty when it is only boilerplate.
std::string ShownText(std::string_view utf8) {
  std::string text = Trimmed(SanitizedUtf8(utf8));
  if (IsBoilerplate(text)) text.clear();
  return text;
}

// A name (make, model, lens) as shown: trimmed, UTF-8.
std::string ShownName(std::string_view utf8) { return Trimmed(SanitizedUtf8(utf8)); }

// ---------------------------------------------------------------------------------------------
// Numbers and dates

// A decimal or a fraction "56/10", with optional surrounding spaces.
std::optional<double> ParseNumber(std::string_view text) {
  const std::string s = Trimmed(text);
  if (s.empty() || s.size() > 64) return std::nullopt;
  const size_t slash = s.find('/');
  const auto parse = [](const std::string& part) -> std::optional<double> {
    if (part.empty()) return std::nullopt;
    for (const char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') {
        return std::nullopt;
      }
    }
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    if (end != part.c_str() + part.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  };
  if (slash == std::string::npos) return parse(s);
  const auto num = parse(s.substr(0, slash));
  const auto den = parse(s.substr(slash + 1));
  if (!num || !den || *den == 0) return std::nullopt;
  return *num / *den;
}

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= days;
}

bool IsValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
}

// Reads `count` decimal digits at `pos`, moving past them.
std::optional<int> Digits(std::string_view text, size_t* pos, size_t count) {
  if (*pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[*pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  *pos += count;
  return value;
}

bool Skip(std::string_view text, size_t* pos, std::string_view separators) {
  if (*pos >= text.size() || separators.find(text[*pos]) == std::string_view::npos) return false;
  ++*pos;
  return true;
}

}  // namespace

// EXIF's "YYYY:MM:DD HH:MM:SS" (also with '-' in the date or 'T' before the time, which some
// programs write); an unknown date written as blanks or zeros is none.
std::optional<CaptureTime> ParseExifDateTime(std::string_view text) {
  size_t pos = 0;
  CaptureTime t;
  const auto year = Digits(text, &pos, 4);
  if (!year || !Skip(text, &pos, ":-")) return std::nullopt;
  const auto month = Digits(text, &pos, 2);
  if (!month || !Skip(text, &pos, ":-")) return std::nullopt;
  const auto day = Digits(text, &pos, 2);
  if (!day || !Skip(text, &pos, " T")) return std::nullopt;
  const auto hour = Digits(text, &pos, 2);
  if (!hour || !Skip(text, &pos, ":")) return std::nullopt;
  const auto minute = Digits(text, &pos, 2);
  if (!minute || !Skip(text, &pos, ":")) return std::nullopt;
  const auto second = Digits(text, &pos, 2);
  if (!second) return std::nullopt;
  if (!IsValidDate(*year, *month, *day) || !IsValidTime(*hour, *minute, *second)) {
    return std::nullopt;
  }
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;
  return t;
}

// "+09:00", "-05:30", "Z" (also "+0900"); within a day.
std::optional<int> ParseUtcOffset(std::string_view text) {
  const std::string s = Trimmed(text);
  if (s == "Z") return 0;
  if (s.size() < 5 || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  size_t pos = 1;
  const auto hours = Digits(s, &pos, 2);
  if (!hours) return std::nullopt;
  Skip(s, &pos, ":");
  const auto minutes = Digits(s, &pos, 2);
  if (!minutes || pos != s.size() || *hours > 18 || *minutes > 59) return std::nullopt;
  const int offset = *hours * 60 + *minutes;
  return s[0] == '-' ? -offset : offset;
}

// ISO 8601 as XMP writes it: "YYYY-MM-DD", optionally "Thh:mm", ":ss", ".s+" and a zone;
// a date without its day is not a capture time.
namespace {

CaptureTime FirstDayOf(int year, int month) {
  CaptureTime t;
  t.year = year;
  t.month = month;
  t.day = 1;
  return t;
}

}  // namespace

std::optional<CaptureTime> ParseXmpDate(std::string_view text) {
  const std::string s = Trimmed(text);
  size_t pos = 0;
  CaptureTime t;
  // XMP dates may stop after the year or the month, when no more is known: such a date stands
  // for its first day.
  const auto year = Digits(s, &pos, 4);
  if (year && pos == s.size() && IsValidDate(*year, 1, 1)) return FirstDayOf(*year, 1);
  if (!year || !Skip(s, &pos, "-")) return std::nullopt;
  const auto month = Digits(s, &pos, 2);
  if (month && pos == s.size() && IsValidDate(*year, *month, 1)) return FirstDayOf(*year, *month);
  if (!month || !Skip(s, &pos, "-")) return std::nullopt;
  const auto day = Digits(s, &pos, 2);
  if (!day || !IsValidDate(*year, *month, *day)) return std::nullopt;
  t.year = *year;
  t.month = *month;
  t.day = *day;
  if (pos == s.size()) return t;
  if (!Skip(s, &pos, "T ")) return std::nullopt;
  const auto hour = Digits(s, &pos, 2);
  if (!hour || !Skip(s, &pos, ":")) return std::nullopt;
  const auto minute = Digits(s, &pos, 2);
  if (!minute) return std::nullopt;
  int second = 0;
  if (Skip(s, &pos, ":")) {
    const auto sec = Digits(s, &pos, 2);
    if (!sec) return std::nullopt;
    second = *sec;
    if (Skip(s, &pos, ".,")) {
      const size_t digits_start = pos;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
      if (pos == digits_start) return std::nullopt;
    }
  }
  if (!IsValidTime(*hour, *minute, second)) return std::nullopt;
  t.hour = *hour;
  t.minute = *minute;
  t.second = second;
  if (pos < s.size()) {
    const auto offset = ParseUtcOffset(std::string_view(s).substr(pos));
    if (!offset) return std::nullopt;
    t.utc_offset_minutes = offset;
  }
  return t;
}

// XMP's GPS coordinate, "DDD,MM.mmk" or "DDD,MM,SSk" with k one of N, S, E, W.
std::optional<double> ParseXmpCoordinate(std::string_view text, char positive, char negative,
                                         double limit) {
  std::string s = Trimmed(text);
  if (s.size() < 2 || s.size() > 64) return std::nullopt;
  const char ref = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
  if (ref != positive && ref != negative) return std::nullopt;
  s.pop_back();
  double parts[3] = {0, 0, 0};
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    const std::string part = s.substr(start, comma == std::string::npos ? comma : comma - start);
    if (count == 3) return std::nullopt;
    const auto value = ParseNumber(part);
    if (!value || *value < 0 || part.find('/') != std::string::npos) return std::nullopt;
    parts[count++] = *value;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
  const double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
  if (!std::isfinite(degrees) || degrees > limit) return std::nullopt;
  return ref == negative ? -degrees : degrees;
}

// Make and model as one name: the model alone when it already starts with the make or one of
// its words ("Canon" + "Canon EOS R5", "NIKON CORPORATION" + "NIKON D850"), as a whole word.
std::string CameraName(const std::string& make, const std::string& model) {
  if (model.empty()) return make;
  if (make.empty()) return model;
  const auto names = [&model](std::string_view word) {
    if (word.empty() || !StartsWithNoCase(model, word)) return false;
    if (model.size() == word.size()) return true;
    const auto next = static_cast<unsigned char>(model[word.size()]);
    return !std::isalnum(next);
  };
  if (names(make)) return model;
  // Any of the make's words: "EASTMAN KODAK COMPANY" + "KODAK EASYSHARE C813".
  size_t start = 0;
  while (start < make.size()) {
    const size_t end = std::min(make.find(' ', start), make.size());
    if (names(std::string_view(make).substr(start, end - start))) return model;
    start = end + 1;
  }
  return make + " " + model;
}

// The count errs on the high side: quoted attribute values, comments, CDATA sections and
// processing instructions are passed over as XML reads them, and an end tag with no element
// open refuses the packet, so that no stray end tag can hide depth.
bool IsSafeXml(std::string_view xml) {
  if (xml.find('\0') != std::string_view::npos) return false;
  int depth = 0;
  size_t pos = 0;
  const auto skip_past = [&xml, &pos](std::string_view end) {
    const size_t found = xml.find(end, pos);
    pos = found == std::string_view::npos ? xml.size() : found + end.size();
  };
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(pos);
    if (rest.starts_with("<!--")) {
      pos += 4;
      skip_past("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      pos += 9;
      skip_past("]]>");
    } else if (rest.starts_with("<!")) {
      return false;  // DOCTYPE, ENTITY, ...
    } else if (rest.starts_with("<?")) {
      pos += 2;
      skip_past("?>");
    } else if (rest.starts_with("</")) {
      if (depth == 0) return false;
      --depth;
      pos += 2;
      skip_past(">");
    } else {
      // A start tag: up to its '>', outside quoted values.
      ++pos;
      char quote = 0;
      bool closed = false;
      bool empty_element = false;
      for (; pos < xml.size(); ++pos) {
        const char c = xml[pos];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          empty_element = xml[pos - 1] == '/';
          closed = true;
          ++pos;
          break;
        }
      }
      if (!closed) break;
      if (!empty_element && ++depth > kMaxXmlDepth) return false;
    }
  }
  return true;
}

std::vector<std::string_view> NamespaceDeclarations(std::string_view xml) {
  std::vector<std::string_view> uris;
  constexpr std::string_view kXmlns = "xmlns";
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t pos = 0;
  while ((pos = xml.find(kXmlns, pos)) != std::string_view::npos) {
    pos += kXmlns.size();
    if (pos < xml.size() && xml[pos] == ':') {
      while (pos < xml.size() && xml[pos] != '=' && !is_space(xml[pos])) ++pos;
    }
    while (pos < xml.size() && is_space(xml[pos])) ++pos;
    if (pos >= xml.size() || xml[pos] != '=') continue;
    ++pos;
    while (pos < xml.size() && is_space(xml[pos])) ++pos;
    if (pos >= xml.size() || (xml[pos] != '"' && xml[pos] != '\'')) continue;
    const size_t end = xml.find(xml[pos], pos + 1);
    if (end == std::string_view::npos) break;
    uris.push_back(xml.substr(pos + 1, end - pos - 1));
    pos = end + 1;
  }
  return uris;
}

}  // namespace vellumix::metadata
