// SPDX-License-Identifier: GPL-2.0-or-later
// Changes to one metadata block of a JPEG, as a copy of the photo needs them: the location left
// out, and, for a copy whose pixels were turned upright and resized, an Orientation of 1 and the
// new pixel size. A block is one APPn marker's data (without the marker and length bytes), as
// platform/photo_metadata.h takes them; EXIF and XMP are decoded and encoded again by Exiv2,
// everything else is only classified. The blocks are foreign data: nothing here throws for what a
// block holds, and a block that cannot be edited as asked is left out rather than passed on with
// what it should not say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumix {

// The kinds of blocks a copy treats differently.
enum class MetadataBlock {
  kExif,          // APP1 "Exif\0\0" (or "Exif\0" and any byte) + a TIFF structure
  kXmp,           // APP1 "http://ns.adobe.com/xap/1.0/\0" + an XMP packet
  kExtendedXmp,   // APP1 "http://ns.adobe.com/xmp/extension/\0": a part of a larger XMP packet
  kIccProfile,    // APP2 "ICC_PROFILE\0": one chunk of a colour profile
  kMultiPicture,  // APP2 "MPF\0": the index of further pictures stored after the first one's end
  kIptc,          // APP13 "Photoshop 3.0\0": Photoshop resources, IPTC among them
  kComment,       // COM
  kOther,         // anything else
};

// The kind of the block `data` of the marker `code` (0xE0 + n for APPn, 0xFE for COM).
MetadataBlock KindOfBlock(int code, std::string_view data);

// What to change in the blocks.
struct MetadataEdits {
  // The location left out: EXIF's GPS IFD and the pointer to it, and every XMP property whose name
  // starts with "GPS" (exif:GPSLatitude, and the GPS fields of IPTC's location structures).
  bool strip_location = false;
  // The copy's pixels are upright: EXIF Orientation and XMP tiff:Orientation, where present,
  // become 1, and the EXIF thumbnail, a small picture of the pixels as stored, is left out, since
  // it would now be shown turned.
  bool upright = false;
  // The copy's pixel size, when it differs from the source's: EXIF PixelXDimension and
  // PixelYDimension, and XMP exif:PixelXDimension, exif:PixelYDimension, tiff:ImageWidth and
  // tiff:ImageLength, where present, are given it.
  std::optional<std::pair<int, int>> pixel_size;

  bool Any() const { return strip_location || upright || pixel_size.has_value(); }
};

// What became of one block.
struct EditedBlock {
  enum class Outcome {
    kUnchanged,  // the block holds nothing to change; it goes on byte for byte
    kChanged,    // `data` is the block made anew
    kDropped,    // the block is left out: it could not be decoded, or no longer fits a marker
  };
  Outcome outcome = Outcome::kUnchanged;
  std::string data;  // only for kChanged: the whole block, its identifying header included
};

// `data`, a kExif block, with the edits made. Encoded again, in the block's own byte order, only
// when something changes. A block Exiv2 cannot decode is dropped whenever an edit is asked for:
// a location or an orientation that cannot be removed is not passed on.
EditedBlock EditExifBlock(std::string_view data, const MetadataEdits& edits);

// `data`, a kXmp block, with the edits made. A packet that names none of the properties to change
// is kept without being decoded; one that does is decoded and, when a property changes, encoded
// again in Exiv2's compact form. A packet that must be decoded but cannot be is dropped.
EditedBlock EditXmpBlock(std::string_view data, const MetadataEdits& edits);

// The largest data an APPn marker holds: 65535 less the two length bytes.
inline constexpr size_t kMaxMarkerData = 65533;

}  // namespace vellumix
