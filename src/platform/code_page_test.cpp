// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumix {
namespace {

TEST(CodePage, OverrideWinsOverLocaleCodeset) {
  const struct {
    const char* override_value;
    const char* codeset;
    CodePage expected;
  } cases[] = {
      {nullptr, "UTF-8", CodePage::kUtf8},          {nullptr, "SHIFT_JIS", CodePage::kCp932},
      {nullptr, "CP932", CodePage::kCp932},         {nullptr, "WINDOWS-31J", CodePage::kCp932},
      {nullptr, "ANSI_X3.4-1968", CodePage::kUtf8},  // the "C" locale
      {nullptr, nullptr, CodePage::kUtf8},          {"932", "UTF-8", CodePage::kCp932},
      {"utf-8", "SHIFT_JIS", CodePage::kUtf8},      {"UTF8", "SHIFT_JIS", CodePage::kUtf8},
      {"", "SHIFT_JIS", CodePage::kCp932},        // empty override: the codeset decides
      {"latin1", "SHIFT_JIS", CodePage::kCp932},  // unknown override: the codeset decides
      {"latin1", "UTF-8", CodePage::kUtf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, CodePageFrom(c.override_value, c.codeset))
        << (c.override_value ? c.override_value : "(unset)") << " / "
        << (c.codeset ? c.codeset : "(null)");
  }
}

TEST(CodePage, LeadBytesOnlyUnderCp932) {
  for (int byte : {0x81, 0x9F, 0xE0, 0xFC}) {
    EXPECT_TRUE(IsLeadByte(byte, CodePage::kCp932)) << byte;
    EXPECT_FALSE(IsLeadByte(byte, CodePage::kUtf8)) << byte;
  }
  for (int byte : {0x00, 0x5C, 0x7F, 0x80, 0xA0, 0xC0, 0xDF, 0xFD, 0xFF}) {
    EXPECT_FALSE(IsLeadByte(byte, CodePage::kCp932)) << byte;
  }
}

TEST(CodePage, TrailBytesAreJudgedFromTheStart) {
  // "aソ\亜亜" in Shift_JIS: ソ ends in a backslash byte, and the trail byte 0x9F of 亜 is itself
  // in the lead-byte range, so only a scan from the start tells the bytes apart.
  const std::string text = "a\x83\x5C\\\x88\x9F\x88\x9F";
  const bool trail[] = {false, false, true, false, false, true, false, true};
  for (size_t pos = 0; pos < text.size(); ++pos) {
    EXPECT_EQ(trail[pos], IsTrailByteAt(text, pos, CodePage::kCp932)) << pos;
    EXPECT_FALSE(IsTrailByteAt(text, pos, CodePage::kUtf8)) << pos;
  }
}

TEST(CodePage, NativeConvertsOwnTextsOnlyUnderCp932) {
  EXPECT_EQ("\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD",
            Native("中断しました", CodePage::kCp932));
  EXPECT_EQ("中断しました", Native("中断しました", CodePage::kUtf8));
  EXPECT_EQ("Project File = ", Native("Project File = ", CodePage::kCp932));
}

TEST(CodePage, ToUtf8ShowsCp932BytesAndMarksWhatIsNoCharacter) {
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD", "中断しました"},
      {"/photos/\x83\x5C/a.jpg", "/photos/ソ/a.jpg"},  // a trail byte equal to "\\"
      {"a\x80" "b", "a\xEF\xBF\xBD" "b"},         // no CP932 character starts with 0x80
      {"end\x83", "end\xEF\xBF\xBD"},               // a lead byte cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(c.utf8, ToUtf8(c.bytes, CodePage::kCp932)) << c.utf8;
  EXPECT_EQ("a\x80" "b", ToUtf8("a\x80" "b", CodePage::kUtf8)) << "UTF-8 bytes are shown as they are";
  EXPECT_EQ("/photos/\x83\x5C/a.jpg", Native(ToUtf8("/photos/\x83\x5C/a.jpg", CodePage::kCp932),
                                             CodePage::kCp932))
      << "a path shown on screen comes back as the same bytes";
}

TEST(CodePage, NativeShowsUnmappableCharactersAsQuestionMarks) {
  EXPECT_EQ("a?b\x83\x5C", Native("a표bソ", CodePage::kCp932));
}

// One table for both code pages: what must be escaped is the same, only characters beyond ASCII
// differ.
TEST(HtmlText, EscapesMarkupPlaceholdersAndLineBreaks) {
  const struct {
    std::string utf8;
    const char* html;
  } cases[] = {
      {"<script>&\"'</script>", "&lt;script&gt;&amp;&quot;&#39;&lt;/script&gt;"},
      {"&amp;", "&amp;amp;"},  // already escaped text is escaped again: it is text, not markup
      {"$CAPTION$ $NEXT_PAGE$", "&#36;CAPTION&#36; &#36;NEXT_PAGE&#36;"},
      {"a\r\nb\nc\rd\n\re", "a&#10;b&#10;c&#10;d&#10;&#10;e"},  // LF CR is two breaks
      {"tab\there", "tab\there"},
      {std::string("n\0u\x01l\x1Fl\x7F", 8), "null"},  // controls would cut or spoil a page
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.html, HtmlText(c.utf8, CodePage::kUtf8)) << c.utf8;
    EXPECT_EQ(c.html, HtmlText(c.utf8, CodePage::kCp932)) << c.utf8;
  }
}

TEST(HtmlText, CharactersOutsideTheCodePageBecomeCharacterReferences) {
  const struct {
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {"写真", "\x8E\xCA\x90\x5E"},
      {"ソ表", "\x83\x5C\x95\x5C"},           // both end in the backslash byte
      {"①髙～", "\x87\x40\xFB\xFC\x81\x60"},  // NEC and IBM extensions are CP932
      {"©2024", "&#169;2024"},
      {"Café", "Caf&#233;"},
      {"😀", "&#128512;"},
      {"𠮷野家", "&#134071;\x96\xEC\x89\xC6"},  // outside the BMP; 吉 would be another character
      // These convert, but their bytes read back as other characters: the backslash and the
      // fullwidth tilde.
      {"¥100", "&#165;100"},
      {"10〜20", "10&#12316;20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.cp932, HtmlText(c.utf8, CodePage::kCp932)) << c.utf8;
    EXPECT_EQ(c.utf8, HtmlText(c.utf8, CodePage::kUtf8)) << "UTF-8 holds every character";
  }
}

TEST(HtmlText, ReplacesEachByteThatStartsNoCharacter) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    const char* utf8;
    std::string html;
  } cases[] = {
      {"a\x80z", "a" + r + "z"},                // a stray continuation byte
      {"\xC0\xAF", r + r},                      // "/" in an overlong form
      {"\xE0\x80\xAF", r + r + r},              // the same, in three bytes
      {"\xED\xA0\x80", r + r + r},              // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},      // beyond U+10FFFF
      {"\xE6\x97z", r + r + "z"},               // cut off before its last byte
      {"\xFF<", r + "&lt;"},                    // no lead byte at all
      {"\xE6\x97\xA5\xF0\x9F\x98\x80", "日😀"},  // the longest valid forms are kept
  };
  for (const auto& c : cases) EXPECT_EQ(c.html, HtmlText(c.utf8, CodePage::kUtf8)) << c.utf8;
  EXPECT_EQ("a&#65533;z", HtmlText("a\x80z", CodePage::kCp932)) << "U+FFFD is not CP932";
}

}  // namespace
}  // namespace vellumix
