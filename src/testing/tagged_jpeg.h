// SPDX-License-Identifier: GPL-2.0-or-later
// Test photos with metadata: a JPEG's EXIF, XMP and IPTC blocks and comment written by Exiv2 in
// memory, as cameras and photo managers write them, and the blocks' markers built by hand for
// what no writer makes (hostile or broken blocks, extended XMP). For tests and the fuzzers'
// seeds only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/photo_metadata.h"

namespace vellumix::testing {

// Keys and values, in order.
using KeyValues = std::vector<std::pair<std::string, std::string>>;

struct Tags {
  // EXIF keys ("Exif.Image.Orientation") with values in Exiv2's text form for the tag's type:
  // "6", "56/10", "2021:03:04 05:06:07", "35/1 40/1 1234/100".
  KeyValues exif = {};
  // EXIF keys with the bytes of their value, stored with the tag's type: XPTitle's UTF-16LE,
  // UserComment with its eight-byte character code.
  KeyValues exif_bytes = {};
  // XMP keys ("Xmp.dc.title") with values in Exiv2's text form: 'lang="x-default" A title' or
  // plain text for a language alternative.
  KeyValues xmp = {};
  // IPTC keys ("Iptc.Application2.ObjectName", "Iptc.Envelope.CharacterSet") with their bytes,
  // stored as they are.
  KeyValues iptc = {};
  std::string comment = {};  // the JPEG comment (COM marker); "" for none
  bool big_endian = false;   // the byte order of the EXIF block ("MM" rather than "II")
};

// `jpeg` with `tags` written into it by Exiv2, replacing any metadata it had. Throws
// std::runtime_error naming what Exiv2 refused.
std::string TaggedJpeg(const std::string& jpeg, const Tags& tags);

// A small plain JPEG with `tags`.
std::string TaggedJpeg(const Tags& tags);

// The markers of a JPEG's header, from SOI up to its first SOS, found by walking its segments:
// code and data (without the marker and length bytes) as JpegImage::Load saves them, but of
// every kind.
MetadataMarkers HeaderMarkers(const std::string& jpeg);

// Only those of `markers` that JpegImage::Load saves (APP1, APP13, COM).
MetadataMarkers MetadataMarkersOf(const MetadataMarkers& markers);

// `jpeg` with `markers` put in right after SOI, each as a marker segment.
// REQUIRES: each marker's data is at most 65533 bytes.
std::string WithMetadataMarkers(const std::string& jpeg, const MetadataMarkers& markers);

// Markers as they are written, for blocks made by hand.
JpegMarker ExifMarkerOf(std::string_view tiff);   // APP1 "Exif\0\0" + TIFF
JpegMarker XmpMarkerOf(std::string_view packet);  // APP1 "http://ns.adobe.com/xap/1.0/\0" + packet
// One chunk of an extended XMP: APP1 "http://ns.adobe.com/xmp/extension/\0", the 32-character
// GUID, the full length and the chunk's offset (big-endian), the chunk.
JpegMarker ExtendedXmpMarkerOf(std::string_view guid, uint32_t full_length, uint32_t offset,
                               std::string_view chunk);
// `packet` cut into chunks of at most `chunk_size` bytes, each an ExtendedXmpMarkerOf.
MetadataMarkers ExtendedXmpMarkersOf(std::string_view guid, std::string_view packet,
                                     size_t chunk_size = 65000);
// APP13 "Photoshop 3.0\0" + resources.
JpegMarker PhotoshopMarkerOf(std::string_view resources);
// A Photoshop image resource block "8BIM", `id`, an empty name, the size and the data, padded
// to an even size; 0x0404 is the IPTC record.
std::string PhotoshopResource(uint16_t id, std::string_view data);
// An IPTC dataset: tag marker 0x1C, record, dataset, 2-byte length, data.
std::string IptcDataset(int record, int dataset, std::string_view data);
JpegMarker CommentMarkerOf(std::string_view text);

// An XMP packet holding `xmp` (keys and values as in Tags), serialised by Exiv2.
std::string XmpPacket(const KeyValues& xmp);

// UTF-8 as UTF-16, little- or big-endian, without a byte order mark or terminator.
std::string Utf16(std::string_view utf8, bool little_endian = true);

}  // namespace vellumix::testing
