// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/photo_metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace vellumix {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kExifHeader = "Exif\0\0"sv;
constexpr std::string_view kXmpHeader = "http://ns.adobe.com/xap/1.0/\0"sv;
constexpr std::string_view kExtendedXmpHeader = "http://ns.adobe.com/xmp/extension/\0"sv;
constexpr std::string_view kPhotoshopHeader = "Photoshop 3.0\0"sv;

constexpr int kApp1 = 0xE1;
constexpr int kApp13 = 0xED;
constexpr int kComment = 0xFE;

// ---------------------------------------------------------------------------------------------
// Text

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t code = 0;
    uint32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, code = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (n - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = (code << 6) | (t & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// `text` with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string SanitizedUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The longest valid sequence starting here, if any.
    size_t length = 0;
    for (size_t k = 1; k <= 4 && i + k <= text.size(); ++k) {
      if (IsValidUtf8(text.substr(i, k))) {
        length = k;
        break;
      }
    }
    if (length == 0) {
      AppendUtf8(kReplacement, &out);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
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
  for (const char c : bytes) AppendUtf8(static_cast<unsigned char>(c), &out);
  return out;
}

// UTF-16 up to its first U+0000; unpaired surrogates become U+FFFD and an odd last byte is
// dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool little_endian) {
  std::string out;
  const auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (uint32_t{b} << 8 | a) : (uint32_t{a} << 8 | b);
  };
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t code = unit(i);
    if (code == 0) break;
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
      const uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        code = kReplacement;
      }
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(code, &out);
  }
  return out;
}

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

bool IsBlankByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0; }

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

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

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
      "CREATOR: gd-jpeg",
      "LEAD Technologies",
      "Intel(R) JPEG Library",
      "File written by Adobe Photoshop",
      "Optimized by JPEGmini",
      "Compressed by jpeg-recompress",
      "Processed By eBay",
      "Handmade Software",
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
std::string Meaningful(std::string_view utf8) {
  std::string text = Trimmed(SanitizedUtf8(utf8));
  if (IsBoilerplate(text)) text.clear();
  return text;
}

// A name (make, model, lens) as shown: trimmed, UTF-8.
std::string Name(std::string_view utf8) { return Trimmed(SanitizedUtf8(utf8)); }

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

std::optional<double> Positive(std::optional<double> value) {
  if (value && std::isfinite(*value) && *value > 0) return value;
  return std::nullopt;
}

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
std::optional<CaptureTime> ParseXmpDate(std::string_view text) {
  const std::string s = Trimmed(text);
  size_t pos = 0;
  CaptureTime t;
  const auto year = Digits(s, &pos, 4);
  if (!year || !Skip(s, &pos, "-")) return std::nullopt;
  const auto month = Digits(s, &pos, 2);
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

// Whether both coordinates are there and say a place: (0, 0) is what cameras without a fix
// write.
bool IsPlace(const std::optional<double>& latitude, const std::optional<double>& longitude) {
  return latitude && longitude && !(*latitude == 0 && *longitude == 0);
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

// ---------------------------------------------------------------------------------------------
// Exiv2

// Exiv2's XMP toolkit keeps process-wide state (its namespace registry), and Exiv2 registers
// every unknown namespace a packet uses: all XMP work of this unit, decoding and reading, holds
// this lock. The toolkit's own lock function guards the registrations Exiv2 makes.
std::mutex& XmpMutex() {
  static std::mutex mutex;
  return mutex;
}

void LockXmpToolkit(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    static std::mutex toolkit_mutex;
    Exiv2::XmpParser::initialize(LockXmpToolkit, &toolkit_mutex);
  });
}

// The bytes a value holds, as they were in the block. A string's are taken as stored: copying
// out a UserComment in another byte order than it was read in would convert it.
std::string RawBytes(const Exiv2::Value& value, Exiv2::ByteOrder order) {
  if (const auto* text = dynamic_cast<const Exiv2::StringValueBase*>(&value)) return text->value_;
  const long size = value.size();
  if (size <= 0 || size > (1L << 20)) return {};
  std::string out(static_cast<size_t>(size), '\0');
  const long copied = value.copy(reinterpret_cast<Exiv2::byte*>(out.data()), order);
  out.resize(static_cast<size_t>(std::clamp(copied, 0L, size)));
  return out;
}

bool IsTextType(Exiv2::TypeId type) {
  return type == Exiv2::asciiString || type == Exiv2::undefined || type == Exiv2::unsignedByte ||
         type == Exiv2::signedByte || type == Exiv2::comment || type == Exiv2::string;
}

bool IsIntegerType(Exiv2::TypeId type) {
  return type == Exiv2::unsignedByte || type == Exiv2::unsignedShort ||
         type == Exiv2::unsignedLong || type == Exiv2::signedByte || type == Exiv2::signedShort ||
         type == Exiv2::signedLong;
}

// Element `n` of a numeric EXIF value; none for a zero denominator or a non-numeric type.
std::optional<double> ExifNumber(const Exiv2::Value& value, long n = 0) {
  if (n < 0 || value.count() <= n) return std::nullopt;
  const Exiv2::TypeId type = value.typeId();
  if (type == Exiv2::unsignedRational) {
    const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&value);
    if (v == nullptr || v->value_.size() <= static_cast<size_t>(n)) return std::nullopt;
    const Exiv2::URational r = v->value_[static_cast<size_t>(n)];
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / r.second;
  }
  if (type == Exiv2::signedRational) {
    const auto* v = dynamic_cast<const Exiv2::RationalValue*>(&value);
    if (v == nullptr || v->value_.size() <= static_cast<size_t>(n)) return std::nullopt;
    const Exiv2::Rational r = v->value_[static_cast<size_t>(n)];
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / r.second;
  }
  if (IsIntegerType(type)) return static_cast<double>(value.toLong(n));
  if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
    const double v = value.toFloat(n);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

// What one source says, before the sources are weighed against each other.
struct Facts {
  int orientation = 0;
  std::optional<CaptureTime> taken;
  std::string make;
  std::string model;
  std::string lens;
  std::optional<double> f_number;
  std::optional<double> exposure_seconds;
  std::optional<int64_t> iso;
  std::optional<double> focal_length;
  std::optional<double> focal_length_35mm;
  std::string title;
  std::string caption;
  std::optional<double> latitude;
  std::optional<double> longitude;
};

std::optional<int64_t> WholeIso(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 1 || *value > 1e9) return std::nullopt;
  return static_cast<int64_t>(std::llround(*value));
}

int ValidOrientation(std::optional<double> value) {
  if (!value || *value < 1 || *value > 8 || *value != std::floor(*value)) return 0;
  return static_cast<int>(*value);
}

// --- EXIF

class ExifReader {
 public:
  ExifReader(const Exiv2::ExifData& data, Exiv2::ByteOrder order) : data_(data), order_(order) {}

  const Exiv2::Exifdatum* Find(uint16_t tag, const char* group) const {
    const auto it = data_.findKey(Exiv2::ExifKey(tag, group));
    return it == data_.end() ? nullptr : &*it;
  }

  std::optional<double> Number(uint16_t tag, const char* group, long n = 0) const {
    const Exiv2::Exifdatum* datum = Find(tag, group);
    if (datum == nullptr) return std::nullopt;
    return ExifNumber(datum->value(), n);
  }

  // An ASCII text up to its first NUL, in UTF-8 (CP932 when not valid UTF-8).
  std::string Text(uint16_t tag, const char* group) const {
    const Exiv2::Exifdatum* datum = Find(tag, group);
    if (datum == nullptr || !IsTextType(datum->value().typeId())) return {};
    std::string bytes = RawBytes(datum->value(), order_);
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return Utf8OrCp932(bytes);
  }

  // XPTitle, XPComment: UTF-16LE whatever the block's byte order.
  std::string Utf16Text(uint16_t tag, const char* group) const {
    const Exiv2::Exifdatum* datum = Find(tag, group);
    if (datum == nullptr || !IsTextType(datum->value().typeId())) return {};
    return Utf16ToUtf8(RawBytes(datum->value(), order_), true);
  }

  // UserComment, by the character code its first eight bytes name.
  std::string UserComment() const {
    const Exiv2::Exifdatum* datum = Find(0x9286, "Photo");
    if (datum == nullptr || !IsTextType(datum->value().typeId())) return {};
    const std::string bytes = RawBytes(datum->value(), order_);
    if (bytes.size() < 8) return Utf8OrCp932(bytes.substr(0, bytes.find('\0')));
    const std::string_view code = std::string_view(bytes).substr(0, 8);
    std::string_view text = std::string_view(bytes).substr(8);
    if (code == "UNICODE\0"sv) {
      bool little_endian = order_ == Exiv2::littleEndian;
      if (text.starts_with("\xFF\xFE"sv)) {
        little_endian = true;
        text.remove_prefix(2);
      } else if (text.starts_with("\xFE\xFF"sv)) {
        little_endian = false;
        text.remove_prefix(2);
      }
      return Utf16ToUtf8(text, little_endian);
    }
    text = text.substr(0, text.find('\0'));
    if (code == "JIS\0\0\0\0\0"sv) return JisToUtf8(text);
    // "ASCII", undefined (eight NULs) or anything else.
    return Utf8OrCp932(text);
  }

  // Degrees from three rationals (degrees, minutes, seconds); a minute or second of 0/0, which
  // some cameras write, counts as 0.
  std::optional<double> Coordinate(uint16_t tag, uint16_t ref_tag, char positive, char negative,
                                   double limit) const {
    const Exiv2::Exifdatum* datum = Find(tag, "GPSInfo");
    if (datum == nullptr || datum->value().count() < 1) return std::nullopt;
    const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&datum->value());
    if (v == nullptr) return std::nullopt;
    double degrees = 0;
    double scale = 1;
    for (size_t i = 0; i < std::min<size_t>(v->value_.size(), 3); ++i, scale *= 60) {
      const Exiv2::URational r = v->value_[i];
      if (r.second == 0) {
        if (i == 0 || r.first != 0) return std::nullopt;
        continue;
      }
      const double part = static_cast<double>(r.first) / r.second;
      if (i > 0 && part >= 60) return std::nullopt;
      degrees += part / scale;
    }
    if (!std::isfinite(degrees) || degrees > limit) return std::nullopt;
    const std::string ref = Trimmed(Text(ref_tag, "GPSInfo"));
    if (!ref.empty()) {
      const char r = static_cast<char>(std::toupper(static_cast<unsigned char>(ref[0])));
      if (r == negative) return -degrees;
      if (r != positive) return std::nullopt;
    }
    return degrees;
  }

  std::optional<CaptureTime> DateTime(uint16_t tag, uint16_t offset_tag) const {
    auto t = ParseExifDateTime(Trimmed(Text(tag, "Photo")));
    if (t) t->utc_offset_minutes = ParseUtcOffset(Text(offset_tag, "Photo"));
    return t;
  }

 private:
  const Exiv2::ExifData& data_;
  const Exiv2::ByteOrder order_;
};

Facts ExifFacts(std::string_view tiff) {
  Facts facts;
  Exiv2::ExifData data;
  const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
      data, reinterpret_cast<const Exiv2::byte*>(tiff.data()), static_cast<uint32_t>(tiff.size()));
  if (data.empty()) return facts;
  const ExifReader exif(data, order);

  facts.orientation = ValidOrientation(exif.Number(0x0112, "Image"));
  facts.taken = exif.DateTime(0x9003, 0x9011);                  // DateTimeOriginal
  if (!facts.taken) facts.taken = exif.DateTime(0x9004, 0x9012);  // DateTimeDigitized
  facts.make = Name(exif.Text(0x010F, "Image"));
  facts.model = Name(exif.Text(0x0110, "Image"));
  facts.lens = Name(exif.Text(0xA434, "Photo"));
  facts.f_number = Positive(exif.Number(0x829D, "Photo"));
  facts.exposure_seconds = Positive(exif.Number(0x829A, "Photo"));
  // ISOSpeedRatings (PhotographicSensitivity since EXIF 2.3); 65535 means "this or more", when
  // ISOSpeed or RecommendedExposureIndex may say more.
  facts.iso = WholeIso(exif.Number(0x8827, "Photo"));
  if (!facts.iso || *facts.iso == 65535) {
    for (const uint16_t tag : {0x8833, 0x8832}) {
      if (const auto more = WholeIso(exif.Number(tag, "Photo"))) {
        facts.iso = more;
        break;
      }
    }
  }
  facts.focal_length = Positive(exif.Number(0x920A, "Photo"));
  facts.focal_length_35mm = Positive(exif.Number(0xA405, "Photo"));

  facts.title = Meaningful(exif.Utf16Text(0x9C9B, "Image"));  // XPTitle
  for (const auto& caption : {exif.Text(0x010E, "Image"),           // ImageDescription
                              exif.Utf16Text(0x9C9C, "Image"),      // XPComment
                              exif.UserComment()}) {
    facts.caption = Meaningful(caption);
    if (!facts.caption.empty()) break;
  }

  // A receiver that says its measurement is void ('V') has no place.
  if (Trimmed(exif.Text(0x0009, "GPSInfo")) != "V") {
    const auto latitude = exif.Coordinate(0x0002, 0x0001, 'N', 'S', 90);
    const auto longitude = exif.Coordinate(0x0004, 0x0003, 'E', 'W', 180);
    if (IsPlace(latitude, longitude)) {
      facts.latitude = latitude;
      facts.longitude = longitude;
    }
  }
  return facts;
}

// --- XMP

// The most nested elements an XMP packet may have: real ones have about a dozen, while the XMP
// toolkit's RDF parser recurses once a level, and a deep enough packet would exhaust the stack.
constexpr int kMaxXmlDepth = 100;
// The largest extended XMP put together: real ones (Photoshop's history, depth maps) are
// hundreds of kilobytes.
constexpr uint32_t kMaxExtendedXmp = 4 << 20;

// Whether a packet is safe to give the XMP toolkit: no document type declaration (XMP has none,
// and its entities are how an XML bomb grows) and elements nested at most kMaxXmlDepth deep.
// The count errs on the high side: quoted attribute values, comments, CDATA sections and
// processing instructions are passed over as XML reads them, and an end tag with no element
// open refuses the packet.
bool IsSafeXml(std::string_view xml) {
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

// The XMP keys read, and their first datum in a decoded packet.
class XmpReader {
 public:
  XmpReader() = default;

  void Add(const Exiv2::XmpData& data) {
    for (const Exiv2::Xmpdatum& datum : data) {
      const std::string key = datum.key();
      if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) continue;
      found_.emplace(key, &datum);  // keeps the first
    }
  }

  const Exiv2::Xmpdatum* Find(std::string_view key) const {
    const auto it = found_.find(std::string(key));
    return it == found_.end() ? nullptr : it->second;
  }

  // A text property; of a language alternative, its x-default or else its first entry; of an
  // array, its first item.
  std::string Text(std::string_view key) const {
    const Exiv2::Xmpdatum* datum = Find(key);
    if (datum == nullptr) return {};
    const Exiv2::Value& value = datum->value();
    if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
      if (alt->value_.empty()) return {};
      const auto it = alt->value_.find("x-default");
      return SanitizedUtf8(it != alt->value_.end() ? it->second : alt->value_.begin()->second);
    }
    if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
      return array->count() == 0 ? std::string() : SanitizedUtf8(array->toString(0));
    }
    if (const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&value)) {
      return SanitizedUtf8(text->value_);
    }
    return {};
  }

  std::optional<double> Number(std::string_view key) const { return ParseNumber(Text(key)); }

  static constexpr std::string_view kKeys[] = {
      "Xmp.xmpNote.HasExtendedXMP",
      "Xmp.tiff.Orientation",
      "Xmp.photoshop.DateCreated",
      "Xmp.tiff.Make",
      "Xmp.tiff.Model",
      "Xmp.aux.Lens",
      "Xmp.exifEX.LensModel",
      "Xmp.exif.FNumber",
      "Xmp.exif.ExposureTime",
      "Xmp.exif.ISOSpeedRatings",
      "Xmp.exifEX.PhotographicSensitivity",
      "Xmp.exif.FocalLength",
      "Xmp.exif.FocalLengthIn35mmFilm",
      "Xmp.dc.title",
      "Xmp.dc.description",
      "Xmp.exif.GPSLatitude",
      "Xmp.exif.GPSLongitude",
  };

 private:
  std::map<std::string, const Exiv2::Xmpdatum*, std::less<>> found_;
};

uint32_t BigEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The extended XMP named by `guid`, put together from its chunks: "" when no chunk names it,
// when its length is above kMaxExtendedXmp, when a chunk does not fit or when some bytes are
// missing.
std::string ExtendedXmp(const std::vector<std::string_view>& chunks, std::string_view guid) {
  constexpr size_t kHeader = 32 + 4 + 4;
  std::string whole;
  std::vector<std::pair<uint32_t, uint32_t>> covered;  // [begin, end) of each chunk taken
  std::optional<uint32_t> full_length;
  for (const std::string_view chunk : chunks) {
    if (chunk.size() < kHeader || chunk.substr(0, 32) != guid) continue;
    const uint32_t length = BigEndian32(chunk.substr(32, 4));
    const uint32_t offset = BigEndian32(chunk.substr(36, 4));
    const std::string_view data = chunk.substr(kHeader);
    if (length == 0 || length > kMaxExtendedXmp) return {};
    if (full_length && *full_length != length) return {};
    if (offset > length || data.size() > length - offset) return {};
    if (!full_length) {
      full_length = length;
      whole.assign(length, '\0');
    }
    whole.replace(offset, data.size(), data);
    covered.emplace_back(offset, offset + static_cast<uint32_t>(data.size()));
  }
  if (!full_length) return {};
  std::sort(covered.begin(), covered.end());
  uint32_t reached = 0;
  for (const auto& [begin, end] : covered) {
    if (begin > reached) return {};
    reached = std::max(reached, end);
  }
  if (reached != *full_length) return {};
  return whole;
}

bool DecodeXmp(const std::string& packet, Exiv2::XmpData* data) {
  if (packet.empty() || !IsSafeXml(packet)) return false;
  try {
    if (Exiv2::XmpParser::decode(*data, packet) != 0) {
      data->clear();
      return false;
    }
    return true;
  } catch (...) {
    data->clear();
    return false;
  }
}

Facts XmpFacts(std::string_view packet, const std::vector<std::string_view>& extended_chunks) {
  Facts facts;
  const std::lock_guard lock(XmpMutex());
  Exiv2::XmpData main;
  if (!DecodeXmp(std::string(packet), &main)) return facts;
  XmpReader xmp;
  xmp.Add(main);
  Exiv2::XmpData extended;
  const std::string guid = Trimmed(xmp.Text("Xmp.xmpNote.HasExtendedXMP"));
  if (guid.size() == 32 && !extended_chunks.empty()) {
    if (DecodeXmp(ExtendedXmp(extended_chunks, guid), &extended)) xmp.Add(extended);
  }

  facts.orientation = ValidOrientation(xmp.Number("Xmp.tiff.Orientation"));
  facts.taken = ParseXmpDate(xmp.Text("Xmp.photoshop.DateCreated"));
  facts.make = Name(xmp.Text("Xmp.tiff.Make"));
  facts.model = Name(xmp.Text("Xmp.tiff.Model"));
  facts.lens = Name(xmp.Text("Xmp.aux.Lens"));
  if (facts.lens.empty()) facts.lens = Name(xmp.Text("Xmp.exifEX.LensModel"));
  facts.f_number = Positive(xmp.Number("Xmp.exif.FNumber"));
  facts.exposure_seconds = Positive(xmp.Number("Xmp.exif.ExposureTime"));
  facts.iso = WholeIso(xmp.Number("Xmp.exif.ISOSpeedRatings"));
  if (!facts.iso) facts.iso = WholeIso(xmp.Number("Xmp.exifEX.PhotographicSensitivity"));
  facts.focal_length = Positive(xmp.Number("Xmp.exif.FocalLength"));
  facts.focal_length_35mm = Positive(xmp.Number("Xmp.exif.FocalLengthIn35mmFilm"));
  facts.title = Meaningful(xmp.Text("Xmp.dc.title"));
  facts.caption = Meaningful(xmp.Text("Xmp.dc.description"));
  const auto latitude = ParseXmpCoordinate(xmp.Text("Xmp.exif.GPSLatitude"), 'N', 'S', 90);
  const auto longitude = ParseXmpCoordinate(xmp.Text("Xmp.exif.GPSLongitude"), 'E', 'W', 180);
  if (IsPlace(latitude, longitude)) {
    facts.latitude = latitude;
    facts.longitude = longitude;
  }
  return facts;
}

// --- IPTC

// The most Photoshop resource bytes read, over all APP13 markers: the IPTC record is a few
// kilobytes, the rest thumbnails and settings.
constexpr size_t kMaxPhotoshopBytes = 1 << 20;
// The most resource blocks looked at: each look starts where the last one ended.
constexpr int kMaxIptcBlocks = 256;

// IPTC text by the record's own character set (1:90): UTF-8 for ESC % G, Latin-1 for ESC - A
// or ESC . A; unmarked, UTF-8 when valid, else CP932.
std::string IptcText(const Exiv2::IptcData& data, uint16_t dataset, const std::string& charset) {
  const auto it = data.findKey(Exiv2::IptcKey(dataset, Exiv2::IptcDataSets::application2));
  if (it == data.end()) return {};
  const std::string bytes = RawBytes(it->value(), Exiv2::bigEndian);
  if (charset.starts_with("\x1B%G")) return SanitizedUtf8(bytes);
  if (charset.starts_with("\x1B-A") || charset.starts_with("\x1B.A")) return Latin1ToUtf8(bytes);
  return Utf8OrCp932(bytes);
}

Facts IptcFacts(std::string_view resources) {
  Facts facts;
  std::string iptc;
  const auto* cur = reinterpret_cast<const Exiv2::byte*>(resources.data());
  const auto* end = cur + resources.size();
  for (int blocks = 0; cur < end && blocks < kMaxIptcBlocks; ++blocks) {
    const Exiv2::byte* record = nullptr;
    uint32_t header_size = 0;
    uint32_t data_size = 0;
    if (Exiv2::Photoshop::locateIptcIrb(cur, static_cast<long>(end - cur), &record, &header_size,
                                        &data_size) != 0) {
      break;
    }
    if (record == nullptr || record < cur || record > end ||
        header_size > static_cast<size_t>(end - record) ||
        data_size > static_cast<size_t>(end - record) - header_size) {
      break;
    }
    iptc.append(reinterpret_cast<const char*>(record + header_size), data_size);
    const Exiv2::byte* next = record + header_size + data_size + (data_size & 1);
    if (next <= cur) break;
    cur = next;
  }
  if (iptc.empty()) return facts;
  Exiv2::IptcData data;
  if (Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(iptc.data()),
                                static_cast<uint32_t>(iptc.size())) != 0) {
    return facts;
  }
  std::string charset;
  const auto it = data.findKey(Exiv2::IptcKey(90, Exiv2::IptcDataSets::envelope));
  if (it != data.end()) charset = RawBytes(it->value(), Exiv2::bigEndian);
  for (const uint16_t dataset : {5, 105}) {  // Object Name, Headline
    facts.title = Meaningful(IptcText(data, dataset, charset));
    if (!facts.title.empty()) break;
  }
  facts.caption = Meaningful(IptcText(data, 120, charset));  // Caption-Abstract
  return facts;
}

// Runs one block's decoding: whatever it throws, the block says nothing.
template <typename Decode>
Facts Guarded(Decode decode) {
  try {
    return decode();
  } catch (...) {
    return {};
  }
}

template <typename T>
void Prefer(T* value, const T& fallback) {
  if (!*value) *value = fallback;
}

void PreferText(std::string* value, const std::string& fallback) {
  if (value->empty()) *value = fallback;
}

}  // namespace

PhotoMetadata ReadPhotoMetadata(const MetadataMarkers& markers) {
  SetUpExiv2();

  // The blocks, each from the first marker that holds one (Exiv2 reads the same ones), the
  // Photoshop resources joined as they may run over several markers.
  constexpr size_t kMaxMarker = 65533;
  std::optional<std::string_view> exif;
  std::optional<std::string_view> xmp;
  std::vector<std::string_view> extended_xmp;
  std::string photoshop;
  std::vector<std::string_view> comments;
  for (const JpegMarker& marker : markers) {
    const std::string_view data = marker.data;
    if (data.size() > kMaxMarker) continue;
    if (marker.code == kApp1 && data.starts_with(kExifHeader)) {
      if (!exif) exif = data.substr(kExifHeader.size());
    } else if (marker.code == kApp1 && data.starts_with(kXmpHeader)) {
      if (!xmp) xmp = data.substr(kXmpHeader.size());
    } else if (marker.code == kApp1 && data.starts_with(kExtendedXmpHeader)) {
      extended_xmp.push_back(data.substr(kExtendedXmpHeader.size()));
    } else if (marker.code == kApp13 && data.starts_with(kPhotoshopHeader)) {
      const std::string_view resources = data.substr(kPhotoshopHeader.size());
      if (photoshop.size() + resources.size() <= kMaxPhotoshopBytes) photoshop.append(resources);
    } else if (marker.code == kComment) {
      comments.push_back(data);
    }
  }

  const Facts from_exif = exif ? Guarded([&] { return ExifFacts(*exif); }) : Facts{};
  const Facts from_xmp = xmp ? Guarded([&] { return XmpFacts(*xmp, extended_xmp); }) : Facts{};
  const Facts from_iptc = photoshop.empty() ? Facts{} : Guarded([&] { return IptcFacts(photoshop); });
  std::string comment;
  for (const std::string_view data : comments) {
    comment = Meaningful(Utf8OrCp932(data.substr(0, data.find('\0'))));
    if (!comment.empty()) break;
  }

  PhotoMetadata out;
  out.orientation = from_exif.orientation != 0 ? from_exif.orientation : from_xmp.orientation;
  out.taken = from_exif.taken ? from_exif.taken : from_xmp.taken;
  const bool exif_camera = !from_exif.make.empty() || !from_exif.model.empty();
  out.camera = exif_camera ? CameraName(from_exif.make, from_exif.model)
                           : CameraName(from_xmp.make, from_xmp.model);
  out.lens = !from_exif.lens.empty() ? from_exif.lens : from_xmp.lens;
  out.f_number = from_exif.f_number;
  Prefer(&out.f_number, from_xmp.f_number);
  out.exposure_seconds = from_exif.exposure_seconds;
  Prefer(&out.exposure_seconds, from_xmp.exposure_seconds);
  out.iso = from_exif.iso;
  Prefer(&out.iso, from_xmp.iso);
  out.focal_length = from_exif.focal_length;
  Prefer(&out.focal_length, from_xmp.focal_length);
  out.focal_length_35mm = from_exif.focal_length_35mm;
  Prefer(&out.focal_length_35mm, from_xmp.focal_length_35mm);

  out.title = from_xmp.title;
  PreferText(&out.title, from_iptc.title);
  PreferText(&out.title, from_exif.title);
  out.caption = from_xmp.caption;
  PreferText(&out.caption, from_iptc.caption);
  PreferText(&out.caption, from_exif.caption);
  PreferText(&out.caption, comment);

  if (from_exif.latitude) {
    out.latitude = from_exif.latitude;
    out.longitude = from_exif.longitude;
  } else {
    out.latitude = from_xmp.latitude;
    out.longitude = from_xmp.longitude;
  }
  return out;
}

}  // namespace vellumix
