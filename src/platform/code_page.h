// SPDX-License-Identifier: GPL-2.0-or-later
// The active code page: every text the program handles is a byte string in it, and nothing is
// converted except the program's own messages, which live in the source as UTF-8.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vellumix {

enum class CodePage {
  kUtf8,   // every byte below 0x80 is a character of its own; no byte is a trail byte of ASCII
  kCp932,  // Shift_JIS: lead bytes 0x81-0x9F and 0xE0-0xFC are followed by one trail byte
};

// Chooses the code page for the whole process and returns it: adopts the user's locale
// (setlocale(LC_ALL, "")), then takes VELLUMIX_CODEPAGE ("utf-8" or "932") when set, otherwise
// the locale's character set, CP932 for Shift_JIS/CP932, else UTF-8. Each program's main calls
// it once, before it starts any thread; it is never called behind the caller's back.
CodePage SetUpCodePage();

// The code page SetUpCodePage chose; UTF-8 until it has been called (unit tests, which pass a
// code page wherever it matters). Safe to call from any thread.
CodePage ActiveCodePage();

// Reads the choice from an environment value and a locale codeset name; exposed for tests.
// An unknown or empty override falls back to the codeset.
CodePage CodePageFrom(const char* override_value, const char* codeset);

// True when `byte` opens a double-byte character in `cp` (always false for UTF-8, whose
// continuation bytes never collide with ASCII).
bool IsLeadByte(unsigned char byte, CodePage cp);

// True when the byte at `pos` (0-based) is the trail byte of a double-byte character, judged by
// scanning `text` from its start.
bool IsTrailByteAt(std::string_view text, size_t pos, CodePage cp = ActiveCodePage());

// The program's own text (UTF-8 in the source) in the active code page. Characters that the
// code page cannot hold become "?".
std::string Native(std::string_view utf8, CodePage cp = ActiveCodePage());

// The other way, for showing bytes of the active code page on screen: UTF-8 unchanged, CP932
// converted, each byte that starts no CP932 character becoming U+FFFD.
std::string ToUtf8(std::string_view bytes, CodePage cp = ActiveCodePage());

// Foreign UTF-8 text (a photo's title, caption, camera name) made safe to put into a page in
// `cp`, inside an element or inside a quoted attribute:
// - "&", "<", ">", '"' and "'" become "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;", and "$"
//   becomes "&#36;", so that no later substitution of the page takes a piece of the text for a
//   placeholder;
// - a line break (CR LF, CR or LF) becomes "&#10;": the text stays on its page line, and an
//   attribute keeps the break (a browser shows it in element text as a blank unless the style
//   says white-space: pre-line);
// - the other control characters (C0 but TAB, DEL, C1) are dropped;
// - a character that `cp` cannot hold exactly becomes a decimal character reference "&#NNNN;".
//   Under CP932 that is every character whose bytes would read back as another character too
//   ("¥" would become a backslash, "〜" a fullwidth tilde), never a "?";
// - each byte that starts no valid UTF-8 character (stray continuation bytes, overlong forms,
//   surrogates, sequences cut off) is replaced by U+FFFD, "&#65533;" under CP932.
std::string HtmlText(std::string_view utf8, CodePage cp = ActiveCodePage());

// `utf8_format` in the code page, with each "%s" and "%d" replaced by the next of `args` in
// order. Messages are whole literals, so that a translation sees each sentence at once.
std::string FormatMessage(std::string_view utf8_format,
                          std::initializer_list<std::string_view> args,
                          CodePage cp = ActiveCodePage());

// The length of the valid UTF-8 character that starts `text`, setting `code_point` to it; 0 when
// `text` is empty or its first byte starts none. Only the shortest form counts, no surrogate and
// nothing beyond U+10FFFF.
size_t DecodeUtf8(std::string_view text, char32_t& code_point);
// `code_point` (at most U+10FFFF) appended to `out` as UTF-8.
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace vellumix
