// SPDX-License-Identifier: GPL-2.0-or-later
// What the metadata blocks of a photo say in text, made into what the program shows: bytes in
// the encodings cameras and photo managers use turned into UTF-8, texts trimmed and cameras'
// boilerplate recognised, and the dates, numbers and coordinates that EXIF and XMP write as
// text read into values. Everything here takes foreign bytes: nothing throws, and what does not
// read gives none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/photo_metadata.h"

namespace vellumix::metadata {

// --- Encodings. Each result is valid UTF-8.

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// `text` with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string SanitizedUtf8(std::string_view text);
// UTF-8 when valid, else CP932 (what Japanese cameras and Windows programs of their time wrote),
// its unmapped bytes as U+FFFD.
std::string Utf8OrCp932(std::string_view bytes);
std::string Latin1ToUtf8(std::string_view bytes);
// UTF-16 up to its first U+0000; an unpaired surrogate becomes U+FFFD and an odd last byte is
// dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool little_endian);
// EXIF's "JIS" text: ISO-2022-JP (JIS X 0208 and half-width katakana between escape sequences)
// when it has escape sequences, otherwise read as Utf8OrCp932 reads it.
std::string JisToUtf8(std::string_view bytes);

// --- Texts as shown.

// `text` (UTF-8) without control characters but tab and line breaks, trimmed of white space,
// NULs and ideographic and no-break spaces around it.
std::string Trimmed(std::string_view text);
// Whether a trimmed text is what a camera or program writes on its own into a description or
// comment ("OLYMPUS DIGITAL CAMERA", "SONY DSC", "CREATOR: gd-jpeg ..."), in any case.
bool IsBoilerplate(std::string_view text);
// A title or caption: sanitised, trimmed, and "" when only boilerplate.
std::string ShownText(std::string_view utf8);
// A make, model or lens: sanitised and trimmed.
std::string ShownName(std::string_view utf8);
// Make and model as one name: the model alone when it already starts with the make or one of
// its words, as a whole word ("Canon" + "Canon EOS R5", "NIKON CORPORATION" + "NIKON D850",
// "EASTMAN KODAK COMPANY" + "KODAK C813"); else both, or whichever is not empty.
std::string CameraName(const std::string& make, const std::string& model);

// --- Values written as text.

// A decimal or a fraction ("5.6", "56/10"), surrounding blanks allowed; none for a zero
// denominator or anything else.
std::optional<double> ParseNumber(std::string_view text);
// EXIF's "YYYY:MM:DD HH:MM:SS", also with '-' in the date or 'T' before the time as some
// programs write it; none for a date or time that does not exist (blanks, zeros, February 30th,
// 24:00:00).
std::optional<CaptureTime> ParseExifDateTime(std::string_view text);
// "+09:00", "-0530" or "Z", in minutes east of UTC; none beyond 18 hours or for anything else.
std::optional<int> ParseUtcOffset(std::string_view text);
// XMP's ISO 8601 date: "YYYY-MM-DD", optionally with "Thh:mm", ":ss", a fraction of a second
// and a zone; or "YYYY-MM" or "YYYY" alone, as photo managers date scans of old prints, taken as
// the first day of that month or year.
std::optional<CaptureTime> ParseXmpDate(std::string_view text);
// XMP's GPS coordinate "DDD,MM.mmk" or "DDD,MM,SSk", k being `positive` or `negative` (N/S,
// E/W, any case): decimal degrees, negative for `negative`; none past `limit` degrees, with
// minutes or seconds of 60 or more, or for anything else.
std::optional<double> ParseXmpCoordinate(std::string_view text, char positive, char negative,
                                         double limit);

// --- XML.

// The most nested elements an XMP packet may have: real ones have about a dozen, while the XMP
// toolkit's RDF parser recurses once a level, and a deep enough packet would exhaust the stack.
inline constexpr int kMaxXmlDepth = 100;

// Whether a packet is safe to hand the XMP toolkit: no NUL byte (XMP in a JPEG is UTF-8, and a
// UTF-16 packet, which the toolkit would also read, would hide its markup from this scan), no
// document type declaration (XMP has none, and its entities are how an XML bomb grows) and
// elements nested at most kMaxXmlDepth deep, as far as a scan that errs on the high side can
// tell. Not a check that the XML is well formed.
bool IsSafeXml(std::string_view xml);

// The values of every namespace declaration ("xmlns:p='...'", "xmlns='...'") in `xml`, as
// written, repeats included: at least every namespace the XML can use, since a declaration's
// name is never escaped. Views into `xml`.
std::vector<std::string_view> NamespaceDeclarations(std::string_view xml);

}  // namespace vellumix::metadata
