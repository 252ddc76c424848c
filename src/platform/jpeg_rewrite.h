// SPDX-License-Identifier: GPL-2.0-or-later
// Copies of a JPEG photo that are not byte for byte: one without its location, whose picture data
// stays byte for byte the source's, and one re-encoded upright at a smaller size for the web. Both
// are written through PendingFile, so a failed write leaves the earlier file untouched and no
// partial file, and neither holds the photo in memory: the location-free copy holds one header
// segment at a time and streams the rest, the smaller copy decodes row by row.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/jpeg_image.h"

namespace vellumix {

// Writes to `destination`, replacing an existing file, the JPEG file `source` without the places
// it names: the EXIF GPS IFD and the pointer to it, and every XMP property named "GPS…"
// (exif:GPS… and IPTC's location fields). A block Exiv2 cannot decode, or that no longer fits its
// marker once made anew, is left out: a location that could not be removed is never passed on.
// Left out whole, since they cannot be checked here:
// - extended XMP, the tail of a packet too large for one marker, split over several: it cannot be
//   read part by part, and made anew it would need a new digest;
// - whatever follows the picture's end marker, where cameras and phones store further pictures
//   (a multi-picture file's previews, a gain map) and motion photos' videos, each with metadata
//   of its own; the multi-picture index (APP2 "MPF") that points there goes with it.
// Everything else (the other markers, stray bytes between them, and the picture from its first
// scan to its end marker, compressed data and the segments between scans) is copied byte for
// byte, so a photo without a location and without those parts comes out identical to its source.
// Only the markers before the first scan are looked at: that is where readers look for metadata.
// The source is read once, front to back, one header segment and one buffer at a time. Returns
// the identity of the copy. Throws Failure naming `source` when it cannot be read, does not start
// as a JPEG file or ends before its picture data, and naming `destination` when the copy cannot
// be written.
FileId CopyWithoutLocation(const std::string& source, const std::string& destination);

// What WriteResizedCopy makes.
struct ResizedCopy {
  int width = 0;  // the copy's size, upright
  int height = 0;
  int orientation = 1;  // the source's EXIF orientation, 1 to 8; any other value counts as 1
  int quality = 90;     // the JPEG quality, clamped to 1 .. 100 as the encoder does
  bool strip_location = false;
};

// Writes to `destination`, replacing an existing file, the picture of `image` turned upright as
// `copy.orientation` says and resampled to copy.width x copy.height as SmoothRows resamples
// (libjpeg's scaled decode, then area averaging), encoded at `copy.quality`. The source's EXIF,
// XMP, IPTC, comments and colour profile come along: EXIF and XMP with their orientation 1, their
// pixel size the copy's, and the EXIF thumbnail left out (it shows the picture as stored); with
// `copy.strip_location` without their location, as CopyWithoutLocation leaves it out. A colour
// profile comes along only for an RGB profile, since the copy is RGB whatever the source was;
// other markers (JFIF, Adobe, multi-picture indexes) are the encoder's own or describe what the
// copy no longer holds. Memory: a row at a time for orientation 1, else the copy's picture; the
// metadata carried over is held until it is written, at most kMaxCarriedMetadata bytes of it,
// beyond which the further blocks are left out. Returns the identity of the copy.
// REQUIRES: `image` was loaded from a file; copy.width >= 1, copy.height >= 1. Throws Failure as
// CopyWithoutLocation does, and on a decoder error.
FileId WriteResizedCopy(const JpegImage& image, const ResizedCopy& copy,
                        const std::string& destination);

// WriteResizedCopy's file written whole, closed and left beside `destination` for Commit() to put
// in place, so that a run can make copies on several threads ahead of the photo in hand.
PendingFile PrepareResizedCopy(const JpegImage& image, const ResizedCopy& copy,
                               const std::string& destination);

// The most metadata WriteResizedCopy carries over: far above any camera's, far below a picture's
// worth of memory.
inline constexpr size_t kMaxCarriedMetadata = size_t{16} << 20;

}  // namespace vellumix
