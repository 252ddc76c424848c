// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/test_metadata.h"

#include <stdexcept>
#include <string>

// clang-format would sort it among the standard headers.
#include <exiv2/exiv2.hpp>

#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

// Reads the big-endian length that follows the marker at `at`; it counts its own two bytes but not
// the marker, so FF E1 00 10 gives 16 and leaves 14 bytes of data.
size_t SegmentLength(const std::string& jpeg, size_t at) {
  return static_cast<size_t>(static_cast<uint8_t>(jpeg[at + 2])) << 8 |
         static_cast<uint8_t>(jpeg[at + 3]);
}

// Where the first scan starts; every segment before it is walked by its length.
size_t FirstScanAt(const std::string& jpeg, std::vector<TestMarker>* markers) {
  // Starts past the two-byte SOI and expects each segment to follow the previous one directly,
  // with no fill bytes between them.
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (static_cast<uint8_t>(jpeg[at]) != 0xFF) throw std::runtime_error("no marker where due");
    const int code = static_cast<uint8_t>(jpeg[at + 1]);
    // SOS ends the walk, because the entropy-coded data after it has no length to skip by.
    if (code == 0xDA) return at;
    const size_t length = SegmentLength(jpeg, at);
    // The data is the segment without its length field, so a length of 16 gives 14 bytes.
    if (markers != nullptr) markers->push_back({code, jpeg.substr(at + 4, length - 2)});
    // The next marker lies 2 + length bytes on, for example at + 18 for a length of 16.
    at += 2 + length;
  }
  throw std::runtime_error("no scan");
}

std::string Bytes(const Exiv2::Blob& blob) {
  return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
}

}  // namespace

std::string WithMarkers(const std::string& jpeg, const std::vector<TestMarker>& markers) {
  // Keeps SOI, so the new segments go in front of every segment already in `jpeg`, which follows
  // unchanged from offset 2.
  std::string out = jpeg.substr(0, 2);
  for (const TestMarker& marker : markers) {
    // The length field counts itself and has only two bytes, so the data can be at most 65533
    // bytes.
    const size_t length = marker.data.size() + 2;
    out += '\xFF';
    out += static_cast<char>(marker.code);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out += marker.data;
  }
  return out + jpeg.substr(2);
}

std::vector<TestMarker> MarkersOf(const std::string& jpeg) {
  std::vector<TestMarker> markers;
  // Only the collected segments are wanted, so the offset of the scan is discarded.
  FirstScanAt(jpeg, &markers);
  return markers;
}

std::string FromFirstScan(const std::string& jpeg) {
  return jpeg.substr(FirstScanAt(jpeg, nullptr));
}

TestMarker ExifMarker(const TestExif& options) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Vellumix Test";
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
  if (options.orientation != 0) {
    // Orientation is an EXIF SHORT, hence the 16-bit cast; a value of 0 leaves the tag out.
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(options.orientation);
  }
  // Only pixel_width decides here, so pixel_height is written even when it is 0.
  if (options.pixel_width != 0) {
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(options.pixel_width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(options.pixel_height);
  }
  if (options.gps) {
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // These rationals are degrees, minutes and seconds, 35°40'30". That is the same point as
    // XmpMarker's 35,40.5N, since 30 seconds are half a minute.
    exif["Exif.GPSInfo.GPSLatitude"] = "35/1 40/1 30/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "139/1 45/1 0/1";
  }
  if (options.thumbnail) {
    // The 8 x 8 solid picture keeps the thumbnail small.
    const std::string thumbnail = MakeSolidJpeg(8, 8, 10, 200, 30);
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
                                            static_cast<long>(thumbnail.size()));
  }
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, options.big_endian ? Exiv2::bigEndian : Exiv2::littleEndian,
                            exif);
  // The length is passed because the identifier holds NULs, and a constructor taking only a C
  // string would stop at the first one.
  return {0xE1, std::string("Exif\0\0", 6) + Bytes(blob)};
}

TestMarker XmpMarker(bool gps, int orientation) {
  Exiv2::XmpData xmp;
  // Exiv2 reads "lang=x-default" as the language qualifier of the title's alternative text.
  xmp["Xmp.dc.title"] = "lang=x-default Harbour";
  if (orientation != 0) xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
  if (gps) {
    xmp["Xmp.exif.GPSLatitude"] = "35,40.5N";
    xmp["Xmp.exif.GPSLongitude"] = "139,45.0E";
  }
  std::string packet;
  // A return other than 0 is turned into an exception, so no marker is built from a failed encode.
  if (Exiv2::XmpParser::encode(packet, xmp) != 0) throw std::runtime_error("XMP not encoded");
  // The count of 29 includes the identifier's closing NUL, which would be dropped without an
  // explicit length.
  return {0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet};
}

TestMarker IptcMarker() {
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.ObjectName"] = "Harbour";
  // Builds the IRB from no existing data, so it holds only the IPTC record.
  const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc);
  return {0xED, std::string("Photoshop 3.0\0", 14) +
                    std::string(reinterpret_cast<const char*>(irb.pData_), irb.size_)};
}

TestMarker IccMarker(std::string_view colour_space) {
  // Zero-filled: a 128-byte header and a 4-byte tag count of 0, so the profile has no tags.
  std::string profile(132, '\0');
  // Since 132 is under 256, only the last byte of the size is non-zero.
  profile[3] = static_cast<char>(profile.size());  // the profile's size, big-endian
  profile.replace(12, 4, "mntr");
  // colour_space must be exactly four characters; any other length changes the profile's size and
  // moves every field after it.
  profile.replace(16, 4, colour_space);
  profile.replace(20, 4, "XYZ ");
  profile.replace(36, 4, "acsp");
  // The two bytes after the identifier are this chunk's number and the total chunk count, both 1.
  return {0xE2, std::string("ICC_PROFILE\0", 12) + '\x01' + '\x01' + profile};
}

}  // namespace vellumix::testing
