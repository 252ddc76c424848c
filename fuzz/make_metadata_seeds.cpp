// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seeds of the metadata fuzzer into the folder named on the command line, in its
// block form (see metadata_fuzzer.cpp): the markers the tests' tagged-JPEG maker has Exiv2 write
// for a camera's EXIF, a photo manager's XMP and IPTC, a split extended XMP and a few texts in
// other encodings; and one small tagged JPEG file whole.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/photo_metadata.h"
#include "testing/tagged_jpeg.h"
#include "testing/test_jpeg.h"

namespace {

using namespace std::string_view_literals;
using vellumix::JpegMarker;
using vellumix::MetadataMarkers;
using namespace vellumix::testing;

// A marker as one block of the fuzzer's input: the kind whose header the marker starts with,
// without that header, else the raw kind for its code.
std::string Block(const JpegMarker& marker) {
  // Kinds 0 to 3 match the fuzzer's header-bearing block kinds. The sv literals keep each header's
  // trailing NUL bytes.
  static constexpr struct {
    int kind;
    int code;
    std::string_view header;
  } kHeaders[] = {
      {0, 0xE1, "Exif\0\0"sv},
      {1, 0xE1, "http://ns.adobe.com/xap/1.0/\0"sv},
      {2, 0xE1, "http://ns.adobe.com/xmp/extension/\0"sv},
      {3, 0xED, "Photoshop 3.0\0"sv},
  };
  // With no matching header, COM becomes 4, APP1 becomes 5, APP13 becomes 6, and any other marker
  // becomes 7.
  int kind = marker.code == 0xFE ? 4 : marker.code == 0xE1 ? 5 : marker.code == 0xED ? 6 : 7;
  std::string_view data = marker.data;
  // The first header the marker's bytes start with wins. That header is removed here because the
  // fuzzer adds it back when it decodes the block.
  for (const auto& h : kHeaders) {
    if (marker.code == h.code && data.starts_with(h.header)) {
      kind = h.kind;
      data.remove_prefix(h.header.size());
      break;
    }
  }
  // Kind 7 carries the marker's offset from 0xE0 in its high bits. APP2 (0xE2) gives 7 | 2 << 3 =
  // 23, and the fuzzer recovers 0xE0 + (23 >> 3) = 0xE2.
  if (kind == 7) kind |= (marker.code - 0xE0) << 3;
  // Each block starts with the kind byte, then the length as big-endian high and low bytes. A
  // 300-byte body gives 0x01, 0x2C.
  std::string out = {static_cast<char>(kind), static_cast<char>(data.size() >> 8),
                     static_cast<char>(data.size() & 0xFF)};
  out += data;
  return out;
}

// Blocks are joined in marker order, so the fuzzer rebuilds the markers in the same sequence.
std::string Blocks(const MetadataMarkers& markers) {
  std::string out;
  for (const JpegMarker& marker : markers) out += Block(marker);
  return out;
}

// Runs the tags through the tests' tagged-JPEG maker and keeps the markers that MetadataMarkersOf
// selects from that file's header.
MetadataMarkers Markers(const Tags& tags) {
  return MetadataMarkersOf(HeaderMarkers(TaggedJpeg(tags)));
}

// Exits with status 1 on any open, write or close failure, so a partial seed set is reported
// rather than silently kept.
void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // Covers orientation, capture time with offset, exposure facts, lens, GPS, and UTF-16 text
  // fields given as raw bytes.
  const Tags camera = {
      .exif = {{"Exif.Image.Make", "Canon"},
               {"Exif.Image.Model", "Canon EOS R5"},
               {"Exif.Image.Orientation", "6"},
               {"Exif.Image.ImageDescription", "OLYMPUS DIGITAL CAMERA"},
               {"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"},
               {"Exif.Photo.OffsetTimeOriginal", "+09:00"},
               {"Exif.Photo.FNumber", "56/10"},
               {"Exif.Photo.ExposureTime", "1/250"},
               {"Exif.Photo.ISOSpeedRatings", "400"},
               {"Exif.Photo.FocalLength", "105/1"},
               {"Exif.Photo.FocalLengthIn35mmFilm", "105"},
               {"Exif.Photo.LensModel", "RF24-105mm F4 L IS USM"},
               {"Exif.GPSInfo.GPSLatitudeRef", "N"},
               {"Exif.GPSInfo.GPSLatitude", "35/1 40/1 3000/100"},
               {"Exif.GPSInfo.GPSLongitudeRef", "E"},
               {"Exif.GPSInfo.GPSLongitude", "139/1 45/1 0/1"}},
      .exif_bytes = {{"Exif.Image.XPTitle", Utf16("XP title")},
                     {"Exif.Photo.UserComment", std::string("UNICODE\0"sv) + Utf16("Comment")}},
  };
  Write(folder, "camera-exif", Blocks(Markers(camera)));
  // Same tags with big_endian set, so the seed set holds the camera tags in both byte orders.
  Tags big_endian = camera;
  big_endian.big_endian = true;
  Write(folder, "camera-exif-big-endian", Blocks(Markers(big_endian)));
  // XMP with language-tagged title and caption, an XMP orientation and GPS in degree-minute form,
  // plus IPTC fields and a COM comment.
  Write(folder, "manager-xmp-iptc",
        Blocks(Markers({.xmp = {{"Xmp.dc.title", "lang=\"x-default\" Title"},
                                {"Xmp.dc.description", "lang=\"x-default\" Caption"},
                                {"Xmp.tiff.Orientation", "8"},
                                {"Xmp.photoshop.DateCreated", "2019-07-08T09:10:11+02:00"},
                                {"Xmp.aux.Lens", "Lens"},
                                {"Xmp.exif.GPSLatitude", "35,40.5N"},
                                {"Xmp.exif.GPSLongitude", "139,45.25E"}},
                        .iptc = {{"Iptc.Envelope.CharacterSet", "\x1B%G"},
                                 {"Iptc.Application2.ObjectName", "Object"},
                                 {"Iptc.Application2.Headline", "Headline"},
                                 {"Iptc.Application2.Caption", "Caption"}},
                        .comment = "A comment"})));
  // Text bytes that are not plain ASCII, in EXIF, in a UserComment with a JIS prefix, in IPTC and
  // in a comment. Reading them exercises the non-UTF-8 text paths.
  Write(folder, "cp932-texts",
        Blocks(Markers({.exif = {{"Exif.Image.ImageDescription", "\x8E\xCA\x90\x5E"}},
                        .exif_bytes = {{"Exif.Photo.UserComment",
                                        std::string("JIS\0\0\0\0\0"sv) + "\x1B$BF|K\\\x1B(B"}},
                        .iptc = {{"Iptc.Application2.ObjectName", "\x93\xFA\x96\x7B"}},
                        .comment = "\x93\xFA\x96\x7B"})));
  // An extended XMP in two chunks, named by the main packet.
  constexpr std::string_view guid = "0123456789ABCDEF0123456789ABCDEF";
  // The main packet names the extended packet by the guid and carries its own lens value.
  MetadataMarkers split = {XmpMarkerOf(
      XmpPacket({{"Xmp.xmpNote.HasExtendedXMP", std::string(guid)}, {"Xmp.aux.Lens", "Main"}}))};
  const std::string extended = XmpPacket({{"Xmp.dc.title", "lang=\"x-default\" Extended"}});
  // A chunk size of half the packet plus one splits it into exactly two chunks. A 101-byte packet
  // gives chunks of 51 and 50 bytes.
  for (const JpegMarker& chunk : ExtendedXmpMarkersOf(guid, extended, extended.size() / 2 + 1)) {
    split.push_back(chunk);
  }
  Write(folder, "extended-xmp", Blocks(split));
  // Written as a whole JPEG file rather than as blocks, so the fuzzer reads it through its SOI
  // path with saved markers.
  Write(folder, "tagged.jpg",
        TaggedJpeg(MakeSolidJpeg(8, 8, 10, 20, 30),
                   {.exif = {{"Exif.Image.Orientation", "3"}, {"Exif.Image.Model", "Model"}},
                    .xmp = {{"Xmp.aux.Lens", "Lens"}},
                    .iptc = {{"Iptc.Application2.Headline", "Headline"}},
                    .comment = "Comment"}));
  return 0;
}
