// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/metadata_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix::metadata {
namespace {

using namespace std::string_literals;

// Runs the text helpers against tables of small inputs and checks each result: strict UTF-8
// validation and sanitising, UTF-16 decoding, trimming, the parsers for numbers, UTC offsets and
// XMP coordinates, the XML safety scan and the collecting of namespace declarations. Most tests
// loop over a case table and stream the failing input or the case's name with the failure, so a
// broken case names itself.
TEST(MetadataText, Utf8IsStrict) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xE6\x97\xA5\xF0\x9F\x93\xB7", true},  // 日, a camera emoji
      {"\xC0\xAF", false},                     // overlong '/'
      {"\xE0\x80\xAF", false},                 // overlong, three bytes
      {"\xED\xA0\x80", false},                 // a surrogate
      {"\xF4\x90\x80\x80", false},             // above U+10FFFF
      {"\xE6\x97", false},                     // cut short
      {"\x93\xFA", false},                     // CP932
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.valid, IsValidUtf8(c.text)) << c.text;
    // Whatever the input, the sanitised text must pass the same strict check, and text that is
    // already valid must come back byte for byte.
    EXPECT_TRUE(IsValidUtf8(SanitizedUtf8(c.text))) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.text, SanitizedUtf8(c.text));
    }
  }
  // Only the lone 0xFF starts no sequence, so it alone becomes U+FFFD (EF BF BD), while 'b' and
  // the three-byte character after it are kept.
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b\xE6\x97\xA5",
      SanitizedUtf8("a\xFF"
                    "b\xE6\x97\xA5"));
}

TEST(MetadataText, Utf16) {
  const struct {
    // Built from "s" literals, so the embedded NULs stay part of the bytes instead of ending the
    // string.
    std::string bytes;
    bool little_endian;
    std::string expected;
  } cases[] = {
      {"A\0B\0"s, true, "AB"},
      {"\0A\0B"s, false, "AB"},
      {"\xE5\x65"s, true, "\xE6\x97\xA5"},              // 日
      {"\x3D\xD8\xF7\xDC"s, true, "\xF0\x9F\x93\xB7"},  // a surrogate pair
      {"\x3D\xD8"
       "A\0"s,
       true,
       "\xEF\xBF\xBD"
       "A"},                                // a high surrogate alone
      {"\xF7\xDC"s, true, "\xEF\xBF\xBD"},  // a low surrogate alone
      {"A\0\0\0B\0"s, true, "A"},           // up to U+0000
      {"A\0B"s, true, "A"},                 // an odd last byte
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Utf16ToUtf8(c.bytes, c.little_endian));
}

TEST(MetadataText, TrimmedOfBlanksAndControls) {
  // NULs and blanks on both ends go, while the space inside is kept.
  EXPECT_EQ("a b", Trimmed(" \t\r\n\0a b\0\0 "s));
  // Tab and newline survive inside the text, while 0x01 and 0x7F are dropped as controls.
  EXPECT_EQ("a\tb\nc", Trimmed("a\tb\nc\x01\x7F"));
  EXPECT_EQ("x", Trimmed("\xE3\x80\x80\xC2\xA0x\xC2\xA0\xE3\x80\x80"));
  EXPECT_EQ("", Trimmed("\xE3\x80\x80   \0"s));
}

TEST(MetadataText, NumbersDatesAndCoordinates) {
  EXPECT_EQ(std::optional(5.6), ParseNumber(" 56/10 "));
  EXPECT_EQ(std::optional(0.5), ParseNumber("0.5"));
  // "1e999" fails the character check before strtod sees it, since 'e' is neither a digit, a dot
  // nor a sign.
  for (const char* bad : {"", "1/0", "abc", "1/", "/2", "1e999", "5.6mm"}) {
    EXPECT_FALSE(ParseNumber(bad)) << bad;
  }
  EXPECT_EQ(std::optional(540), ParseUtcOffset("+09:00"));
  // "-0530" reads without a colon: 5 hours and 30 minutes make 330, negated for the '-'.
  EXPECT_EQ(std::optional(-330), ParseUtcOffset("-0530"));
  EXPECT_EQ(std::optional(0), ParseUtcOffset("Z"));
  // "+19:00" is past 18 hours, "+9:00" lacks two hour digits, and "+09:00:00" leaves characters
  // after the minutes.
  for (const char* bad : {"", "09:00", "+19:00", "+09:60", "+9:00", "+09:00:00"}) {
    EXPECT_FALSE(ParseUtcOffset(bad)) << bad;
  }
  // 's' is upper-cased to 'S', the negative side: 1 + 30/60 gives 1.5 degrees, returned as -1.5.
  EXPECT_NEAR(-(1 + 30 / 60.0), *ParseXmpCoordinate("1,30s", 'N', 'S', 90), 1e-12);
  // A fourth part, a negative part, 91 past the limit of 90, a fraction, an empty part and an
  // unknown reference letter are each refused.
  for (const char* bad : {"", "N", "1,2,3,4N", "1,-2N", "91,0N", "1/2,0N", "1,,2N", "1,2X"}) {
    EXPECT_FALSE(ParseXmpCoordinate(bad, 'N', 'S', 90)) << bad;
  }
}

// The scan must never count fewer levels than the XML has, whatever hides in it.
TEST(MetadataText, SafeXmlHasNoDoctypeAndNoDeepNesting) {
  // `depth` openings in a row followed by as many closings, so `depth` elements are open at once.
  const auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += open;
    for (int i = 0; i < depth; ++i) xml += close;
    return xml;
  };
  const struct {
    const char* name;
    std::string xml;
    bool safe;
  } cases[] = {
      {"an ordinary packet",
       "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta><rdf:RDF><rdf:Description "
       "dc:x='1'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>",
       true},
      {"at the limit", nested(kMaxXmlDepth, "<a>", "</a>"), true},
      {"one past", nested(kMaxXmlDepth + 1, "<a>", "</a>"), false},
      {"empty elements do not nest", nested(kMaxXmlDepth + 1, "<a/>", ""), true},
      {"a DOCTYPE", "<!DOCTYPE x [<!ENTITY a 'b'>]><x>&a;</x>", false},
      {"an ENTITY alone", "<x><!ENTITY a 'b'></x>", false},
      {"'/>' in a quoted value closes nothing",
       nested(kMaxXmlDepth + 1, "<a x='/>' y=\"/>\">", "</a>"), false},
      {"an end tag in a comment ends nothing", nested(kMaxXmlDepth + 1, "<a><!-- </a> -->", "</a>"),
       false},
      {"an end tag in CDATA ends nothing", nested(kMaxXmlDepth + 1, "<a><![CDATA[</a>]]>", "</a>"),
       false},
      {"stray end tags first", "</a></a></a>" + nested(kMaxXmlDepth + 1, "<a>", ""), false},
      {"'<' in a comment opens nothing", nested(kMaxXmlDepth + 1, "<!-- <a> -->", ""), true},
      {"a tag left open at the end", "<a x='", true},
      // UTF-16 would hide the markup from the scan.
      {"a NUL", "<\0!\0D\0O\0C\0T\0Y\0P\0E\0"s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.safe, IsSafeXml(c.xml)) << c.name;
}

TEST(MetadataText, NamespaceDeclarationsAreAllFound) {
  const std::string xml =
      "<a xmlns='d' xmlns:x=\"1\" xmlns:y = '2'><b xmlns:x='1'>xmlns xmlns: xmlns:z=3 "
      "xmlns:w='4";
  const std::vector<std::string_view> expected = {"d", "1", "2", "1"};
  // A bare "xmlns", one with no '=', the unquoted z=3 and the unterminated '4 give nothing; the
  // spaced y = '2' and the repeated "1" count.
  EXPECT_EQ(expected, NamespaceDeclarations(xml));
}

}  // namespace
}  // namespace vellumix::metadata
