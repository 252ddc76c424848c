// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/tagged_jpeg.h"

#include <algorithm>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

using namespace std::string_view_literals;

// The high byte comes first, and bits above the low 16 are dropped: 0x1234 becomes the bytes 0x12
// 0x34.
std::string BigEndian16(uint32_t value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// 0x00010203 becomes the bytes 00 01 02 03: the high half, then the low half.
std::string BigEndian32(uint32_t value) { return BigEndian16(value >> 16) + BigEndian16(value); }

std::runtime_error Refused(const std::string& key, const std::string& value) {
  std::string message = "Exiv2 does not read \"";
  message += value;
  message += "\" for ";
  message += key;
  return std::runtime_error(message);
}

const Exiv2::byte* Bytes(std::string_view text) {
  return reinterpret_cast<const Exiv2::byte*>(text.data());
}

// Namespaces the tests write that Exiv2 0.27 does not know by itself. Exiv2 learns them from
// every packet it reads, so a test naming them first would otherwise depend on what ran before.
void RegisterNamespaces() {
  // A function-local static is initialised only once, even from several threads, so the namespace
  // is registered once per process.
  static const bool registered = [] {
    Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
    return true;
  }();
  (void)registered;
}

void SetTags(Exiv2::Image& image, const Tags& tags) {
  RegisterNamespaces();
  const Exiv2::ByteOrder order = tags.big_endian ? Exiv2::bigEndian : Exiv2::littleEndian;
  // The same order is used to read the exif_bytes values below, so their multi-byte values must
  // already be in that order.
  image.setByteOrder(order);
  Exiv2::ExifData& exif = image.exifData();
  // Each block is cleared before it is filled, so the JPEG's own metadata is replaced, not merged.
  exif.clear();
  for (const auto& [key, value] : tags.exif) {
    // operator[] creates the entry, and setValue parses the text for the tag's type. A nonzero
    // result means Exiv2 could not parse it.
    if (exif[key].setValue(value) != 0) {
      throw Refused(key, value);
    }
  }
  for (const auto& [key, bytes] : tags.exif_bytes) {
    const Exiv2::ExifKey exif_key(key);
    auto value = Exiv2::Value::create(exif_key.defaultTypeId());
    value->read(Bytes(bytes), static_cast<long>(bytes.size()), order);
    // add appends, so a key also set in tags.exif, or listed twice, gives two entries.
    exif.add(exif_key, value.get());
  }
  Exiv2::XmpData& xmp = image.xmpData();
  xmp.clear();
  for (const auto& [key, value] : tags.xmp) {
    if (xmp[key].setValue(value) != 0) {
      throw Refused(key, value);
    }
  }
  Exiv2::IptcData& iptc = image.iptcData();
  iptc.clear();
  for (const auto& [key, value] : tags.iptc) {
    // Every IPTC value is stored as string bytes whatever the dataset's type, so the byte order
    // does not matter.
    Exiv2::StringValue string_value;
    string_value.read(Bytes(value), static_cast<long>(value.size()), Exiv2::bigEndian);
    iptc.add(Exiv2::IptcKey(key), &string_value);
  }
  image.setComment(tags.comment);
}

}  // namespace

std::string TaggedJpeg(const std::string& jpeg, const Tags& tags) {
  try {
    auto image = Exiv2::ImageFactory::open(Bytes(jpeg), static_cast<long>(jpeg.size()));
    if (image.get() == nullptr) throw std::runtime_error("Exiv2 does not open the JPEG");
    // The existing metadata is read first so that Exiv2 knows the file's structure before SetTags
    // replaces the blocks.
    image->readMetadata();
    SetTags(*image, tags);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // After writeMetadata the result is in the image's in-memory io. That io must be opened again
    // and read from offset 0 to get the new bytes.
    if (io.open() != 0) throw std::runtime_error("Exiv2's written JPEG does not open");
    std::string out(static_cast<size_t>(io.size()), '\0');
    io.seek(0, Exiv2::BasicIo::beg);
    const long got =
        io.read(reinterpret_cast<Exiv2::byte*>(out.data()), static_cast<long>(out.size()));
    io.close();
    if (got != static_cast<long>(out.size())) {
      throw std::runtime_error("Exiv2's written JPEG reads short");
    }
    return out;
  } catch (const Exiv2::AnyError& e) {
    throw std::runtime_error(std::string("Exiv2: ") + e.what());
  }
}

std::string TaggedJpeg(const Tags& tags) {
  return TaggedJpeg(MakeSolidJpeg(16, 8, 90, 120, 200), tags);
}

MetadataMarkers HeaderMarkers(const std::string& jpeg) {
  MetadataMarkers markers;
  // The walk starts after the two SOI bytes, which are not checked.
  size_t pos = 2;  // past SOI
  while (pos + 4 <= jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[pos]) != 0xFF) break;
    const int code = static_cast<unsigned char>(jpeg[pos + 1]);
    // 0xFF fill bytes are skipped one at a time, so the next 0xFF is read as the start of the
    // marker.
    if (code == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (code == 0xDA || code == 0xD9) break;  // SOS, EOI
    // The length is big-endian and counts its own two bytes. Bytes 00 10 mean 16, so 14 bytes of
    // data follow, and the next marker is at pos + 18.
    const size_t length = static_cast<size_t>(static_cast<unsigned char>(jpeg[pos + 2])) << 8 |
                          static_cast<unsigned char>(jpeg[pos + 3]);
    // A broken length ends the walk, and the markers found so far are kept.
    if (length < 2 || pos + 2 + length > jpeg.size()) break;
    markers.push_back(JpegMarker{code, jpeg.substr(pos + 4, length - 2)});
    pos += 2 + length;
  }
  return markers;
}

MetadataMarkers MetadataMarkersOf(const MetadataMarkers& markers) {
  MetadataMarkers out;
  std::copy_if(markers.begin(), markers.end(), std::back_inserter(out), [](const JpegMarker& m) {
    return m.code == 0xE1 || m.code == 0xED || m.code == 0xFE;
  });
  return out;
}

std::string WithMetadataMarkers(const std::string& jpeg, const MetadataMarkers& markers) {
  std::string segments;
  for (const JpegMarker& marker : markers) {
    // 65533 is the largest 16-bit length (65535) minus the two bytes the length counts for itself.
    if (marker.data.size() > 65533) throw std::invalid_argument("marker longer than 65533 bytes");
    segments += '\xFF';
    segments += static_cast<char>(marker.code);
    segments += BigEndian16(static_cast<uint32_t>(marker.data.size() + 2));
    segments += marker.data;
  }
  // The new segments go right after SOI, so they come before all of the JPEG's own segments.
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

JpegMarker ExifMarkerOf(std::string_view tiff) {
  // The "sv" literal keeps its embedded NUL bytes; a plain char literal would stop at the first
  // one.
  return JpegMarker{0xE1, std::string("Exif\0\0"sv) + std::string(tiff)};
}

JpegMarker XmpMarkerOf(std::string_view packet) {
  return JpegMarker{0xE1, std::string("http://ns.adobe.com/xap/1.0/\0"sv) + std::string(packet)};
}

JpegMarker ExtendedXmpMarkerOf(std::string_view guid, uint32_t full_length, uint32_t offset,
                               std::string_view chunk) {
  return JpegMarker{0xE1, std::string("http://ns.adobe.com/xmp/extension/\0"sv) +
                              std::string(guid) + BigEndian32(full_length) + BigEndian32(offset) +
                              std::string(chunk)};
}

MetadataMarkers ExtendedXmpMarkersOf(std::string_view guid, std::string_view packet,
                                     size_t chunk_size) {
  MetadataMarkers markers;
  // Each chunk carries the full length. A 150000-byte packet with chunks of 65000 gives offsets 0,
  // 65000 and 130000, the last chunk 20000 bytes long. An empty packet gives no markers.
  for (size_t offset = 0; offset < packet.size(); offset += chunk_size) {
    markers.push_back(ExtendedXmpMarkerOf(guid, static_cast<uint32_t>(packet.size()),
                                          static_cast<uint32_t>(offset),
                                          packet.substr(offset, chunk_size)));
  }
  return markers;
}

JpegMarker PhotoshopMarkerOf(std::string_view resources) {
  return JpegMarker{0xED, std::string("Photoshop 3.0\0"sv) + std::string(resources)};
}

std::string PhotoshopResource(uint16_t id, std::string_view data) {
  // The two zero bytes are the empty name padded to an even size. With id 0x0404 and 5 bytes of
  // data the block is 4+2+2+4+5+1 = 18 bytes, and its size field still says 5.
  std::string out = "8BIM" + BigEndian16(id) + std::string(2, '\0') +
                    BigEndian32(static_cast<uint32_t>(data.size())) + std::string(data);
  if (data.size() % 2 != 0) out += '\0';
  return out;
}

std::string IptcDataset(int record, int dataset, std::string_view data) {
  // The record and dataset are cut to one byte each. IptcDataset(2, 5, "Title") gives 1C 02 05 00
  // 05 followed by "Title".
  return std::string{'\x1C', static_cast<char>(record), static_cast<char>(dataset)} +
         BigEndian16(static_cast<uint32_t>(data.size())) + std::string(data);
}

JpegMarker CommentMarkerOf(std::string_view text) { return JpegMarker{0xFE, std::string(text)}; }

std::string XmpPacket(const KeyValues& xmp) {
  try {
    RegisterNamespaces();
    Exiv2::XmpData data;
    for (const auto& [key, value] : xmp) {
      if (data[key].setValue(value) != 0) {
        throw Refused(key, value);
      }
    }
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, data) != 0) {
      throw std::runtime_error("Exiv2 does not encode the XMP packet");
    }
    return packet;
  } catch (const Exiv2::AnyError& e) {
    throw std::runtime_error(std::string("Exiv2: ") + e.what());
  }
}

std::string Utf16(std::string_view utf8, bool little_endian) {
  std::string out;
  const auto unit = [&out, little_endian](uint32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += little_endian ? low : high;
    out += little_endian ? high : low;
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the count of continuation bytes: none below 0x80, one below 0xE0, two
    // below 0xF0, three otherwise.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload bits: 0x1F for one continuation byte, 0x0F for two,
    // 0x07 for three.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    // A sequence cut short by the end of the input is decoded from the bytes that are there, and
    // `i` then passes the end, which ends the loop.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    // Code points above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600, which
    // gives 0xD83D and then 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

}  // namespace vellumix::testing
