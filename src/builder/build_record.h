// SPDX-License-Identifier: GPL-2.0-or-later
// BuildRecord remembers, from one run into an album to the next, which thumbnails and copies the
// run wrote and from what, so that the next run can leave a file alone when it would write the
// very same bytes again, and which pages it wrote, so that a run asked to prune can tell the files
// it may remove (those an earlier run wrote, still exactly as written) from the user's own. It is
// kept outside the album, in the user's cache folder, one file per output folder, so nothing of it
// is uploaded with the album.
//
// A record is only ever a hint. Every entry is checked against the disk before it is trusted: the
// output must still be the file the run left (identity, size, times) and the source the file it
// was made from, under the same path, with the same key (every setting the bytes depend on). A
// record that is missing, damaged, cut short, too large, written by another version of the
// program or for another folder counts as no record: the run then builds everything.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vellumix {

// The largest record read or written: entries take about 200 bytes besides their two paths, so
// this holds albums of a few hundred thousand photos. A larger one is never written, and one
// found larger is no record.
inline constexpr uint64_t kMaxRecordBytes = uint64_t{64} << 20;

// One output file as a run left it.
struct RecordEntry {
  std::string key;         // what besides the source the bytes depend on (ThumbnailKey, CopyKey)
  std::string source;      // the source's path, as the run named it
  FileStamp source_stamp;  // the source as it was before the run read it
  FileStamp output_stamp;  // the output as the run left it
  bool operator==(const RecordEntry&) const = default;
};

// What a run read of one photo besides its pixels, as it was then: kept so that a later run need
// not read it again while the photo stays the same file.
struct RecordedPhoto {
  FileStamp stamp;    // the photo as it was before the run read it
  std::string facts;  // what was read, in the caller's own text form (MetadataText)
  bool operator==(const RecordedPhoto&) const = default;
};

class BuildRecord {
 public:
  // An empty record for the output folder `folder`.
  explicit BuildRecord(FileId folder) : folder_(folder) {}

  // The record in `bytes`, as Serialize wrote it for `folder` and `program`; nullopt for anything
  // else: other bytes, a record cut short or altered, one for another folder or program. With
  // `photos_only`, the whole record is checked but only its photos are kept, for a run that
  // writes no copies or thumbnails and needs nothing else of it.
  static std::optional<BuildRecord> Parse(std::string_view bytes, FileId folder,
                                          std::string_view program, bool photos_only = false);
  // Takes the record's bytes piece by piece; false stops the writing.
  using Sink = std::function<bool(std::string_view piece)>;
  // Hands the record's bytes, naming `program` (ProgramIdentity()), to `sink` in pieces of about
  // 64 KiB, in order. False when `sink` refused a piece, which ends it.
  bool WriteTo(std::string_view program, const Sink& sink) const;
  // The same bytes whole.
  std::string Serialize(std::string_view program) const;

  FileId folder() const { return folder_; }
  size_t size() const { return entries_.size(); }
  size_t page_count() const { return pages_.size(); }
  size_t photo_count() const { return photos_.size(); }

  // The entry for the output file `output` (a path as the run names it), or null.
  const RecordEntry* Find(const std::string& output) const;
  void Put(const std::string& output, RecordEntry entry);
  // Forgets `output`, whether it is a copy, a thumbnail or a page.
  void Erase(const std::string& output);

  // The stamp of the page at `page` (a path as the run names it) as the run left it, or null.
  // A page depends on every photo, so it is only ever recorded as written, never as current.
  const FileStamp* FindPage(const std::string& page) const;
  void PutPage(const std::string& page, const FileStamp& stamp);

  // Every file the record says a run wrote, copies, thumbnails and pages, with its stamp as the
  // run left it, sorted by path.
  std::map<std::string, FileStamp> WrittenFiles() const;
  // The same files, given to `visit` one by one without being gathered: copies and thumbnails
  // first, then pages, each part sorted by path.
  void VisitWrittenFiles(
      const std::function<void(const std::string& path, const FileStamp& stamp)>& visit) const;

  // The facts recorded for the photo at `source` when it is still the file they were read from
  // (`stamp`, taken now), or null.
  const std::string* PhotoFacts(const std::string& source, const FileStamp& stamp) const;
  void PutPhoto(const std::string& source, RecordedPhoto photo);
  // Forgets every photo's facts, leaving the files' entries.
  void ForgetPhotos() { photos_.clear(); }

  // True when `output` is still exactly the file that its entry was written for, made with `key`
  // from `source` as it is now (`source_stamp`): the file a run would write there now. Reads the
  // output's stamp from the disk. Safe to call from several threads while nothing changes the
  // record.
  bool Holds(const std::string& output, std::string_view key, const std::string& source,
             const FileStamp& source_stamp) const;

 private:
  FileId folder_;
  std::map<std::string, RecordEntry> entries_;  // by output path, so records come out sorted
  std::map<std::string, FileStamp> pages_;      // by page path
  std::map<std::string, RecordedPhoto> photos_;  // by source path
};

// What a record says wrote it: the program's version and its JPEG library's, whose pixels a
// thumbnail depends on.
std::string ProgramIdentity();

// The folder records are kept in: `xdg_cache_home` + "/vellumix" when it is an absolute path (the
// XDG rule: a relative value is ignored), else `home` + "/.cache/vellumix"; "" when neither is
// usable (null, empty or relative), and then no record is kept.
std::string RecordFolder(const char* xdg_cache_home, const char* home);
// RecordFolder from this process's XDG_CACHE_HOME and HOME.
std::string DefaultRecordFolder();

// The file in `record_folder` holding the record of the output folder `folder`.
std::string RecordPath(const std::string& record_folder, FileId folder);

// The record of `folder` in `record_folder` as this program wrote it; nullopt when there is none
// or it is no valid record (see Parse) or larger than kMaxRecordBytes. Never throws for what it
// finds on disk.
// With `photos_only`, only its photos are kept (see Parse).
std::optional<BuildRecord> LoadRecord(const std::string& record_folder, FileId folder,
                                      bool photos_only = false);

// Writes `record` to its file in `record_folder`, through a temporary file renamed over the old
// record, so a reader sees the old record or the new one whole. Records list the path of every
// photo, so they are the user's alone: the folder is made (and kept) 0700, the record 0600. Of a
// missing folder at most the last two levels are made, the cache folder and the record folder,
// never a missing home folder. False, and nothing changed, when it cannot be written or would be
// larger than kMaxRecordBytes. Never throws: a record is a help, and failing to keep one fails
// nothing.
bool SaveRecord(const std::string& record_folder, const BuildRecord& record);

// How long before it was looked at a file must have been modified last for its stamp to vouch
// for its content. A file system keeps times in steps (a clock tick, a second, or two on FAT): a
// file written again within the step in which it was looked at keeps its stamp while its bytes
// change, so a stamp that recent is not recorded, and the file is made again next time.
inline constexpr int64_t kSettleSeconds = 2;

// True when `stamp`'s modification time lies at least kSettleSeconds before `looked_at`.
bool IsSettled(const FileStamp& stamp, struct timespec looked_at);

// The stamp of the source at `path` when it can be trusted to tell a later change: taken now,
// and settled; else nullopt.
std::optional<FileStamp> SettledStampOf(const std::string& path);

}  // namespace vellumix
