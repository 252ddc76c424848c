// SPDX-License-Identifier: GPL-2.0-or-later
// The input is a photo's metadata markers, read by ReadPhotoMetadata as a run reads them.
//
// An input starting with a JPEG's SOI (FF D8) is a JPEG file: its header is read with its
// markers saved (JpegImage::FromBytes), and those are read. Any other input is a series of
// blocks, each a kind byte, a big-endian 2-byte length and that many bytes (fewer at the end).
// The kind's low 3 bits say which marker the bytes become, with the header that marks its block
// put in front, so that the fuzzer need not find those first:
//   0 APP1 "Exif\0\0" + bytes          4 COM, the bytes
//   1 APP1 XMP header + bytes          5 APP1, the bytes
//   2 APP1 extended XMP header + bytes 6 APP13, the bytes
//   3 APP13 "Photoshop 3.0\0" + bytes  7 the marker (kind >> 3) + 0xE0, the bytes
// A block is cut to 65533 bytes with its header, the most a marker holds.
//
// Checked: reading never fails, its facts are within their ranges, its texts are trimmed UTF-8,
// and reading again gives the same. Each EXIF and XMP block is also edited as a copy without its
// location and turned upright is written: what comes out fits a marker, and read back it holds
// no location and no turn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/jpeg_image.h"
#include "platform/metadata_edit.h"
#include "platform/photo_metadata.h"

namespace vellumix::fuzz {
namespace {

using namespace std::string_view_literals;

constexpr size_t kMaxMarker = 65533;

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07u;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = code << 6 | (t & 0x3Fu);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool IsTrimmed(std::string_view text) {
  if (text.empty()) return true;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !blank(text.front()) && !blank(text.back()) && text.find('\0') == std::string::npos;
}

void CheckText(const std::string& text) {
  FUZZ_CHECK(IsUtf8(text));
  FUZZ_CHECK(IsTrimmed(text));
}

void CheckPositive(const std::optional<double>& value) {
  FUZZ_CHECK(!value || (std::isfinite(*value) && *value > 0));
}

void Check(const PhotoMetadata& m) {
  FUZZ_CHECK(m.orientation >= 0 && m.orientation <= 8);
  if (m.taken) {
    const CaptureTime& t = *m.taken;
    FUZZ_CHECK(t.year >= 1 && t.year <= 9999);
    FUZZ_CHECK(t.month >= 1 && t.month <= 12);
    FUZZ_CHECK(t.day >= 1 && t.day <= 31);
    FUZZ_CHECK(t.hour >= 0 && t.hour <= 23);
    FUZZ_CHECK(t.minute >= 0 && t.minute <= 59);
    FUZZ_CHECK(t.second >= 0 && t.second <= 60);
    FUZZ_CHECK(!t.utc_offset_minutes || std::abs(*t.utc_offset_minutes) <= 18 * 60);
  }
  CheckText(m.camera);
  CheckText(m.lens);
  CheckText(m.title);
  CheckText(m.caption);
  CheckPositive(m.f_number);
  CheckPositive(m.exposure_seconds);
  CheckPositive(m.focal_length);
  CheckPositive(m.focal_length_35mm);
  FUZZ_CHECK(!m.iso || *m.iso >= 1);
  FUZZ_CHECK(m.latitude.has_value() == m.longitude.has_value());
  if (m.latitude) {
    FUZZ_CHECK(std::isfinite(*m.latitude) && std::abs(*m.latitude) <= 90);
    FUZZ_CHECK(std::isfinite(*m.longitude) && std::abs(*m.longitude) <= 180);
  }
}

bool Same(const PhotoMetadata& a, const PhotoMetadata& b) {
  return a.orientation == b.orientation && a.taken == b.taken && a.camera == b.camera &&
         a.lens == b.lens && a.f_number == b.f_number && a.exposure_seconds == b.exposure_seconds &&
         a.iso == b.iso && a.focal_length == b.focal_length &&
         a.focal_length_35mm == b.focal_length_35mm && a.title == b.title &&
         a.caption == b.caption && a.latitude == b.latitude && a.longitude == b.longitude;
}

MetadataMarkers Blocks(std::string_view data) {
  MetadataMarkers markers;
  while (data.size() >= 3) {
    const auto kind = static_cast<unsigned char>(data[0]);
    const size_t length = static_cast<size_t>(static_cast<unsigned char>(data[1])) << 8 |
                          static_cast<unsigned char>(data[2]);
    data.remove_prefix(3);
    const std::string_view bytes = data.substr(0, length);
    data.remove_prefix(bytes.size());
    JpegMarker marker;
    switch (kind & 7) {
      case 0:
        marker = {0xE1, std::string("Exif\0\0"sv)};
        break;
      case 1:
        marker = {0xE1, std::string("http://ns.adobe.com/xap/1.0/\0"sv)};
        break;
      case 2:
        marker = {0xE1, std::string("http://ns.adobe.com/xmp/extension/\0"sv)};
        break;
      case 3:
        marker = {0xED, std::string("Photoshop 3.0\0"sv)};
        break;
      case 4:
        marker = {0xFE, std::string()};
        break;
      case 5:
        marker = {0xE1, std::string()};
        break;
      case 6:
        marker = {0xED, std::string()};
        break;
      default:
        marker = {0xE0 + (kind >> 3), std::string()};
        break;
    }
    marker.data.append(bytes.substr(0, kMaxMarker - marker.data.size()));
    markers.push_back(std::move(marker));
  }
  return markers;
}

// What a copy without location, turned upright, keeps of each block: never a location or a turn.
void CheckEdits(const MetadataMarkers& markers) {
  MetadataEdits edits;
  edits.strip_location = true;
  edits.upright = true;
  edits.pixel_size = std::pair(640, 480);
  for (const JpegMarker& marker : markers) {
    const MetadataBlock kind = KindOfBlock(marker.code, marker.data);
    EditedBlock edited;
    if (kind == MetadataBlock::kExif) {
      edited = EditExifBlock(marker.data, edits);
    } else if (kind == MetadataBlock::kXmp) {
      edited = EditXmpBlock(marker.data, edits);
    } else {
      continue;
    }
    if (edited.outcome == EditedBlock::Outcome::kDropped) continue;
    const std::string& kept =
        edited.outcome == EditedBlock::Outcome::kChanged ? edited.data : marker.data;
    FUZZ_CHECK(kept.size() <= kMaxMarkerData);
    const PhotoMetadata left = ReadPhotoMetadata({{marker.code, kept}});
    FUZZ_CHECK(!left.latitude && !left.longitude);
    FUZZ_CHECK(left.orientation <= 1);
  }
}

void Run(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  MetadataMarkers markers;
  if (input.starts_with("\xFF\xD8"sv)) {
    try {
      JpegImage::FromBytes(std::string(input), &markers);
    } catch (const Failure&) {
      return;
    }
    int64_t saved = 0;
    for (const JpegMarker& marker : markers) {
      FUZZ_CHECK(marker.code == 0xE1 || marker.code == 0xED || marker.code == 0xFE);
      FUZZ_CHECK(marker.data.size() <= kMaxMarker);
      saved += static_cast<int64_t>(marker.data.size()) + kSavedMarkerOverhead;
    }
    FUZZ_CHECK(saved <= kMaxSavedMarkerBytes);
  } else {
    markers = Blocks(input);
  }
  const PhotoMetadata first = ReadPhotoMetadata(markers);
  Check(first);
  FUZZ_CHECK(Same(first, ReadPhotoMetadata(markers)));
  CheckEdits(markers);
}

}  // namespace
}  // namespace vellumix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vellumix::fuzz::Run(data, size);
  return 0;
}
