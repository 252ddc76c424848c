// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

constexpr FileId kFolder = {2049, 131073};
constexpr std::string_view kProgram = "vellumix 9.9 libjpeg-turbo 2001005";

FileStamp Stamp(uint64_t inode, int64_t size, time_t mtime, long mtime_ns, time_t ctime,
                long ctime_ns) {
  FileStamp stamp;
  stamp.id = {kFolder.device, inode};
  stamp.size = size;
  stamp.modified = {mtime, mtime_ns};
  stamp.changed = {ctime, ctime_ns};
  return stamp;
}

// Entries whose texts hold every byte that could confuse a reader: separators, digits, colons,
// newlines, NUL, bytes above 0x7F; and times before 1970 and at the ends of the nanoseconds.
BuildRecord SampleRecord() {
  BuildRecord record(kFolder);
  record.Put("out/sub/a.jpg", {"thumbnail width=50", "src/a.jpg",
                               Stamp(11, 1535, 1600000001, 123456789, 1700000000, 0),
                               Stamp(12, 900, 1700000001, 999999999, 1700000001, 5)});
  record.Put(
      std::string("out/image/12:3 4\n5\0x.jpg", 24),
      {"", "src/\xe5\x86\x99\xe7\x9c\x9f 12:3 4\n5.jpg", Stamp(UINT64_MAX, 0, -86401, 1, 0, 0),
       Stamp(0, INT64_MAX, 253402300799, 0, -1, 999999999)});
  record.Put("out/image/b.jpg", {"copy name=b.jpg time=1600000000", "src/b.jpg",
                                 Stamp(13, 2048, 1, 2, 3, 4), Stamp(14, 2048, 5, 6, 7, 8)});
  static constexpr char kFacts[] = "2:m11:6\n:\0\xff x";
  record.PutPhoto("src/a.jpg", {Stamp(11, 1535, 1600000001, 123456789, 1700000000, 0),
                                std::string(kFacts, sizeof kFacts - 1)});
  static constexpr char kSource[] = "src/\0 1:2\n.jpg";
  record.PutPhoto(std::string(kSource, sizeof kSource - 1), {Stamp(15, 0, 0, 0, 0, 0), ""});
  record.PutPage("out/index.htm", Stamp(16, 120, 1700000002, 1, 1700000002, 2));
  record.PutPage(std::string("out/sub/p 1:\n\0.htm", 18), Stamp(17, 0, -1, 0, 0, 999999999));
  return record;
}

void ExpectSameEntries(const BuildRecord& expected, const BuildRecord& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (const std::string& output :
       {std::string("out/sub/a.jpg"), std::string("out/image/12:3 4\n5\0x.jpg", 24),
        std::string("out/image/b.jpg")}) {
    ASSERT_NE(actual.Find(output), nullptr) << output;
    EXPECT_EQ(*expected.Find(output), *actual.Find(output)) << output;
  }
  ASSERT_EQ(expected.page_count(), actual.page_count());
  EXPECT_EQ(expected.WrittenFiles(), actual.WrittenFiles());
  ASSERT_EQ(expected.photo_count(), actual.photo_count());
  for (const auto& [source, stamp] :
       {std::pair(std::string("src/a.jpg"), Stamp(11, 1535, 1600000001, 123456789, 1700000000, 0)),
        std::pair(std::string("src/\0 1:2\n.jpg", 14), Stamp(15, 0, 0, 0, 0, 0))}) {
    ASSERT_NE(actual.PhotoFacts(source, stamp), nullptr) << source;
    EXPECT_EQ(*expected.PhotoFacts(source, stamp), *actual.PhotoFacts(source, stamp));
  }
}

TEST(BuildRecord, ReadsBackWhatItWrote) {
  const BuildRecord record = SampleRecord();
  const std::optional<BuildRecord> read =
      BuildRecord::Parse(record.Serialize(kProgram), kFolder, kProgram);
  ASSERT_TRUE(read.has_value());
  ExpectSameEntries(record, *read);

  const std::optional<BuildRecord> empty =
      BuildRecord::Parse(BuildRecord(kFolder).Serialize(kProgram), kFolder, kProgram);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
}

// Facts are for the photo as it was: any other stamp finds none.
TEST(BuildRecord, GivesAPhotosFactsOnlyForTheSameFile) {
  const BuildRecord record = SampleRecord();
  const FileStamp recorded = Stamp(11, 1535, 1600000001, 123456789, 1700000000, 0);
  ASSERT_NE(record.PhotoFacts("src/a.jpg", recorded), nullptr);
  FileStamp changed = recorded;
  changed.changed.tv_nsec += 1;
  EXPECT_EQ(record.PhotoFacts("src/a.jpg", changed), nullptr);
  EXPECT_EQ(record.PhotoFacts("src/b.jpg", recorded), nullptr);
}

// `bytes` with the last line's checksum, FNV-1a of everything before it, made again.
std::string WithChecksumRedone(std::string bytes) {
  const size_t last_line = bytes.rfind('\n', bytes.size() - 2) + 1;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < last_line; ++i) {
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  bytes.replace(bytes.size() - 17, 16, hex);
  return bytes;
}

// Records written before photos, and then pages, were recorded still serve: no re-run after an
// upgrade has to make every thumbnail again. Page lines belong to the third format only.
TEST(BuildRecord, ReadsRecordsOfTheEarlierFormats) {
  BuildRecord entries_only(kFolder);
  entries_only.Put("out/image/b.jpg", {"copy name=b.jpg time=1600000000", "src/b.jpg",
                                       Stamp(13, 2048, 1, 2, 3, 4), Stamp(14, 2048, 5, 6, 7, 8)});
  entries_only.PutPhoto("src/b.jpg", {Stamp(13, 2048, 1, 2, 3, 4), "facts"});
  BuildRecord with_page = entries_only;
  with_page.PutPage("out/index.htm", Stamp(16, 10, 1, 2, 3, 4));
  const struct {
    char format;
    const BuildRecord& record;
    bool read;
  } cases[] = {
      {'1', entries_only, true}, {'2', entries_only, true}, {'3', entries_only, true},
      {'1', with_page, false},   {'2', with_page, false},   {'3', with_page, true},
  };
  for (const auto& c : cases) {
    std::string bytes = c.record.Serialize(kProgram);
    ASSERT_TRUE(bytes.starts_with("vellumix-build-record 3\n"));
    bytes[22] = c.format;
    const std::optional<BuildRecord> read =
        BuildRecord::Parse(WithChecksumRedone(bytes), kFolder, kProgram);
    ASSERT_EQ(read.has_value(), c.read) << c.format << " " << c.record.page_count();
    if (!read) continue;
    ASSERT_NE(read->Find("out/image/b.jpg"), nullptr);
    EXPECT_NE(read->PhotoFacts("src/b.jpg", Stamp(13, 2048, 1, 2, 3, 4)), nullptr);
    EXPECT_EQ(read->WrittenFiles(), c.record.WrittenFiles()) << c.format;
  }
}

// A record cut short anywhere, or with any one byte altered, is no record: never fewer entries,
// never an entry with another value.
TEST(BuildRecord, RefusesEveryCutAndEveryAlteredByte) {
  const std::string bytes = SampleRecord().Serialize(kProgram);
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(BuildRecord::Parse(bytes.substr(0, length), kFolder, kProgram)) << length;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (const unsigned char flip : {0x01, 0x10, 0x80}) {
      std::string altered = bytes;
      altered[i] = static_cast<char>(altered[i] ^ flip);
      EXPECT_FALSE(BuildRecord::Parse(altered, kFolder, kProgram)) << i << " ^ " << int{flip};
    }
  }
  EXPECT_FALSE(BuildRecord::Parse(bytes + bytes, kFolder, kProgram));
  EXPECT_FALSE(BuildRecord::Parse(bytes + "\n", kFolder, kProgram));
}

// A record of many photos goes out in bounded pieces whose checksum runs across them: the pieces
// together are the record, and it reads back whole.
TEST(BuildRecord, WritesALargeRecordInBoundedPieces) {
  BuildRecord record = SampleRecord();
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    record.Put("out/sub/t_" + name, {"thumbnail width=160 height=120", "src/" + name,
                                     Stamp(100 + i, 4096, 1600000000 + i, i, 1700000000, i),
                                     Stamp(9000 + i, 900, 1700000001, i, 1700000001, i)});
    record.PutPhoto("src/" + name, {Stamp(100 + i, 4096, 1600000000 + i, i, 1700000000, i),
                                    "2:m11:00:0:0:0:0:0:0:0:0:0:0:0:"});
  }
  std::string joined;
  size_t pieces = 0;
  ASSERT_TRUE(record.WriteTo(kProgram, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), size_t{65 << 10}) << "piece " << pieces;
    joined += piece;
    ++pieces;
    return true;
  }));
  EXPECT_GT(pieces, 4u);
  EXPECT_EQ(record.Serialize(kProgram), joined);
  const std::optional<BuildRecord> read = BuildRecord::Parse(joined, kFolder, kProgram);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), record.size());
  EXPECT_EQ(read->photo_count(), record.photo_count());
  EXPECT_EQ(read->WrittenFiles(), record.WrittenFiles());

  // A sink that refuses a piece ends the writing there.
  size_t offered = 0;
  EXPECT_FALSE(record.WriteTo(kProgram, [&](std::string_view) { return ++offered < 2; }));
  EXPECT_EQ(offered, 2u);
}

// Reading only the photos still checks the whole record: a cut or an altered byte in an entry or a
// page line refuses it, as a full read does.
TEST(BuildRecord, ReadsOnlyThePhotosOfAWholeRecord) {
  const BuildRecord record = SampleRecord();
  const std::string bytes = record.Serialize(kProgram);
  const std::optional<BuildRecord> photos =
      BuildRecord::Parse(bytes, kFolder, kProgram, /*photos_only=*/true);
  ASSERT_TRUE(photos.has_value());
  EXPECT_EQ(photos->size(), 0u);
  EXPECT_EQ(photos->page_count(), 0u);
  ASSERT_EQ(photos->photo_count(), record.photo_count());
  const FileStamp a = Stamp(11, 1535, 1600000001, 123456789, 1700000000, 0);
  ASSERT_NE(photos->PhotoFacts("src/a.jpg", a), nullptr);
  EXPECT_EQ(*photos->PhotoFacts("src/a.jpg", a), *record.PhotoFacts("src/a.jpg", a));

  for (size_t length = 0; length < bytes.size(); length += 7) {
    EXPECT_FALSE(BuildRecord::Parse(bytes.substr(0, length), kFolder, kProgram, true)) << length;
  }
  for (size_t i = 0; i < bytes.size(); i += 3) {
    std::string altered = bytes;
    altered[i] = static_cast<char>(altered[i] ^ 0x10);
    EXPECT_FALSE(BuildRecord::Parse(altered, kFolder, kProgram, true)) << i;
  }
}

TEST(BuildRecord, RefusesARecordOfAnotherFolderOrProgram) {
  const std::string bytes = SampleRecord().Serialize(kProgram);
  EXPECT_FALSE(BuildRecord::Parse(bytes, {kFolder.device, kFolder.inode + 1}, kProgram));
  EXPECT_FALSE(BuildRecord::Parse(bytes, {kFolder.device + 1, kFolder.inode}, kProgram));
  EXPECT_FALSE(BuildRecord::Parse(bytes, kFolder, "vellumix 9.10 libjpeg-turbo 2001005"));
  EXPECT_FALSE(BuildRecord::Parse(bytes, kFolder, ""));
}

class BuildRecordFilesTest : public ::testing::Test {
 protected:
  // A file written now, with its stamp.
  FileStamp Write(const std::string& relative, const std::string& bytes) {
    dir_.WriteFile(relative, bytes);
    return *StampOf(dir_.Path(relative));
  }
  TempDir dir_;
};

TEST_F(BuildRecordFilesTest, HoldsOnlyWhileOutputSourceAndKeyAreAsRecorded) {
  const FileStamp source = Write("a.jpg", "source");
  const std::string output = dir_.Path("t.jpg");
  BuildRecord record(kFolder);
  record.Put(output, {"key", "a.jpg", source, Write("t.jpg", "thumbnail")});

  EXPECT_TRUE(record.Holds(output, "key", "a.jpg", source));
  EXPECT_FALSE(record.Holds(output, "other key", "a.jpg", source));
  EXPECT_FALSE(record.Holds(output, "key", "b.jpg", source));
  FileStamp touched = source;
  touched.changed.tv_nsec ^= 1;
  EXPECT_FALSE(record.Holds(output, "key", "a.jpg", touched));
  EXPECT_FALSE(record.Holds(dir_.Path("u.jpg"), "key", "a.jpg", source));  // no entry

  WriteFileBytes(output, "thumbnail");  // the same bytes, but not the file recorded
  EXPECT_FALSE(record.Holds(output, "key", "a.jpg", source));
  std::filesystem::remove(output);
  EXPECT_FALSE(record.Holds(output, "key", "a.jpg", source));
}

TEST_F(BuildRecordFilesTest, SavedRecordLoadsForItsFolderOnly) {
  const std::string folder = dir_.Path("cache/vellumix");  // made by the save
  const BuildRecord record = SampleRecord();
  ASSERT_TRUE(SaveRecord(folder, record));
  EXPECT_EQ(RecordPath(folder, kFolder), folder + "/album-2049-131073.record");
  const std::optional<BuildRecord> loaded = LoadRecord(folder, kFolder);
  ASSERT_TRUE(loaded.has_value());
  ExpectSameEntries(record, *loaded);
  EXPECT_FALSE(LoadRecord(folder, {kFolder.device, kFolder.inode + 1}));
  // Only the record is left in the folder, no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

// A record that would come out larger than kMaxRecordBytes is not kept, and the one before it
// stays whole: the file is written as it is made, so a cut-off write must never take its name.
TEST_F(BuildRecordFilesTest, ARecordTooLargeLeavesTheEarlierOne) {
  const std::string folder = dir_.Path("cache/vellumix");
  const BuildRecord earlier = SampleRecord();
  ASSERT_TRUE(SaveRecord(folder, earlier));
  BuildRecord huge = SampleRecord();
  huge.PutPhoto("src/huge.jpg", {Stamp(99, 1, 1, 0, 1, 0), std::string(kMaxRecordBytes, 'x')});
  EXPECT_FALSE(SaveRecord(folder, huge));
  const std::optional<BuildRecord> loaded = LoadRecord(folder, kFolder);
  ASSERT_TRUE(loaded.has_value());
  ExpectSameEntries(earlier, *loaded);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left";
}

// Records list the path of every photo: the user's alone, in a folder of the user's alone. A home
// folder that is not there is not made for them.
TEST_F(BuildRecordFilesTest, RecordsArePrivateAndMakeNoHomeFolder) {
  const auto mode = [&](const std::string& relative) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(dir_.Path(relative).c_str(), &info)) << relative;
    return info.st_mode & 07777;
  };
  dir_.MakeDir("home");
  ASSERT_TRUE(SaveRecord(dir_.Path("home/.cache/vellumix"), SampleRecord()));
  EXPECT_EQ(0700u, mode("home/.cache"));
  EXPECT_EQ(0700u, mode("home/.cache/vellumix"));
  EXPECT_EQ(0600u, mode("home/.cache/vellumix/album-2049-131073.record"));

  // A folder an earlier version left open to all is closed, and a record it wrote replaced.
  dir_.MakeDir("old/vellumix");
  ASSERT_EQ(0, ::chmod(dir_.Path("old/vellumix").c_str(), 0755));
  dir_.WriteFile("old/vellumix/album-2049-131073.record", "earlier");
  ASSERT_EQ(0, ::chmod(dir_.Path("old/vellumix/album-2049-131073.record").c_str(), 0644));
  ASSERT_TRUE(SaveRecord(dir_.Path("old/vellumix"), SampleRecord()));
  EXPECT_EQ(0700u, mode("old/vellumix"));
  EXPECT_EQ(0600u, mode("old/vellumix/album-2049-131073.record"));

  EXPECT_FALSE(SaveRecord(dir_.Path("gone/.cache/vellumix"), SampleRecord()));
  EXPECT_FALSE(dir_.Exists("gone"));
}

TEST_F(BuildRecordFilesTest, NeitherLoadingNorSavingEverFails) {
  // A file where the record folder must go: nothing can be saved, nothing thrown.
  dir_.WriteFile("blocked", "x");
  EXPECT_FALSE(SaveRecord(dir_.Path("blocked"), SampleRecord()));
  EXPECT_FALSE(LoadRecord(dir_.Path("blocked"), kFolder));
  EXPECT_FALSE(LoadRecord(dir_.Path("missing"), kFolder));
  // A pipe in place of the record is refused without waiting for a writer.
  dir_.MakeDir("cache");
  ASSERT_EQ(::mkfifo(RecordPath(dir_.Path("cache"), kFolder).c_str(), 0600), 0);
  EXPECT_FALSE(LoadRecord(dir_.Path("cache"), kFolder));
}

TEST(RecordFolder, FollowsTheCacheFolderRules) {
  const struct {
    const char* xdg_cache_home;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/c", "/h", "/c/vellumix"},
      {"/c/", "/h", "/c//vellumix"},
      {nullptr, "/h", "/h/.cache/vellumix"},
      {"", "/h", "/h/.cache/vellumix"},
      {"relative", "/h", "/h/.cache/vellumix"},  // a relative value is ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {nullptr, "h", ""},
      {"relative", nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordFolder(c.xdg_cache_home, c.home), c.expected)
        << (c.xdg_cache_home ? c.xdg_cache_home : "(unset)") << " "
        << (c.home ? c.home : "(unset)");
  }
}

TEST(IsSettled, NeedsTheModificationTwoSecondsBeforeTheLook) {
  const struct timespec look = {1000, 500};
  const struct {
    time_t sec;
    long nsec;
    bool settled;
  } cases[] = {
      {998, 500, true},  {998, 499, true}, {997, 999999999, true}, {0, 0, true},
      {998, 501, false}, {999, 0, false},  {1000, 500, false},     {1001, 0, false},
  };
  for (const auto& c : cases) {
    FileStamp stamp;
    stamp.modified = {c.sec, c.nsec};
    EXPECT_EQ(IsSettled(stamp, look), c.settled) << c.sec << "." << c.nsec;
  }
}

}  // namespace
}  // namespace vellumix
