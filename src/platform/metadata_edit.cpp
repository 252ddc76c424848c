// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/metadata_edit.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// clang-format would sort it among the standard headers.
#include <exiv2/exiv2.hpp>

#include "platform/photo_metadata.h"

namespace vellumix {
namespace {

constexpr std::string_view kExifHeader("Exif\0\0", 6);
constexpr std::string_view kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kExtendedXmpHeader("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view kIccHeader("ICC_PROFILE\0", 12);
constexpr std::string_view kMultiPictureHeader("MPF\0", 4);
constexpr std::string_view kPhotoshopHeader("Photoshop 3.0\0", 14);

constexpr uint16_t kGpsIfdPointer = 0x8825;

bool StartsWith(std::string_view data, std::string_view prefix) {
  return data.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

EditedBlock Dropped() { return {EditedBlock::Outcome::kDropped, {}}; }

EditedBlock Changed(std::string data) {
  if (data.size() > kMaxMarkerData) return Dropped();
  return {EditedBlock::Outcome::kChanged, std::move(data)};
}

const Exiv2::byte* BytesOf(std::string_view data) {
  return reinterpret_cast<const Exiv2::byte*>(data.data());
}

// Whether IFD0 of the TIFF structure `tiff` has an entry for `tag`, read plainly as any reader
// would find it: a GPS IFD that Exiv2 skipped as damaged still counts, since a more lenient reader
// might make something of it.
bool Ifd0HasTag(std::string_view tiff, uint16_t tag) {
  if (tiff.size() < 8) return false;
  const bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return false;
  const auto byte = [&tiff](size_t at) { return static_cast<uint32_t>(uint8_t(tiff[at])); };
  const auto u16 = [&](size_t at) {
    return little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1);
  };
  const auto u32 = [&](size_t at) {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const size_t ifd = u32(4);
  if (ifd + 2 > tiff.size()) return false;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > tiff.size()) break;
    if (u16(entry) == tag) return true;
  }
  return false;
}

// Sets an existing EXIF entry to `value`; true when it changed.
bool SetExisting(Exiv2::ExifData& exif, const char* key, uint32_t value) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return false;
  if (it->count() == 1 && it->toLong() == static_cast<long>(value)) return false;
  if (it->typeId() == Exiv2::unsignedShort && value <= UINT16_MAX) {
    *it = static_cast<uint16_t>(value);
  } else {
    *it = value;
  }
  return true;
}

bool SetExisting(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end() || it->toString() == value) return false;
  *it = value;
  return true;
}

// Whether an XMP key names a location: a property, or a field of a structure, whose name starts
// with "GPS", in whichever namespace (exif:GPSLatitude, Iptc4xmpExt:GPSLatitude).
bool IsLocationKey(const std::string& key) {
  for (size_t at = key.find("GPS"); at != std::string::npos; at = key.find("GPS", at + 1)) {
    if (at > 0 && (key[at - 1] == '.' || key[at - 1] == ':' || key[at - 1] == '/')) return true;
  }
  return false;
}

// Whether the TIFF structure `tiff`, read back, holds no location when it was to be left out, and
// an orientation of 1, if any, when the picture was turned upright.
bool SaysWhatWasAsked(std::string_view tiff, const MetadataEdits& edits) {
  Exiv2::ExifData exif;
  if (Exiv2::ExifParser::decode(exif, BytesOf(tiff), static_cast<uint32_t>(tiff.size())) ==
      Exiv2::invalidByteOrder) {
    return false;
  }
  for (const Exiv2::Exifdatum& datum : exif) {
    if (edits.strip_location && (datum.groupName() == "GPSInfo" || datum.tag() == kGpsIfdPointer)) {
      return false;
    }
    if (edits.upright && datum.tag() == 0x0112 && datum.groupName() == "Image" &&
        datum.toLong() != 1) {
      return false;
    }
  }
  return !edits.strip_location || !Ifd0HasTag(tiff, kGpsIfdPointer);
}

}  // namespace


MetadataBlock KindOfBlock(int code, std::string_view data) {
  switch (code) {
    case 0xE1:
      // The second zero is sometimes written otherwise, and lenient readers still find EXIF.
      if (StartsWith(data, kExifHeader.substr(0, 5))) return MetadataBlock::kExif;
      if (StartsWith(data, kXmpHeader)) return MetadataBlock::kXmp;
      if (StartsWith(data, kExtendedXmpHeader)) return MetadataBlock::kExtendedXmp;
      return MetadataBlock::kOther;
    case 0xE2:
      if (StartsWith(data, kIccHeader)) return MetadataBlock::kIccProfile;
      if (StartsWith(data, kMultiPictureHeader)) return MetadataBlock::kMultiPicture;
      return MetadataBlock::kOther;
    case 0xED:
      return StartsWith(data, kPhotoshopHeader) ? MetadataBlock::kIptc : MetadataBlock::kOther;
    case 0xFE:
      return MetadataBlock::kComment;
    default:
      return MetadataBlock::kOther;
  }
}

EditedBlock EditExifBlock(std::string_view data, const MetadataEdits& edits) {
  if (!edits.Any()) return {};
  if (data.size() < kExifHeader.size()) return Dropped();
  const std::string_view tiff = data.substr(kExifHeader.size());
  try {
    SetUpExiv2();
    Exiv2::ExifData exif;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(exif, BytesOf(tiff), static_cast<uint32_t>(tiff.size()));
    if (order == Exiv2::invalidByteOrder) return Dropped();
    bool changed = false;
    if (edits.strip_location) {
      changed = Ifd0HasTag(tiff, kGpsIfdPointer);
      for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "GPSInfo" || it->tag() == kGpsIfdPointer) {
          it = exif.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
    }
    if (edits.upright) {
      changed |= SetExisting(exif, "Exif.Image.Orientation", 1);
      for (const Exiv2::Exifdatum& datum : exif) {
        if (datum.groupName() == "Thumbnail") {
          Exiv2::ExifThumb(exif).erase();
          changed = true;
          break;
        }
      }
    }
    if (edits.pixel_size) {
      changed |= SetExisting(exif, "Exif.Photo.PixelXDimension",
                             static_cast<uint32_t>(edits.pixel_size->first));
      changed |= SetExisting(exif, "Exif.Photo.PixelYDimension",
                             static_cast<uint32_t>(edits.pixel_size->second));
    }
    if (!changed) return {};
    // Exiv2 updates the structure in place when it can, and writes it anew when it cannot (an
    // entry removed), into the blob.
    std::string in_place(tiff);
    Exiv2::Blob blob;
    const Exiv2::WriteMethod method =
        Exiv2::ExifParser::encode(blob, reinterpret_cast<const Exiv2::byte*>(in_place.data()),
                                  static_cast<uint32_t>(in_place.size()), order, exif);
    std::string out(kExifHeader);
    if (method == Exiv2::wmIntrusive) {
      out.append(reinterpret_cast<const char*>(blob.data()), blob.size());
    } else {
      out += in_place;
    }
    // Exiv2's update in place can miss on a structure it read leniently (entries overlapping
    // other entries), leaving the old value where a reader finds it: the block goes on only when,
    // read back, it says what was asked.
    if (!SaysWhatWasAsked(std::string_view(out).substr(kExifHeader.size()), edits)) {
      return Dropped();
    }
    return Changed(std::move(out));
  } catch (...) {
    // Whatever Exiv2 throws (its own errors, a bad allocation for a hostile count) means the
    // block could not be edited.
    return Dropped();
  }
}

EditedBlock EditXmpBlock(std::string_view data, const MetadataEdits& edits) {
  const std::string_view packet = data.substr(kXmpHeader.size());
  // A property's name is written out in any form of XMP, so a packet without it has nothing to
  // change and need not be decoded at all.
  const bool may_change =
      (edits.strip_location && Contains(packet, "GPS")) ||
      (edits.upright && Contains(packet, "Orientation")) ||
      (edits.pixel_size &&
       (Contains(packet, "PixelXDimension") || Contains(packet, "PixelYDimension") ||
        Contains(packet, "ImageWidth") || Contains(packet, "ImageLength")));
  if (!may_change) return {};
  // A packet the reader would not decode is no safer to decode here; under the location rule it
  // cannot be checked, so it goes.
  if (!MayDecodeXmp(packet)) return Dropped();
  try {
    SetUpExiv2();
    const std::lock_guard lock(XmpMutex());
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, std::string(packet)) != 0) return Dropped();
    bool changed = false;
    if (edits.strip_location) {
      for (auto it = xmp.begin(); it != xmp.end();) {
        if (IsLocationKey(it->key())) {
          it = xmp.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
    }
    if (edits.upright) changed |= SetExisting(xmp, "Xmp.tiff.Orientation", "1");
    if (edits.pixel_size) {
      const std::string width = std::to_string(edits.pixel_size->first);
      const std::string height = std::to_string(edits.pixel_size->second);
      changed |= SetExisting(xmp, "Xmp.exif.PixelXDimension", width);
      changed |= SetExisting(xmp, "Xmp.exif.PixelYDimension", height);
      changed |= SetExisting(xmp, "Xmp.tiff.ImageWidth", width);
      changed |= SetExisting(xmp, "Xmp.tiff.ImageLength", height);
    }
    if (!changed) return {};
    std::string encoded;
    if (Exiv2::XmpParser::encode(encoded, xmp, Exiv2::XmpParser::useCompactFormat) != 0) {
      return Dropped();
    }
    return Changed(std::string(kXmpHeader) + encoded);
  } catch (...) {
    return Dropped();
  }
}

}  // namespace vellumix
