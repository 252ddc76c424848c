// SPDX-License-Identifier: GPL-2.0-or-later
// Metadata blocks for test JPEGs, made with Exiv2 as cameras and photo managers would write them,
// and the marker segments of a JPEG taken apart and put together again. For tests only.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix::testing {

// One marker segment: its code (0xE1 for APP1, 0xFE for COM) and the data after the length.
struct TestMarker {
  int code = 0;
  std::string data;
  bool operator==(const TestMarker&) const = default;
};
// For failure messages: the code and the size, since the data is mostly binary.
inline void PrintTo(const TestMarker& marker, std::ostream* os) {
  *os << "marker 0x" << std::hex << marker.code << std::dec << " of " << marker.data.size()
      << " bytes";
}

// `jpeg` with `markers` put right after its SOI marker, in order.
std::string WithMarkers(const std::string& jpeg, const std::vector<TestMarker>& markers);
// The marker segments of `jpeg` from SOI to its first scan, in order.
std::vector<TestMarker> MarkersOf(const std::string& jpeg);
// The bytes of `jpeg` from its first scan (SOS) to the end.
std::string FromFirstScan(const std::string& jpeg);

// An EXIF APP1 block: Make "Vellumix Test", DateTimeOriginal, PixelXDimension and
// PixelYDimension of `pixel_width` x `pixel_height` when not 0, the orientation when not 0, a GPS
// IFD with latitude and longitude when `gps`, and a small thumbnail in IFD1 when `thumbnail`.
struct TestExif {
  bool gps = false;
  int orientation = 0;
  bool big_endian = false;
  bool thumbnail = false;
  int pixel_width = 0;
  int pixel_height = 0;
};
TestMarker ExifMarker(const TestExif& exif);

// An XMP APP1 block with dc:title "Harbour", tiff:Orientation when not 0, and exif:GPSLatitude
// and exif:GPSLongitude when `gps`.
TestMarker XmpMarker(bool gps, int orientation = 0);

// An APP13 Photoshop block with IPTC Object Name "Harbour".
TestMarker IptcMarker();

// An APP2 ICC_PROFILE chunk, 1 of 1, of a made-up 132-byte profile of `colour_space` ("RGB ",
// "CMYK", "GRAY").
TestMarker IccMarker(std::string_view colour_space);

}  // namespace vellumix::testing
