// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/photo_metadata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/metadata_text.h"

namespace vellumix {
namespace {

using metadata::CameraName;
using metadata::IsSafeXml;
using metadata::JisToUtf8;
using metadata::Latin1ToUtf8;
using metadata::NamespaceDeclarations;
using metadata::ParseExifDateTime;
using metadata::ParseNumber;
using metadata::ParseUtcOffset;
using metadata::ParseXmpCoordinate;
using metadata::ParseXmpDate;
using metadata::SanitizedUtf8;
using metadata::ShownName;
using metadata::ShownText;
using metadata::Trimmed;
using metadata::Utf16ToUtf8;
using metadata::Utf8OrCp932;

using namespace std::string_view_literals;

constexpr std::string_view kExifHeader = "Exif\0\0"sv;
constexpr std::string_view kXmpHeader = "http://ns.adobe.com/xap/1.0/\0"sv;
constexpr std::string_view kExtendedXmpHeader = "http://ns.adobe.com/xmp/extension/\0"sv;
constexpr std::string_view kPhotoshopHeader = "Photoshop 3.0\0"sv;

constexpr int kApp1 = 0xE1;
constexpr int kApp13 = 0xED;
constexpr int kComment = 0xFE;

// ---------------------------------------------------------------------------------------------
// Checks on values

std::optional<double> Positive(std::optional<double> value) {
  if (value && std::isfinite(*value) && *value > 0) return value;
  return std::nullopt;
}

// Whether both coordinates are there and say a place: (0, 0) is what cameras without a fix
// write.
bool IsPlace(const std::optional<double>& latitude, const std::optional<double>& longitude) {
  return latitude && longitude && !(*latitude == 0 && *longitude == 0);
}

// ---------------------------------------------------------------------------------------------
// Exiv2

// The bytes a value holds, as they were in the block. A string's are taken as stored: copying
// out a UserComment in another byte order than it was read in would convert it.
std::string RawBytes(const Exiv2::Value& value, Exiv2::ByteOrder order) {
  if (const auto* text = dynamic_cast<const Exiv2::StringValueBase*>(&value)) return text->value_;
  const long size = value.size();
  if (size <= 0 || size > (1L << 20)) return {};
  std::string out(static_cast<size_t>(size), '\0');
  const long copied = value.copy(reinterpret_cast<Exiv2::byte*>(out.data()), order);
  out.resize(static_cast<size_t>(std::clamp(copied, 0L, size)));
  return out;
}

bool IsTextType(Exiv2::TypeId type) {
  return type == Exiv2::asciiString || type == Exiv2::undefined || type == Exiv2::unsignedByte ||
         type == Exiv2::signedByte || type == Exiv2::comment || type == Exiv2::string;
}

bool IsIntegerType(Exiv2::TypeId type) {
  return type == Exiv2::unsignedByte || type == Exiv2::unsignedShort ||
         type == Exiv2::unsignedLong || type == Exiv2::signedByte || type == Exiv2::signedShort ||
         type == Exiv2::signedLong;
}

// Element `n` of a numeric EXIF value; none for a zero denominator or a non-numeric type.
std::optional<double> ExifNumber(const Exiv2::Value& value, long n = 0) {
  if (n < 0 || value.count() <= n) return std::nullopt;
  const Exiv2::TypeId type = value.typeId();
  if (type == Exiv2::unsignedRational) {
    const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&value);
    if (v == nullptr || v->value_.size() <= static_cast<size_t>(n)) return std::nullopt;
    const Exiv2::URational r = v->value_[static_cast<size_t>(n)];
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / r.second;
  }
  if (type == Exiv2::signedRational) {
    const auto* v = dynamic_cast<const Exiv2::RationalValue*>(&value);
    if (v == nullptr || v->value_.size() <= static_cast<size_t>(n)) return std::nullopt;
    const Exiv2::Rational r = v->value_[static_cast<size_t>(n)];
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / r.second;
  }
  if (IsIntegerType(type)) return static_cast<double>(value.toLong(n));
  if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
    const double v = value.toFloat(n);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

// What one source says, before the sources are weighed against each other.
struct Facts {
  int orientation = 0;
  std::optional<CaptureTime> taken;
  std::string make;
  std::string model;
  std::string lens;
  std::optional<double> f_number;
  std::optional<double> exposure_seconds;
  std::optional<int64_t> iso;
  std::optional<double> focal_length;
  std::optional<double> focal_length_35mm;
  std::string title;
  std::string caption;
  std::optional<double> latitude;
  std::optional<double> longitude;
};

std::optional<int64_t> WholeIso(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 1 || *value > 1e9) return std::nullopt;
  return static_cast<int64_t>(std::llround(*value));
}

int ValidOrientation(std::optional<double> value) {
  if (!value || *value < 1 || *value > 8 || *value != std::floor(*value)) return 0;
  return static_cast<int>(*value);
}

// --- EXIF

class ExifReader {
 public:
  ExifReader(const Exiv2::ExifData& data, Exiv2::ByteOrder order) : data_(data), order_(order) {}

  const Exiv2::Exifdatum* Find(uint16_t tag, const char* group) const {
    const auto it = data_.findKey(Exiv2::ExifKey(tag, group));
    return it == data_.end() ? nullptr : &*it;
  }

  std::optional<double> Number(uint16_t tag, const char* group, long n = 0) const {
    const Exiv2::Exifdatum* datum = Find(tag, group);
    if (datum == nullptr) return std::nullopt;
    return ExifNumber(datum->value(), n);
  }

  // An ASCII text up to its first NUL, in UTF-8 (CP932 when not valid UTF-8).
  std::string Text(uint16_t tag, const char* group) const {
    const Exiv2::Exifdatum* datum = Find(tag, group);
    if (datum == nullptr || !IsTextType(datum->value().typeId())) return {};
    std::string bytes = RawBytes(datum->value(), order_);
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return Utf8OrCp932(bytes);
  }

  // XPTitle, XPComment: UTF-16LE whatever the block's byte order.
  std::string Utf16Text(uint16_t tag, const char* group) const {
    const Exiv2::Exifdatum* datum = Find(tag, group);
    if (datum == nullptr || !IsTextType(datum->value().typeId())) return {};
    return Utf16ToUtf8(RawBytes(datum->value(), order_), true);
  }

  // UserComment, by the character code its first eight bytes name.
  std::string UserComment() const {
    const Exiv2::Exifdatum* datum = Find(0x9286, "Photo");
    if (datum == nullptr || !IsTextType(datum->value().typeId())) return {};
    const std::string bytes = RawBytes(datum->value(), order_);
    if (bytes.size() < 8) return Utf8OrCp932(bytes.substr(0, bytes.find('\0')));
    const std::string_view code = std::string_view(bytes).substr(0, 8);
    std::string_view text = std::string_view(bytes).substr(8);
    if (code == "UNICODE\0"sv) {
      bool little_endian = order_ == Exiv2::littleEndian;
      if (text.starts_with("\xFF\xFE"sv)) {
        little_endian = true;
        text.remove_prefix(2);
      } else if (text.starts_with("\xFE\xFF"sv)) {
        little_endian = false;
        text.remove_prefix(2);
      }
      return Utf16ToUtf8(text, little_endian);
    }
    text = text.substr(0, text.find('\0'));
    if (code == "JIS\0\0\0\0\0"sv) return JisToUtf8(text);
    // "ASCII", undefined (eight NULs) or anything else.
    return Utf8OrCp932(text);
  }

  // Degrees from three rationals (degrees, minutes, seconds); a minute or second of 0/0, which
  // some cameras write, counts as 0.
  std::optional<double> Coordinate(uint16_t tag, uint16_t ref_tag, char positive, char negative,
                                   double limit) const {
    const Exiv2::Exifdatum* datum = Find(tag, "GPSInfo");
    if (datum == nullptr || datum->value().count() < 1) return std::nullopt;
    const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&datum->value());
    if (v == nullptr) return std::nullopt;
    double degrees = 0;
    double scale = 1;
    for (size_t i = 0; i < std::min<size_t>(v->value_.size(), 3); ++i, scale *= 60) {
      const Exiv2::URational r = v->value_[i];
      if (r.second == 0) {
        if (i == 0 || r.first != 0) return std::nullopt;
        continue;
      }
      const double part = static_cast<double>(r.first) / r.second;
      if (i > 0 && part >= 60) return std::nullopt;
      degrees += part / scale;
    }
    if (!std::isfinite(degrees) || degrees > limit) return std::nullopt;
    const std::string ref = Trimmed(Text(ref_tag, "GPSInfo"));
    if (!ref.empty()) {
      const char r = static_cast<char>(std::toupper(static_cast<unsigned char>(ref[0])));
      if (r == negative) return -degrees;
      if (r != positive) return std::nullopt;
    }
    return degrees;
  }

  std::optional<CaptureTime> DateTime(uint16_t tag, uint16_t offset_tag) const {
    auto t = ParseExifDateTime(Trimmed(Text(tag, "Photo")));
    if (t) t->utc_offset_minutes = ParseUtcOffset(Text(offset_tag, "Photo"));
    return t;
  }

 private:
  const Exiv2::ExifData& data_;
  const Exiv2::ByteOrder order_;
};

Facts ExifFacts(std::string_view tiff) {
  Facts facts;
  Exiv2::ExifData data;
  const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
      data, reinterpret_cast<const Exiv2::byte*>(tiff.data()), static_cast<uint32_t>(tiff.size()));
  if (data.empty()) return facts;
  const ExifReader exif(data, order);

  facts.orientation = ValidOrientation(exif.Number(0x0112, "Image"));
  facts.taken = exif.DateTime(0x9003, 0x9011);                    // DateTimeOriginal
  if (!facts.taken) facts.taken = exif.DateTime(0x9004, 0x9012);  // DateTimeDigitized
  facts.make = ShownName(exif.Text(0x010F, "Image"));
  facts.model = ShownName(exif.Text(0x0110, "Image"));
  facts.lens = ShownName(exif.Text(0xA434, "Photo"));
  facts.f_number = Positive(exif.Number(0x829D, "Photo"));
  facts.exposure_seconds = Positive(exif.Number(0x829A, "Photo"));
  // ISOSpeedRatings (PhotographicSensitivity since EXIF 2.3); 65535 means "this or more", when
  // ISOSpeed or RecommendedExposureIndex may say more.
  facts.iso = WholeIso(exif.Number(0x8827, "Photo"));
  if (!facts.iso || *facts.iso == 65535) {
    for (const uint16_t tag : {0x8833, 0x8832}) {
      if (const auto more = WholeIso(exif.Number(tag, "Photo"))) {
        facts.iso = more;
        break;
      }
    }
  }
  facts.focal_length = Positive(exif.Number(0x920A, "Photo"));
  facts.focal_length_35mm = Positive(exif.Number(0xA405, "Photo"));

  facts.title = ShownText(exif.Utf16Text(0x9C9B, "Image"));     // XPTitle
  for (const auto& caption : {exif.Text(0x010E, "Image"),       // ImageDescription
                              exif.Utf16Text(0x9C9C, "Image"),  // XPComment
                              exif.UserComment()}) {
    facts.caption = ShownText(caption);
    if (!facts.caption.empty()) break;
  }

  // A receiver that says its measurement is void ('V') has no place.
  if (Trimmed(exif.Text(0x0009, "GPSInfo")) != "V") {
    const auto latitude = exif.Coordinate(0x0002, 0x0001, 'N', 'S', 90);
    const auto longitude = exif.Coordinate(0x0004, 0x0003, 'E', 'W', 180);
    if (IsPlace(latitude, longitude)) {
      facts.latitude = latitude;
      facts.longitude = longitude;
    }
  }
  return facts;
}

// --- XMP

// The largest extended XMP put together: real ones (Photoshop's history, depth maps) are
// hundreds of kilobytes.
constexpr uint32_t kMaxExtendedXmp = 4 << 20;

// The XMP keys read, and their first datum in a decoded packet.
class XmpReader {
 public:
  XmpReader() = default;

  void Add(const Exiv2::XmpData& data) {
    for (const Exiv2::Xmpdatum& datum : data) {
      const std::string key = datum.key();
      if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) continue;
      found_.emplace(key, &datum);  // keeps the first
    }
  }

  const Exiv2::Xmpdatum* Find(std::string_view key) const {
    const auto it = found_.find(std::string(key));
    return it == found_.end() ? nullptr : it->second;
  }

  // A text property; of a language alternative, its x-default or else its first entry; of an
  // array, its first item.
  std::string Text(std::string_view key) const {
    const Exiv2::Xmpdatum* datum = Find(key);
    if (datum == nullptr) return {};
    const Exiv2::Value& value = datum->value();
    if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
      if (alt->value_.empty()) return {};
      const auto it = alt->value_.find("x-default");
      return SanitizedUtf8(it != alt->value_.end() ? it->second : alt->value_.begin()->second);
    }
    if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
      return array->count() == 0 ? std::string() : SanitizedUtf8(array->toString(0));
    }
    if (const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&value)) {
      return SanitizedUtf8(text->value_);
    }
    return {};
  }

  std::optional<double> Number(std::string_view key) const { return ParseNumber(Text(key)); }

  static constexpr std::string_view kKeys[] = {
      "Xmp.xmpNote.HasExtendedXMP",
      "Xmp.tiff.Orientation",
      "Xmp.photoshop.DateCreated",
      "Xmp.tiff.Make",
      "Xmp.tiff.Model",
      "Xmp.aux.Lens",
      "Xmp.exifEX.LensModel",
      "Xmp.exif.FNumber",
      "Xmp.exif.ExposureTime",
      "Xmp.exif.ISOSpeedRatings",
      "Xmp.exifEX.PhotographicSensitivity",
      "Xmp.exif.FocalLength",
      "Xmp.exif.FocalLengthIn35mmFilm",
      "Xmp.dc.title",
      "Xmp.dc.description",
      "Xmp.exif.GPSLatitude",
      "Xmp.exif.GPSLongitude",
  };

 private:
  std::map<std::string, const Exiv2::Xmpdatum*, std::less<>> found_;
};

uint32_t BigEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The extended XMP named by `guid`, put together from its chunks: "" when no chunk names it,
// when its length is above kMaxExtendedXmp, when a chunk does not fit or when some bytes are
// missing.
std::string ExtendedXmp(const std::vector<std::string_view>& chunks, std::string_view guid) {
  constexpr size_t kHeader = 32 + 4 + 4;
  std::string whole;
  std::vector<std::pair<uint32_t, uint32_t>> covered;  // [begin, end) of each chunk taken
  std::optional<uint32_t> full_length;
  for (const std::string_view chunk : chunks) {
    if (chunk.size() < kHeader || chunk.substr(0, 32) != guid) continue;
    const uint32_t length = BigEndian32(chunk.substr(32, 4));
    const uint32_t offset = BigEndian32(chunk.substr(36, 4));
    const std::string_view data = chunk.substr(kHeader);
    if (length == 0 || length > kMaxExtendedXmp) return {};
    if (full_length && *full_length != length) return {};
    if (offset > length || data.size() > length - offset) return {};
    if (!full_length) {
      full_length = length;
      whole.assign(length, '\0');
    }
    whole.replace(offset, data.size(), data);
    covered.emplace_back(offset, offset + static_cast<uint32_t>(data.size()));
  }
  if (!full_length) return {};
  std::sort(covered.begin(), covered.end());
  uint32_t reached = 0;
  for (const auto& [begin, end] : covered) {
    if (begin > reached) return {};
    reached = std::max(reached, end);
  }
  if (reached != *full_length) return {};
  return whole;
}

// Exiv2 registers every namespace it does not know, process-wide and for good, as it decodes a
// packet: so that packets full of made-up namespaces cannot grow that registry without end over
// a long run, a packet is decoded only while the distinct namespaces all packets declared stay
// within these bounds. Real photos use a few dozen between them.
constexpr size_t kMaxNamespaces = 1024;
constexpr size_t kMaxNamespaceBytes = 256 << 10;

// REQUIRES: XmpMutex() held.
bool WithinNamespaceBudget(std::string_view packet) {
  static std::set<std::string, std::less<>> seen;
  static size_t seen_bytes = 0;
  std::set<std::string_view> fresh;
  size_t fresh_bytes = 0;
  for (const std::string_view uri : NamespaceDeclarations(packet)) {
    if (seen.contains(uri) || !fresh.insert(uri).second) continue;
    fresh_bytes += uri.size();
    if (seen.size() + fresh.size() > kMaxNamespaces ||
        seen_bytes + fresh_bytes > kMaxNamespaceBytes) {
      return false;
    }
  }
  for (const std::string_view uri : fresh) seen.emplace(uri);
  seen_bytes += fresh_bytes;
  return true;
}

// Some writers end a packet with a NUL, as a C string.
std::string WithoutTrailingNuls(std::string_view packet) {
  while (!packet.empty() && packet.back() == '\0') packet.remove_suffix(1);
  return std::string(packet);
}

// REQUIRES: XmpMutex() held; `packet` without trailing NULs.
bool Decodable(std::string_view packet) {
  return !packet.empty() && IsSafeXml(packet) && WithinNamespaceBudget(packet);
}

// REQUIRES: XmpMutex() held.
bool DecodeXmp(const std::string& packet, Exiv2::XmpData* data) {
  if (!Decodable(packet)) return false;
  try {
    if (Exiv2::XmpParser::decode(*data, packet) != 0) {
      data->clear();
      return false;
    }
    return true;
  } catch (...) {
    data->clear();
    return false;
  }
}

Facts XmpFacts(std::string_view packet, const std::vector<std::string_view>& extended_chunks) {
  Facts facts;
  const std::lock_guard lock(XmpMutex());
  Exiv2::XmpData main;
  if (!DecodeXmp(WithoutTrailingNuls(packet), &main)) return facts;
  XmpReader xmp;
  xmp.Add(main);
  Exiv2::XmpData extended;
  const std::string guid = Trimmed(xmp.Text("Xmp.xmpNote.HasExtendedXMP"));
  if (guid.size() == 32 && !extended_chunks.empty()) {
    if (DecodeXmp(WithoutTrailingNuls(ExtendedXmp(extended_chunks, guid)), &extended)) {
      xmp.Add(extended);
    }
  }

  facts.orientation = ValidOrientation(xmp.Number("Xmp.tiff.Orientation"));
  facts.taken = ParseXmpDate(xmp.Text("Xmp.photoshop.DateCreated"));
  facts.make = ShownName(xmp.Text("Xmp.tiff.Make"));
  facts.model = ShownName(xmp.Text("Xmp.tiff.Model"));
  facts.lens = ShownName(xmp.Text("Xmp.aux.Lens"));
  if (facts.lens.empty()) facts.lens = ShownName(xmp.Text("Xmp.exifEX.LensModel"));
  facts.f_number = Positive(xmp.Number("Xmp.exif.FNumber"));
  facts.exposure_seconds = Positive(xmp.Number("Xmp.exif.ExposureTime"));
  facts.iso = WholeIso(xmp.Number("Xmp.exif.ISOSpeedRatings"));
  if (!facts.iso) facts.iso = WholeIso(xmp.Number("Xmp.exifEX.PhotographicSensitivity"));
  facts.focal_length = Positive(xmp.Number("Xmp.exif.FocalLength"));
  facts.focal_length_35mm = Positive(xmp.Number("Xmp.exif.FocalLengthIn35mmFilm"));
  facts.title = ShownText(xmp.Text("Xmp.dc.title"));
  facts.caption = ShownText(xmp.Text("Xmp.dc.description"));
  const auto latitude = ParseXmpCoordinate(xmp.Text("Xmp.exif.GPSLatitude"), 'N', 'S', 90);
  const auto longitude = ParseXmpCoordinate(xmp.Text("Xmp.exif.GPSLongitude"), 'E', 'W', 180);
  if (IsPlace(latitude, longitude)) {
    facts.latitude = latitude;
    facts.longitude = longitude;
  }
  return facts;
}

// --- IPTC

// The most Photoshop resource bytes read, over all APP13 markers: the IPTC record is a few
// kilobytes, the rest thumbnails and settings.
constexpr size_t kMaxPhotoshopBytes = 1 << 20;
// The most resource blocks looked at: each look starts where the last one ended.
constexpr int kMaxIptcBlocks = 256;

// IPTC text by the record's own character set (1:90): UTF-8 for ESC % G, Latin-1 for ESC - A
// or ESC . A; unmarked, UTF-8 when valid, else CP932.
std::string IptcText(const Exiv2::IptcData& data, uint16_t dataset, const std::string& charset) {
  const auto it = data.findKey(Exiv2::IptcKey(dataset, Exiv2::IptcDataSets::application2));
  if (it == data.end()) return {};
  const std::string bytes = RawBytes(it->value(), Exiv2::bigEndian);
  if (charset.starts_with("\x1B%G")) return SanitizedUtf8(bytes);
  if (charset.starts_with("\x1B-A") || charset.starts_with("\x1B.A")) return Latin1ToUtf8(bytes);
  return Utf8OrCp932(bytes);
}

Facts IptcFacts(std::string_view resources) {
  Facts facts;
  std::string iptc;
  const auto* cur = reinterpret_cast<const Exiv2::byte*>(resources.data());
  const auto* end = cur + resources.size();
  for (int blocks = 0; cur < end && blocks < kMaxIptcBlocks; ++blocks) {
    const Exiv2::byte* record = nullptr;
    uint32_t header_size = 0;
    uint32_t data_size = 0;
    if (Exiv2::Photoshop::locateIptcIrb(cur, static_cast<long>(end - cur), &record, &header_size,
                                        &data_size) != 0) {
      break;
    }
    if (record == nullptr || record < cur || record > end ||
        header_size > static_cast<size_t>(end - record) ||
        data_size > static_cast<size_t>(end - record) - header_size) {
      break;
    }
    iptc.append(reinterpret_cast<const char*>(record + header_size), data_size);
    const Exiv2::byte* next = record + header_size + data_size + (data_size & 1);
    if (next <= cur) break;
    cur = next;
  }
  if (iptc.empty()) return facts;
  Exiv2::IptcData data;
  if (Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(iptc.data()),
                                static_cast<uint32_t>(iptc.size())) != 0) {
    return facts;
  }
  std::string charset;
  const auto it = data.findKey(Exiv2::IptcKey(90, Exiv2::IptcDataSets::envelope));
  if (it != data.end()) charset = RawBytes(it->value(), Exiv2::bigEndian);
  for (const uint16_t dataset : {5, 105}) {  // Object Name, Headline
    facts.title = ShownText(IptcText(data, dataset, charset));
    if (!facts.title.empty()) break;
  }
  facts.caption = ShownText(IptcText(data, 120, charset));  // Caption-Abstract
  return facts;
}

// Runs one block's decoding: whatever it throws, the block says nothing.
template <typename Decode>
Facts Guarded(Decode decode) {
  try {
    return decode();
  } catch (...) {
    return {};
  }
}

template <typename T>
void Prefer(T* value, const T& fallback) {
  if (!*value) *value = fallback;
}

void PreferText(std::string* value, const std::string& fallback) {
  if (value->empty()) *value = fallback;
}

}  // namespace

// Exiv2's XMP toolkit keeps process-wide state (its namespace registry), and Exiv2 registers
// every unknown namespace a packet uses: all XMP work of the program, decoding and reading,
// holds this lock. The toolkit's own lock function guards the registrations Exiv2 makes; it is
// recursive, since the toolkit's calls may nest.
std::mutex& XmpMutex() {
  static std::mutex mutex;
  return mutex;
}

void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    static std::recursive_mutex toolkit_mutex;
    Exiv2::XmpParser::initialize(
        [](void* data, bool lock) {
          auto* mutex = static_cast<std::recursive_mutex*>(data);
          if (lock) {
            mutex->lock();
          } else {
            mutex->unlock();
          }
        },
        &toolkit_mutex);
  });
}

bool MayDecodeXmp(std::string_view packet) {
  const std::lock_guard lock(XmpMutex());
  return Decodable(WithoutTrailingNuls(packet));
}

PhotoMetadata ReadPhotoMetadata(const MetadataMarkers& markers) {
  SetUpExiv2();

  // The blocks, each from the first marker that holds one (Exiv2 reads the same ones), the
  // Photoshop resources joined as they may run over several markers.
  constexpr size_t kMaxMarker = 65533;
  std::optional<std::string_view> exif;
  std::optional<std::string_view> xmp;
  std::vector<std::string_view> extended_xmp;
  std::string photoshop;
  std::vector<std::string_view> comments;
  for (const JpegMarker& marker : markers) {
    const std::string_view data = marker.data;
    if (data.size() > kMaxMarker) continue;
    if (marker.code == kApp1 && data.starts_with(kExifHeader)) {
      if (!exif) exif = data.substr(kExifHeader.size());
    } else if (marker.code == kApp1 && data.starts_with(kXmpHeader)) {
      if (!xmp) xmp = data.substr(kXmpHeader.size());
    } else if (marker.code == kApp1 && data.starts_with(kExtendedXmpHeader)) {
      extended_xmp.push_back(data.substr(kExtendedXmpHeader.size()));
    } else if (marker.code == kApp13 && data.starts_with(kPhotoshopHeader)) {
      const std::string_view resources = data.substr(kPhotoshopHeader.size());
      if (photoshop.size() + resources.size() <= kMaxPhotoshopBytes) photoshop.append(resources);
    } else if (marker.code == kComment) {
      comments.push_back(data);
    }
  }

  const Facts from_exif = exif ? Guarded([&] { return ExifFacts(*exif); }) : Facts{};
  const Facts from_xmp = xmp ? Guarded([&] { return XmpFacts(*xmp, extended_xmp); }) : Facts{};
  const Facts from_iptc =
      photoshop.empty() ? Facts{} : Guarded([&] { return IptcFacts(photoshop); });
  std::string comment;
  for (const std::string_view data : comments) {
    comment = ShownText(Utf8OrCp932(data.substr(0, data.find('\0'))));
    if (!comment.empty()) break;
  }

  PhotoMetadata out;
  out.orientation = from_exif.orientation != 0 ? from_exif.orientation : from_xmp.orientation;
  out.taken = from_exif.taken ? from_exif.taken : from_xmp.taken;
  const bool exif_camera = !from_exif.make.empty() || !from_exif.model.empty();
  out.camera = exif_camera ? CameraName(from_exif.make, from_exif.model)
                           : CameraName(from_xmp.make, from_xmp.model);
  out.lens = !from_exif.lens.empty() ? from_exif.lens : from_xmp.lens;
  out.f_number = from_exif.f_number;
  Prefer(&out.f_number, from_xmp.f_number);
  out.exposure_seconds = from_exif.exposure_seconds;
  Prefer(&out.exposure_seconds, from_xmp.exposure_seconds);
  out.iso = from_exif.iso;
  Prefer(&out.iso, from_xmp.iso);
  out.focal_length = from_exif.focal_length;
  Prefer(&out.focal_length, from_xmp.focal_length);
  out.focal_length_35mm = from_exif.focal_length_35mm;
  Prefer(&out.focal_length_35mm, from_xmp.focal_length_35mm);

  out.title = from_xmp.title;
  PreferText(&out.title, from_iptc.title);
  PreferText(&out.title, from_exif.title);
  out.caption = from_xmp.caption;
  PreferText(&out.caption, from_iptc.caption);
  PreferText(&out.caption, from_exif.caption);
  PreferText(&out.caption, comment);

  if (from_exif.latitude) {
    out.latitude = from_exif.latitude;
    out.longitude = from_exif.longitude;
  } else {
    out.latitude = from_xmp.latitude;
    out.longitude = from_xmp.longitude;
  }
  return out;
}

// --- Kept in a build record --------------------------------------------------------------------
//
// Every field in a fixed order, each as its length, a colon and its bytes, an absent fact as an
// empty field: texts may hold any byte, and numbers are written so that they read back exactly.

namespace {

constexpr std::string_view kTextVersion = "m1";

void PutField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

template <typename Number>
std::string NumberText(const std::optional<Number>& value) {
  if (!value) return {};
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string();
}

class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> Next() {
    const size_t colon = rest_.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 8) return std::nullopt;
    size_t length = 0;
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + colon, length);
    if (error != std::errc() || end != rest_.data() + colon || length > rest_.size() - colon - 1) {
      return std::nullopt;
    }
    const std::string_view field = rest_.substr(colon + 1, length);
    rest_.remove_prefix(colon + 1 + length);
    return field;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// A field as a number; an empty field is an absent number. False for anything else.
template <typename Number>
bool ReadNumber(std::optional<std::string_view> field, std::optional<Number>* value) {
  if (!field) return false;
  value->reset();
  if (field->empty()) return true;
  Number number{};
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), number);
  if (error != std::errc() || end != field->data() + field->size()) return false;
  *value = number;
  return true;
}

}  // namespace

std::string MetadataText(const PhotoMetadata& m) {
  std::string out;
  PutField(out, kTextVersion);
  PutField(out, NumberText(std::optional<int>(m.orientation)));
  std::string taken;
  if (m.taken) {
    const CaptureTime& t = *m.taken;
    for (const int part : {t.year, t.month, t.day, t.hour, t.minute, t.second}) {
      PutField(taken, NumberText(std::optional<int>(part)));
    }
    PutField(taken, NumberText(t.utc_offset_minutes));
  }
  PutField(out, taken);
  PutField(out, m.camera);
  PutField(out, m.lens);
  PutField(out, NumberText(m.f_number));
  PutField(out, NumberText(m.exposure_seconds));
  PutField(out, NumberText(m.iso));
  PutField(out, NumberText(m.focal_length));
  PutField(out, NumberText(m.focal_length_35mm));
  PutField(out, m.title);
  PutField(out, m.caption);
  PutField(out, NumberText(m.latitude));
  PutField(out, NumberText(m.longitude));
  return out;
}

std::optional<PhotoMetadata> MetadataFromText(std::string_view text) {
  FieldReader in(text);
  if (in.Next() != kTextVersion) return std::nullopt;
  PhotoMetadata m;
  std::optional<int> orientation;
  if (!ReadNumber(in.Next(), &orientation) || !orientation) return std::nullopt;
  m.orientation = *orientation;
  const std::optional<std::string_view> taken = in.Next();
  if (!taken) return std::nullopt;
  if (!taken->empty()) {
    FieldReader parts(*taken);
    CaptureTime t;
    std::optional<int> value;
    for (int* part : {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second}) {
      if (!ReadNumber(parts.Next(), &value) || !value) return std::nullopt;
      *part = *value;
    }
    if (!ReadNumber(parts.Next(), &t.utc_offset_minutes) || !parts.AtEnd()) return std::nullopt;
    m.taken = t;
  }
  const auto text_field = [&in](std::string* value) {
    const std::optional<std::string_view> field = in.Next();
    if (field) *value = std::string(*field);
    return field.has_value();
  };
  if (!text_field(&m.camera) || !text_field(&m.lens) || !ReadNumber(in.Next(), &m.f_number) ||
      !ReadNumber(in.Next(), &m.exposure_seconds) || !ReadNumber(in.Next(), &m.iso) ||
      !ReadNumber(in.Next(), &m.focal_length) || !ReadNumber(in.Next(), &m.focal_length_35mm) ||
      !text_field(&m.title) || !text_field(&m.caption) || !ReadNumber(in.Next(), &m.latitude) ||
      !ReadNumber(in.Next(), &m.longitude) || !in.AtEnd()) {
    return std::nullopt;
  }
  return m;
}

}  // namespace vellumix
