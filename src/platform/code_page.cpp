// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace vellumix {

namespace {

// Written once by SetUpCodePage before any thread starts; read from every thread.
std::atomic<CodePage> active_code_page{CodePage::kUtf8};

bool NamesShiftJis(const char* name) {
  if (name == nullptr) return false;
  for (const char* alias : {"932", "cp932", "shift_jis", "shift-jis", "sjis", "windows-31j"}) {
    if (strcasecmp(name, alias) == 0) return true;
  }
  return false;
}

bool NamesUtf8(const char* name) {
  return name != nullptr && (strcasecmp(name, "utf-8") == 0 || strcasecmp(name, "utf8") == 0);
}

}  // namespace

CodePage CodePageFrom(const char* override_value, const char* codeset) {
  if (NamesShiftJis(override_value)) return CodePage::kCp932;
  if (NamesUtf8(override_value)) return CodePage::kUtf8;
  return NamesShiftJis(codeset) ? CodePage::kCp932 : CodePage::kUtf8;
}

CodePage SetUpCodePage() {
  std::setlocale(LC_ALL, "");
  const CodePage cp = CodePageFrom(std::getenv("VELLUMIX_CODEPAGE"), nl_langinfo(CODESET));
  active_code_page.store(cp);
  return cp;
}

CodePage ActiveCodePage() { return active_code_page.load(); }

bool IsLeadByte(unsigned char byte, CodePage cp) {
  if (cp != CodePage::kCp932) return false;
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByteAt(std::string_view text, size_t pos, CodePage cp) {
  if (cp != CodePage::kCp932) return false;
  size_t i = 0;
  while (i < pos) {
    i += IsLeadByte(static_cast<unsigned char>(text[i]), cp) ? 2 : 1;
  }
  return i > pos;
}

namespace {

// `text` converted by iconv from `from` to `to`. Where iconv meets bytes it cannot convert, it
// writes `replacement` and passes over as many bytes as `skip` says of what is left.
std::string Transcode(std::string_view text, const char* to, const char* from,
                      std::string_view replacement, size_t (*skip)(std::string_view rest)) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure with (iconv_t)-1: the one integer-to-pointer cast is its own.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::string in(text);
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char buffer[256];
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    const size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buffer, static_cast<size_t>(out_ptr - buffer));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      out += replacement;
      const size_t skipped = std::min(in_left, skip(std::string_view(in_ptr, in_left)));
      in_ptr += skipped;
      in_left -= skipped;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// The whole UTF-8 sequence that starts `rest`, so that one character gives one replacement.
size_t Utf8Sequence(std::string_view rest) {
  size_t n = 1;
  while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// One byte: EILSEQ, or EINVAL for a lead byte cut off at the end.
size_t OneByte(std::string_view) { return 1; }

}  // namespace

std::string Native(std::string_view utf8, CodePage cp) {
  if (cp == CodePage::kUtf8) return std::string(utf8);
  // CP932 is what Windows calls the Japanese ANSI code page; glibc knows it by that name.
  return Transcode(utf8, "CP932//TRANSLIT", "UTF-8", "?", Utf8Sequence);
}

std::string ToUtf8(std::string_view bytes, CodePage cp) {
  if (cp == CodePage::kUtf8) return std::string(bytes);
  return Transcode(bytes, "UTF-8", "CP932", "\xEF\xBF\xBD", OneByte);  // U+FFFD
}

namespace {

// One iconv conversion, closed with its owner.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // All of `text` converted, or nothing when any of it does not convert.
  std::optional<std::string> Convert(std::string_view text) const {
    if (!ok()) return std::nullopt;
    std::string in(text);
    char* in_ptr = in.data();
    size_t in_left = in.size();
    char buffer[16];  // one character at a time: a few bytes at most
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const size_t result = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
    if (result == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(out_ptr - buffer));
  }

 private:
  iconv_t cd_;
};

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The HTML form of an ASCII character, or nullptr when it is written as it is.
const char* AsciiEntity(char32_t c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";  // "&apos;" is unknown to HTML 4 browsers
    case '$':
      return "&#36;";
    default:
      return nullptr;
  }
}

bool IsDroppedControl(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F); }

}  // namespace

size_t DecodeUtf8(std::string_view text, char32_t& code_point) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t length = 0;
  unsigned char low = 0x80;  // the range the second byte must be in
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // shorter forms
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  code_point = value;
  return length;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string HtmlText(std::string_view utf8, CodePage cp) {
  const bool cp932 = cp == CodePage::kCp932;
  // glibc's CP932 maps some characters onto bytes that read back as others (U+00A5 onto the
  // backslash byte, U+301C onto the fullwidth tilde): a character is written as bytes only when
  // the bytes read back as that very character.
  std::optional<Converter> to_cp932;
  std::optional<Converter> from_cp932;
  if (cp932) {
    to_cp932.emplace("CP932", "UTF-8");
    from_cp932.emplace("UTF-8", "CP932");
  }
  std::string out;
  out.reserve(utf8.size());
  std::string character;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    size_t length = DecodeUtf8(utf8.substr(i), c);
    if (length == 0) {
      c = kReplacementCharacter;
      length = 1;
    }
    i += length;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i < utf8.size() && utf8[i] == '\n') ++i;
      out += "&#10;";
      continue;
    }
    if (IsDroppedControl(c)) continue;
    if (const char* entity = AsciiEntity(c)) {
      out += entity;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    character.clear();
    AppendUtf8(c, character);
    if (!cp932) {
      out += character;
      continue;
    }
    const std::optional<std::string> bytes = to_cp932->Convert(character);
    if (bytes && from_cp932->Convert(*bytes) == character) {
      out += *bytes;
    } else {
      out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    }
  }
  return out;
}

std::string FormatMessage(std::string_view utf8_format,
                          std::initializer_list<std::string_view> args, CodePage cp) {
  const std::string format = Native(utf8_format, cp);
  std::string text;
  const auto* next = args.begin();
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '%' && at + 1 < format.size() &&
        (format[at + 1] == 's' || format[at + 1] == 'd') && next != args.end()) {
      text += *next++;
      ++at;
    } else {
      text += format[at];
    }
  }
  return text;
}

}  // namespace vellumix
