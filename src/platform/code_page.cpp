// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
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

}  // namespace vellumix
