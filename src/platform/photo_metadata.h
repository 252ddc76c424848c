// SPDX-License-Identifier: GPL-2.0-or-later
// What cameras, phones and photo managers write into a JPEG besides the picture: the EXIF, XMP
// and IPTC blocks and the comments, taken from the markers as the header is read
// (JpegImage::Load) and decoded from memory by Exiv2. Everything here is foreign data: a block
// that does not decode gives nothing, never a failure, and decoding stays bounded in time and
// memory for any block (each marker holds at most 64 KiB).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix {

// One marker of a JPEG's header as libjpeg saved it: its code (0xE1 for APP1, 0xED for APP13,
// 0xFE for a comment) and its data, without the marker and length bytes.
struct JpegMarker {
  int code = 0;
  std::string data;
};
using MetadataMarkers = std::vector<JpegMarker>;

// A date and time as the camera wrote it, in the camera's local time.
struct CaptureTime {
  int year = 0;  // 1 .. 9999
  int month = 0;  // 1 .. 12
  int day = 0;    // 1 .. 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  // From OffsetTimeOriginal (OffsetTimeDigitized with DateTimeDigitized), or the zone of an XMP
  // date, when written.
  std::optional<int> utc_offset_minutes;

  bool operator==(const CaptureTime&) const = default;
};

// What a photo's metadata says, each fact empty when no block says it. Texts are UTF-8,
// whatever encoding their block used. The camera, lens and exposure facts come from EXIF, and
// from XMP's copies of them (tiff:Make, exif:FNumber, ...) when EXIF has none; of each kind of
// block the first counts, and of the comments the first with text.
struct PhotoMetadata {
  // The EXIF Orientation of IFD0, else XMP tiff:Orientation; 1 .. 8, or 0 when neither has a
  // valid value. 1 is the picture as stored.
  int orientation = 0;
  // DateTimeOriginal (with OffsetTimeOriginal), else DateTimeDigitized, else XMP
  // photoshop:DateCreated (which needs at least its day). A date that is no date (blank, zero,
  // February 30th) counts as none.
  std::optional<CaptureTime> taken;
  std::string camera;  // the model, with the make in front unless the model already names it
  std::string lens;    // EXIF LensModel, else XMP aux:Lens, else exifEX:LensModel
  std::optional<double> f_number;          // 5.6
  std::optional<double> exposure_seconds;  // 0.004
  // ISOSpeedRatings (PhotographicSensitivity), or ISOSpeed / RecommendedExposureIndex when it
  // says 65535, "this or more".
  std::optional<int64_t> iso;
  std::optional<double> focal_length;       // millimetres
  std::optional<double> focal_length_35mm;  // millimetres, on a 35 mm frame
  // Title: XMP dc:title, IPTC Object Name, IPTC Headline, EXIF XPTitle. Caption: XMP
  // dc:description, IPTC Caption-Abstract, EXIF ImageDescription, XPComment, UserComment, the
  // JPEG comment. The first that has text; cameras' boilerplate ("OLYMPUS DIGITAL CAMERA") and
  // blank padding count as none. Trimmed of surrounding white space.
  std::string title;
  std::string caption;
  // Decimal degrees, south and west negative: the EXIF GPS block, else XMP exif:GPSLatitude.
  // Both or neither; none for a receiver's void measurement (GPSStatus V) or for (0, 0), which
  // is what cameras without a fix write.
  std::optional<double> latitude;
  std::optional<double> longitude;
};

// `metadata` as text that MetadataFromText reads back exactly, for a build record to keep, so that
// a later run need not decode an unchanged photo's blocks again.
std::string MetadataText(const PhotoMetadata& metadata);
// What MetadataText wrote; nullopt for any other text.
std::optional<PhotoMetadata> MetadataFromText(std::string_view text);

// Decodes the metadata blocks among `markers`. Never throws for anything a file holds: a block
// Exiv2 rejects or throws on gives nothing, and the others still count. Markers longer than a
// JPEG marker can be (65533 bytes) are passed over, as are XMP packets with a DOCTYPE or nested
// more than 100 elements deep and extended XMP above 4 MiB, so that time and memory stay
// bounded. Safe to call from several threads at once (XMP decoding takes a process-wide lock, as
// the XMP toolkit's state is shared); the first call sets Exiv2 up and mutes its log.
PhotoMetadata ReadPhotoMetadata(const MetadataMarkers& markers);

// Whether an XMP packet (without its APP1 header) passes the checks ReadPhotoMetadata makes
// before Exiv2 may decode it: no NUL but at its end, no DOCTYPE, no deep nesting, and no more
// namespaces than the process-wide bound allows, which a packet that passes then counts against.
// Other code that has Exiv2 decode XMP from photos asks this first, so that the bound holds for
// the whole process. Safe to call from several threads at once.
bool MayDecodeXmp(std::string_view packet);

// Sets Exiv2 up for the whole process, once, whoever calls first: its own warnings about damaged
// blocks muted (they would reach standard error, which is part of the program's output), and
// its XMP toolkit, which is not thread-safe by itself, given a lock. Every user of Exiv2 calls it
// before anything else of Exiv2.
void SetUpExiv2();

// The lock every decoding and encoding of XMP holds, since Exiv2's XMP state is process-wide.
// Not held by MayDecodeXmp's callers: it takes it itself.
std::mutex& XmpMutex();

}  // namespace vellumix
