// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_rewrite.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/jpeg_encoder.h"
#include "platform/jpeg_resample.h"
#include "platform/metadata_edit.h"
#include "platform/rgb_image.h"

namespace vellumix {
namespace {

constexpr size_t kBufferSize = 65536;

[[noreturn]] void ThrowSystem(const std::string& path, int error) {
  throw Failure(path + ": " + std::strerror(error));
}

// One segment before the picture data, as the file holds it.
struct Segment {
  int code = 0;
  // Every byte from the end of the previous segment to the end of this one's data: stray bytes
  // and fill bytes if any, the marker, the length bytes and the data.
  std::string raw;
  size_t data_at = 0;  // where the data starts in `raw`; raw.size() for a marker without data

  std::string_view Data() const { return std::string_view(raw).substr(data_at); }
};

// A JPEG file read front to back: the segments before the first scan one at a time, then the
// rest as it is. Stray bytes and fill bytes are skipped as libjpeg skips them, and kept with the
// segment they precede, so that the file can be written again byte for byte.
class SegmentReader {
 public:
  explicit SegmentReader(const std::string& path) : path_(path), file_(path) {
    if (Get() != 0xFF || Get() != 0xD8) throw Failure(path_ + ": Not a JPEG file");
  }

  // Reads the next segment into `segment`; false at the first scan (or an end marker), whose
  // bytes then belong to the rest.
  bool Next(Segment* segment) {
    std::string& raw = segment->raw;
    raw.clear();
    for (;;) {
      int c = Take(raw);
      if (c != 0xFF) continue;  // a stray byte
      do {
        c = Take(raw);
      } while (c == 0xFF);
      if (c == 0x00) continue;  // no marker: a stray 0xFF
      if (c == 0xDA || c == 0xD9) {
        rest_ = std::move(raw);
        raw.clear();
        return false;
      }
      segment->code = c;
      if (c == 0x01 || (c >= 0xD0 && c <= 0xD8)) {  // markers without data
        segment->data_at = raw.size();
        return true;
      }
      const int high = Take(raw);
      const int length = high << 8 | Take(raw);
      if (length < 2) throw Failure(path_ + ": Bogus marker length");
      segment->data_at = raw.size();
      Append(raw, static_cast<size_t>(length - 2));
      return true;
    }
  }

  // Writes the picture, from the marker that ended Next() on to the end marker that closes the
  // last scan, to `out`, and nothing after it: the compressed data byte for byte, with the
  // segments between the scans of a progressive picture. A file that ends without an end marker
  // is written to its end.
  void CopyPicture(PendingFile& out) {
    std::string chunk = std::move(rest_);
    rest_.clear();
    int code = chunk.empty() ? 0xD9 : static_cast<uint8_t>(chunk.back());
    while (code != 0xD9) {
      if (code != 0x01 && !(code >= 0xD0 && code <= 0xD8)) {  // a segment with a length
        int high = TryTake(chunk);
        int low = high < 0 ? -1 : TryTake(chunk);
        if (low < 0) break;
        const size_t length = static_cast<size_t>(high << 8 | low);
        if (length < 2 || !TryAppend(chunk, length - 2)) break;
      }
      code = NextMarker(chunk, out);
    }
    out.Write(chunk.data(), chunk.size());
  }

 private:
  // Reads more into the buffer; false at the end of the file.
  bool Fill() {
    for (;;) {
      const ssize_t got = ::read(file_.fd(), buffer_, sizeof buffer_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowSystem(path_, errno);
      position_ = 0;
      end_ = static_cast<size_t>(got);
      return got > 0;
    }
  }

  // The next byte; throws when the file ends.
  int Get() {
    if (position_ == end_ && !Fill()) {
      throw Failure(path_ + ": JPEG file ends before its picture data");
    }
    return static_cast<uint8_t>(buffer_[position_++]);
  }

  // The next `size` bytes, appended to `raw`; throws when the file ends first.
  void Append(std::string& raw, size_t size) {
    if (!TryAppend(raw, size)) throw Failure(path_ + ": JPEG file ends before its picture data");
  }

  // Reads up to and including the next marker code after entropy-coded data (a 0xFF not followed
  // by a stuffed zero, a restart marker's code or a fill byte), appending every byte to `chunk`,
  // which goes to `out` whenever it grows large. Returns the code, or 0xD9 at the end of the file.
  int NextMarker(std::string& chunk, PendingFile& out) {
    for (;;) {
      if (chunk.size() >= kBufferSize) {
        out.Write(chunk.data(), chunk.size());
        chunk.clear();
      }
      if (position_ == end_ && !Fill()) return 0xD9;
      const char* start = buffer_ + position_;
      const auto* mark = static_cast<const char*>(std::memchr(start, 0xFF, end_ - position_));
      if (mark == nullptr) {
        chunk.append(start, end_ - position_);
        position_ = end_;
        continue;
      }
      chunk.append(start, static_cast<size_t>(mark - start) + 1);
      position_ += static_cast<size_t>(mark - start) + 1;
      int c = 0;
      do {
        c = TryTake(chunk);
      } while (c == 0xFF);
      if (c < 0) return 0xD9;
      if (c != 0x00 && !(c >= 0xD0 && c <= 0xD7)) return c;
    }
  }

  // The next byte appended to `raw`, or -1 at the end of the file.
  int TryTake(std::string& raw) {
    if (position_ == end_ && !Fill()) return -1;
    raw.push_back(buffer_[position_]);
    return static_cast<uint8_t>(buffer_[position_++]);
  }

  // Appends the next `size` bytes to `raw`, as many as there are; false when the file ends first.
  bool TryAppend(std::string& raw, size_t size) {
    while (size > 0) {
      if (position_ == end_ && !Fill()) return false;
      const size_t step = std::min(size, end_ - position_);
      raw.append(buffer_ + position_, step);
      position_ += step;
      size -= step;
    }
    return true;
  }

  // The next byte, appended to `raw`.
  int Take(std::string& raw) {
    const int c = Get();
    raw.push_back(static_cast<char>(c));
    return c;
  }

  const std::string path_;
  InputFile file_;
  char buffer_[kBufferSize];
  size_t position_ = 0;
  size_t end_ = 0;
  std::string rest_;
};

// The data of an edited block as it goes on, or nullopt when it is left out.
std::optional<std::string_view> Kept(const EditedBlock& edited, std::string_view original) {
  switch (edited.outcome) {
    case EditedBlock::Outcome::kUnchanged:
      return original;
    case EditedBlock::Outcome::kChanged:
      return std::string_view(edited.data);
    case EditedBlock::Outcome::kDropped:
      return std::nullopt;
  }
  return std::nullopt;
}

void WriteSegment(PendingFile& out, int code, std::string_view data) {
  const size_t length = data.size() + 2;
  const char head[4] = {'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                        static_cast<char>(length & 0xFF)};
  out.Write(head, sizeof head);
  out.Write(data.data(), data.size());
}

// The edited form of an EXIF or XMP block; any other block is kept.
EditedBlock Edit(MetadataBlock kind, std::string_view data, const MetadataEdits& edits) {
  switch (kind) {
    case MetadataBlock::kExif:
      return EditExifBlock(data, edits);
    case MetadataBlock::kXmp:
      return EditXmpBlock(data, edits);
    default:
      return {};
  }
}

// Whether the colour profile whose first chunk is among `chunks` describes RGB: its colour space
// field, 16 bytes into the profile, which starts after the chunk's name and its two numbers.
bool IsRgbProfile(const std::vector<std::string>& chunks) {
  constexpr size_t kProfileAt = 14;
  for (const std::string& chunk : chunks) {
    if (chunk.size() >= kProfileAt + 20 && chunk[12] == 1) {
      return chunk.compare(kProfileAt + 16, 4, "RGB ") == 0;
    }
  }
  return false;
}

struct CarriedMarker {
  int code = 0;
  std::string data;
};

// The source's metadata as the resized copy carries it, in the source's order.
std::vector<CarriedMarker> CarriedMetadata(const std::string& path, const MetadataEdits& edits) {
  SegmentReader reader(path);
  std::vector<CarriedMarker> carried;
  std::vector<std::string> profile;  // the colour profile's chunks, added at the first one's place
  size_t profile_at = 0;
  size_t total = 0;
  Segment segment;
  while (reader.Next(&segment)) {
    const std::string_view data = segment.Data();
    if (total + data.size() > kMaxCarriedMetadata) continue;
    const MetadataBlock kind = KindOfBlock(segment.code, data);
    switch (kind) {
      case MetadataBlock::kExif:
      case MetadataBlock::kXmp: {
        const EditedBlock edited = Edit(kind, data, edits);
        if (const auto kept = Kept(edited, data)) {
          carried.push_back({segment.code, std::string(*kept)});
          total += kept->size();
        }
        break;
      }
      case MetadataBlock::kExtendedXmp:
        if (edits.strip_location) break;
        [[fallthrough]];
      case MetadataBlock::kIptc:
      case MetadataBlock::kComment:
        carried.push_back({segment.code, std::string(data)});
        total += data.size();
        break;
      case MetadataBlock::kIccProfile:
        if (profile.empty()) profile_at = carried.size();
        profile.emplace_back(data);
        total += data.size();
        break;
      case MetadataBlock::kMultiPicture:
      case MetadataBlock::kOther:
        break;
    }
  }
  if (IsRgbProfile(profile)) {
    std::vector<CarriedMarker> chunks;
    chunks.reserve(profile.size());
    for (std::string& chunk : profile) chunks.push_back({0xE2, std::move(chunk)});
    carried.insert(carried.begin() + static_cast<std::ptrdiff_t>(profile_at),
                   std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end()));
  }
  return carried;
}

}  // namespace

FileId CopyWithoutLocation(const std::string& source, const std::string& destination) {
  SegmentReader reader(source);
  PendingFile out(destination);
  out.Write("\xFF\xD8", 2);
  MetadataEdits edits;
  edits.strip_location = true;
  Segment segment;
  while (reader.Next(&segment)) {
    const std::string_view data = segment.Data();
    const MetadataBlock kind = KindOfBlock(segment.code, data);
    if (kind == MetadataBlock::kExtendedXmp || kind == MetadataBlock::kMultiPicture) continue;
    const EditedBlock edited = Edit(kind, data, edits);
    switch (edited.outcome) {
      case EditedBlock::Outcome::kUnchanged:
        out.Write(segment.raw.data(), segment.raw.size());
        break;
      case EditedBlock::Outcome::kChanged:
        WriteSegment(out, segment.code, edited.data);
        break;
      case EditedBlock::Outcome::kDropped:
        break;
    }
  }
  reader.CopyPicture(out);
  out.Commit();
  return out.id();
}

FileId WriteResizedCopy(const JpegImage& image, const ResizedCopy& copy,
                        const std::string& destination) {
  PendingFile out = PrepareResizedCopy(image, copy, destination);
  out.Commit();
  return out.id();
}

PendingFile PrepareResizedCopy(const JpegImage& image, const ResizedCopy& copy,
                               const std::string& destination) {
  assert(!image.Path().empty() && copy.width >= 1 && copy.height >= 1);
  const int orientation = copy.orientation >= 1 && copy.orientation <= 8 ? copy.orientation : 1;
  MetadataEdits edits;
  edits.strip_location = copy.strip_location;
  edits.upright = true;
  edits.pixel_size = std::pair(copy.width, copy.height);
  const std::vector<CarriedMarker> metadata = CarriedMetadata(image.Path(), edits);

  PendingFile out(destination);
  JpegRowWriter writer(
      copy.width, copy.height, copy.quality,
      [&out](const char* data, size_t size) { out.Write(data, size); }, destination);
  for (const CarriedMarker& marker : metadata) writer.WriteMarker(marker.code, marker.data);

  const bool swap = SwapsSides(orientation);
  const int stored_width = swap ? copy.height : copy.width;
  const int stored_height = swap ? copy.width : copy.height;
  SmoothRows rows(image, stored_width, stored_height);
  if (orientation == 1) {
    for (int y = 0; y < copy.height; ++y) writer.WriteRow(rows.NextRow());
  } else {
    // A turned picture's first row needs pixels from every stored row: the stored picture is
    // held, at the copy's size, and read out turned.
    RgbImage stored(stored_width, stored_height);
    const size_t stride = static_cast<size_t>(stored_width) * 3;
    for (int y = 0; y < stored_height; ++y) std::memcpy(stored.Row(y), rows.NextRow(), stride);
    std::vector<uint8_t> row(static_cast<size_t>(copy.width) * 3);
    for (int y = 0; y < copy.height; ++y) {
      OrientedRow(stored, orientation, y, row.data());
      writer.WriteRow(row.data());
    }
  }
  writer.Finish();
  out.Close();
  return out;
}

}  // namespace vellumix
