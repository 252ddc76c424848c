// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_record.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "builder/program_version.h"
#include "platform/jpeg_image.h"

namespace vellumix {

namespace {

// The first line of every record; the number changes whenever the format does. Records of the
// earlier formats are still read, so an upgrade costs no rebuild: the first knew no photo lines,
// the second no page lines (a run after it then cannot prune the pages that run wrote, and
// writes every page anyway).
constexpr std::string_view kMagic = "vellumix-build-record 3\n";
constexpr std::string_view kEarlierMagics[] = {"vellumix-build-record 1\n",
                                               "vellumix-build-record 2\n"};

// FNV-1a over the record's bytes before its last line: a record cut short or altered anywhere is
// refused as a whole, not read as fewer or other entries.
constexpr uint64_t kChecksumStart = 0xcbf29ce484222325ull;

// The checksum of the bytes before `bytes` (`hash`) carried on over `bytes`.
uint64_t ContinueChecksum(uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

uint64_t Checksum(std::string_view bytes) { return ContinueChecksum(kChecksumStart, bytes); }

// --- Writing ---------------------------------------------------------------------------------

// A string of any bytes: its length, a colon, the bytes.
void PutString(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

void PutNumber(std::string& out, int64_t value) { out += std::to_string(value); }
void PutNumber(std::string& out, uint64_t value) { out += std::to_string(value); }

void PutStamp(std::string& out, const FileStamp& stamp) {
  PutNumber(out, stamp.id.device);
  out += ' ';
  PutNumber(out, stamp.id.inode);
  out += ' ';
  PutNumber(out, stamp.size);
  for (const timespec& time : {stamp.modified, stamp.changed}) {
    out += ' ';
    PutNumber(out, static_cast<int64_t>(time.tv_sec));
    out += ' ';
    PutNumber(out, static_cast<int64_t>(time.tv_nsec));
  }
}

std::string HexDigits(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// --- Reading ---------------------------------------------------------------------------------

// Reads a record strictly: every field exactly as PutString, PutNumber and PutStamp write it, or
// the read fails and stays failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return rest_.empty(); }
  bool StartsWith(std::string_view literal) const { return ok_ && rest_.starts_with(literal); }

  void Literal(std::string_view literal) {
    if (!StartsWith(literal)) {
      ok_ = false;
      return;
    }
    rest_.remove_prefix(literal.size());
  }

  // Decimal digits, with a "-" before them only when `allow_negative`; no "+", no leading zero.
  template <typename Number>
  Number ReadNumber() {
    Number value{};
    if (!ok_ || rest_.empty() || rest_[0] == '+' ||
        (rest_.size() > 1 && rest_[0] == '0' && rest_[1] >= '0' && rest_[1] <= '9')) {
      ok_ = false;
      return value;
    }
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc()) {
      ok_ = false;
      return value;
    }
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return value;
  }

  std::string ReadString() {
    const uint64_t length = ReadNumber<uint64_t>();
    Literal(":");
    if (!ok_ || length > rest_.size()) {
      ok_ = false;
      return {};
    }
    std::string text(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return text;
  }

  FileStamp ReadStamp() {
    FileStamp stamp;
    stamp.id.device = ReadNumber<uint64_t>();
    Literal(" ");
    stamp.id.inode = ReadNumber<uint64_t>();
    Literal(" ");
    stamp.size = ReadNumber<int64_t>();
    for (timespec* time : {&stamp.modified, &stamp.changed}) {
      Literal(" ");
      time->tv_sec = static_cast<time_t>(ReadNumber<int64_t>());
      Literal(" ");
      time->tv_nsec = static_cast<long>(ReadNumber<int64_t>());
      if (time->tv_nsec < 0 || time->tv_nsec >= 1'000'000'000) ok_ = false;
    }
    if (stamp.size < 0) ok_ = false;
    return stamp;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::optional<BuildRecord> BuildRecord::Parse(std::string_view bytes, FileId folder,
                                              std::string_view program, bool photos_only) {
  // The last line, "end <count> <checksum>\n", vouches for everything before it.
  if (bytes.empty() || bytes.back() != '\n') return std::nullopt;
  const size_t last_line = bytes.rfind('\n', bytes.size() - 2);
  if (last_line == std::string_view::npos) return std::nullopt;
  const std::string_view body = bytes.substr(0, last_line + 1);
  Reader tail(bytes.substr(last_line + 1));
  tail.Literal("end ");
  const uint64_t count = tail.ReadNumber<uint64_t>();
  tail.Literal(" ");
  tail.Literal(HexDigits(Checksum(body)));
  tail.Literal("\n");
  if (!tail.ok() || !tail.AtEnd()) return std::nullopt;

  Reader in(body);
  bool has_pages = true;
  for (const std::string_view earlier : kEarlierMagics) {
    if (in.StartsWith(earlier)) {
      in.Literal(earlier);
      has_pages = false;
    }
  }
  if (has_pages) in.Literal(kMagic);
  in.Literal("program ");
  const std::string writer = in.ReadString();
  in.Literal("\nfolder ");
  FileId written_for;
  written_for.device = in.ReadNumber<uint64_t>();
  in.Literal(" ");
  written_for.inode = in.ReadNumber<uint64_t>();
  in.Literal("\n");
  if (!in.ok() || writer != program || written_for != folder) return std::nullopt;

  BuildRecord record(folder);
  size_t files = 0;  // entries and pages read, kept or not
  while (in.ok() && !in.AtEnd() && !in.StartsWith("photo ") && !in.StartsWith("page ")) {
    in.Literal("entry ");
    std::string output = in.ReadString();
    RecordEntry entry;
    in.Literal(" ");
    entry.key = in.ReadString();
    in.Literal(" ");
    entry.source = in.ReadString();
    in.Literal(" ");
    entry.source_stamp = in.ReadStamp();
    in.Literal(" ");
    entry.output_stamp = in.ReadStamp();
    in.Literal("\n");
    // Serialize writes each output once, in order; anything else was not written by it.
    if (!in.ok() || (!record.entries_.empty() && output <= record.entries_.rbegin()->first)) {
      return std::nullopt;
    }
    record.entries_.emplace_hint(record.entries_.end(), std::move(output), std::move(entry));
    ++files;
    // Of the entries not kept, only the last stays until the next one: the order check needs it.
    if (photos_only && record.entries_.size() > 1) record.entries_.erase(record.entries_.begin());
  }
  while (has_pages && in.ok() && !in.AtEnd() && !in.StartsWith("photo ")) {
    in.Literal("page ");
    std::string page = in.ReadString();
    in.Literal(" ");
    const FileStamp stamp = in.ReadStamp();
    in.Literal("\n");
    if (!in.ok() || (!record.pages_.empty() && page <= record.pages_.rbegin()->first)) {
      return std::nullopt;
    }
    record.pages_.emplace_hint(record.pages_.end(), std::move(page), stamp);
    ++files;
    if (photos_only && record.pages_.size() > 1) record.pages_.erase(record.pages_.begin());
  }
  if (photos_only) {
    record.entries_.clear();
    record.pages_.clear();
  }
  while (in.ok() && !in.AtEnd()) {
    in.Literal("photo ");
    std::string source = in.ReadString();
    RecordedPhoto photo;
    in.Literal(" ");
    photo.stamp = in.ReadStamp();
    in.Literal(" ");
    photo.facts = in.ReadString();
    in.Literal("\n");
    if (!in.ok() || (!record.photos_.empty() && source <= record.photos_.rbegin()->first)) {
      return std::nullopt;
    }
    record.photos_.emplace_hint(record.photos_.end(), std::move(source), std::move(photo));
  }
  if (!in.ok() || files + record.photos_.size() != count) {
    return std::nullopt;
  }
  return record;
}

bool BuildRecord::WriteTo(std::string_view program, const Sink& sink) const {
  // The lines go out in pieces of about this size: a record of a large album is never held
  // whole, and the checksum runs along with the bytes.
  constexpr size_t kPiece = 64 << 10;
  uint64_t checksum = kChecksumStart;
  std::string out(kMagic);
  const auto flush = [&](bool always) {
    if (!always && out.size() < kPiece) return true;
    checksum = ContinueChecksum(checksum, out);
    const bool taken = sink(out);
    out.clear();
    return taken;
  };
  out += "program ";
  PutString(out, program);
  out += "\nfolder ";
  PutNumber(out, folder_.device);
  out += ' ';
  PutNumber(out, folder_.inode);
  out += '\n';
  for (const auto& [output, entry] : entries_) {
    out += "entry ";
    PutString(out, output);
    out += ' ';
    PutString(out, entry.key);
    out += ' ';
    PutString(out, entry.source);
    out += ' ';
    PutStamp(out, entry.source_stamp);
    out += ' ';
    PutStamp(out, entry.output_stamp);
    out += '\n';
    if (!flush(false)) return false;
  }
  for (const auto& [page, stamp] : pages_) {
    out += "page ";
    PutString(out, page);
    out += ' ';
    PutStamp(out, stamp);
    out += '\n';
    if (!flush(false)) return false;
  }
  for (const auto& [source, photo] : photos_) {
    out += "photo ";
    PutString(out, source);
    out += ' ';
    PutStamp(out, photo.stamp);
    out += ' ';
    PutString(out, photo.facts);
    out += '\n';
    if (!flush(false)) return false;
  }
  if (!flush(true)) return false;
  // The last line vouches for the bytes before it, and is not part of them.
  out += "end ";
  PutNumber(out, static_cast<uint64_t>(entries_.size() + pages_.size() + photos_.size()));
  out += ' ';
  out += HexDigits(checksum);
  out += '\n';
  return sink(out);
}

std::string BuildRecord::Serialize(std::string_view program) const {
  std::string bytes;
  WriteTo(program, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  });
  return bytes;
}

const RecordEntry* BuildRecord::Find(const std::string& output) const {
  const auto it = entries_.find(output);
  return it == entries_.end() ? nullptr : &it->second;
}

void BuildRecord::Put(const std::string& output, RecordEntry entry) {
  pages_.erase(output);
  entries_.insert_or_assign(output, std::move(entry));
}

void BuildRecord::Erase(const std::string& output) {
  entries_.erase(output);
  pages_.erase(output);
}

const FileStamp* BuildRecord::FindPage(const std::string& page) const {
  const auto it = pages_.find(page);
  return it == pages_.end() ? nullptr : &it->second;
}

void BuildRecord::PutPage(const std::string& page, const FileStamp& stamp) {
  entries_.erase(page);
  pages_.insert_or_assign(page, stamp);
}

std::map<std::string, FileStamp> BuildRecord::WrittenFiles() const {
  std::map<std::string, FileStamp> files(pages_);
  for (const auto& [output, entry] : entries_) files.emplace(output, entry.output_stamp);
  return files;
}

void BuildRecord::VisitWrittenFiles(
    const std::function<void(const std::string& path, const FileStamp& stamp)>& visit) const {
  for (const auto& [output, entry] : entries_) visit(output, entry.output_stamp);
  for (const auto& [page, stamp] : pages_) visit(page, stamp);
}

const std::string* BuildRecord::PhotoFacts(const std::string& source,
                                           const FileStamp& stamp) const {
  const auto it = photos_.find(source);
  return it == photos_.end() || !(it->second.stamp == stamp) ? nullptr : &it->second.facts;
}

void BuildRecord::PutPhoto(const std::string& source, RecordedPhoto photo) {
  photos_.insert_or_assign(source, std::move(photo));
}

bool BuildRecord::Holds(const std::string& output, std::string_view key, const std::string& source,
                        const FileStamp& source_stamp) const {
  const RecordEntry* entry = Find(output);
  if (entry == nullptr || entry->key != key || entry->source != source ||
      !(entry->source_stamp == source_stamp)) {
    return false;
  }
  const std::optional<FileStamp> now = StampOf(output);
  return now && *now == entry->output_stamp;
}

std::string ProgramIdentity() {
  return "vellumix " + std::string(BuildVersion()) + " " + JpegCodecVersion();
}

std::string RecordFolder(const char* xdg_cache_home, const char* home) {
  if (xdg_cache_home != nullptr && xdg_cache_home[0] == '/') {
    return std::string(xdg_cache_home) + "/vellumix";
  }
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/vellumix";
  return "";
}

std::string DefaultRecordFolder() {
  return RecordFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::string RecordPath(const std::string& record_folder, FileId folder) {
  return record_folder + "/album-" + std::to_string(folder.device) + "-" +
         std::to_string(folder.inode) + ".record";
}

std::optional<BuildRecord> LoadRecord(const std::string& record_folder, FileId folder,
                                      bool photos_only) {
  const FileRead read = TryReadFile(RecordPath(record_folder, folder), kMaxRecordBytes);
  if (read.outcome != FileRead::Outcome::kRead) return std::nullopt;
  return BuildRecord::Parse(read.bytes, folder, ProgramIdentity(), photos_only);
}

namespace {

// Makes the record folder private to the user: records list the path of every photo. At most its
// last two levels are made (the cache folder and "vellumix" in it), so that a home folder that is
// missing, or a cache folder set to a place that is not there, is never made: no record is kept
// then. A folder of ours that an earlier version made open to all is closed.
bool MakeRecordFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string cache = fs::path(folder).parent_path().string();
  const std::string above = fs::path(cache).parent_path().string();
  if (!IsDirectory(cache) && (!IsDirectory(above) || !CreateOneDirectory(cache, 0700))) {
    return false;
  }
  if (!CreateOneDirectory(folder, 0700)) return false;
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
  return true;
}

}  // namespace

bool SaveRecord(const std::string& record_folder, const BuildRecord& record) {
  try {
    if (!MakeRecordFolder(record_folder)) return false;
    // A run killed while writing its record leaves its temporary file in this folder, which
    // lies outside every album and is cleared by no other run.
    RemoveStaleTempFiles(record_folder);
    // Written as it is made, never held whole; a record that grows past the limit is dropped
    // half-written, and the old one stays.
    PendingFile file(RecordPath(record_folder, record.folder()), {.mode = 0600});
    uint64_t written = 0;
    const bool whole = record.WriteTo(ProgramIdentity(), [&](std::string_view piece) {
      written += piece.size();
      if (written > kMaxRecordBytes) return false;
      file.Write(piece.data(), piece.size());
      return true;
    });
    if (!whole) return false;
    file.Commit();
    return true;
  } catch (...) {
    return false;
  }
}

bool IsSettled(const FileStamp& stamp, struct timespec looked_at) {
  const timespec& m = stamp.modified;
  const int64_t settled_from = static_cast<int64_t>(looked_at.tv_sec) - kSettleSeconds;
  return m.tv_sec < settled_from || (m.tv_sec == settled_from && m.tv_nsec <= looked_at.tv_nsec);
}

std::optional<FileStamp> SettledStampOf(const std::string& path) {
  // The clock is read first: the file's time is then compared with a moment no later than the
  // one it was looked at.
  const timespec now = TimeNow();
  std::optional<FileStamp> stamp = StampOf(path);
  if (stamp && !IsSettled(*stamp, now)) stamp.reset();
  return stamp;
}

}  // namespace vellumix
