// SPDX-License-Identifier: GPL-2.0-or-later
// Runs that leave thumbnails and copies alone when they are already right. After every kind of
// change between two runs, the run that relies on the build record must give exactly what a
// run with --full gives on a twin of the same folder: the same exit status, log and error text,
// and the same output tree (every file's bytes, and the copies' times). Which thumbnails and
// copies it wrote anew is checked too, by their inodes: every write puts a new file in place.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builder/build_record.h"
#include "platform/file_system.h"
#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;

// Long ago, on an odd second and with nanoseconds: the copies' times show the two-second
// rounding, and the sources are long settled.
constexpr std::time_t kSourceTime = 1'600'000'001;
constexpr long kSourceNanoseconds = 123'456'789;

// Copies the folder `from` into `to` with every file's modification time, leaving out `skip`.
void CopyTree(const std::string& from, const std::string& to, const std::string& skip) {
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = it->path().lexically_relative(from);
    if (relative == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path target = fs::path(to) / relative;
    if (it->is_directory()) {
      fs::create_directories(target);
    } else {
      fs::copy_file(it->path(), target);
      const struct stat info = StatOf(it->path());
      SetModifiedTime(target, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    }
  }
}

using OutputTree = std::map<std::string, FileSnapshot>;  // by path under the folder

// The same files with the same bytes, and the copies in image/ with the same times: only the
// thumbnails' and pages' times, which are the moment they were written, may differ.
::testing::AssertionResult SameTree(const OutputTree& expected, const OutputTree& actual) {
  std::vector<std::string> differences;
  for (const auto& [path, file] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      differences.push_back(path + " missing");
    } else if (it->second.bytes != file.bytes) {
      differences.push_back(path + " has other bytes");
    } else if (path.starts_with("image/") &&
               (it->second.info.st_mtim.tv_sec != file.info.st_mtim.tv_sec ||
                it->second.info.st_mtim.tv_nsec != file.info.st_mtim.tv_nsec)) {
      differences.push_back(path + " has another time");
    }
  }
  for (const auto& [path, file] : actual) {
    if (!expected.contains(path)) differences.push_back(path + " is extra");
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const auto& difference : differences) failure << difference << "; ";
  return failure;
}

// The thumbnails and copies (not the pages) that are new files in `after`.
std::set<std::string> Rewritten(const OutputTree& before, const OutputTree& after) {
  std::set<std::string> rewritten;
  for (const auto& [path, file] : after) {
    if (path.ends_with(".htm")) continue;
    const auto it = before.find(path);
    if (it == before.end() || it->second.info.st_ino != file.info.st_ino) rewritten.insert(path);
  }
  return rewritten;
}

constexpr std::string_view kIndexTemplate =
    "<!--THUMBNAIL-->\n"
    "<td><img src=\"$SRC$\" width=\"$WIDTH$\" height=\"$HEIGHT$\">"
    "$IMG_FNAME$ $IMG_FSIZE$ $IMG_WIDTH$x$IMG_HEIGHT$</td>\n"
    "<!--THUMBNAIL-->\n";
constexpr std::string_view kImageTemplate =
    "<img src=\"$IMG_SRC$\" width=\"$IMG_WIDTH$\" height=\"$IMG_HEIGHT$\"> $IMG_FSIZE$KB\n";

// An album in a temp folder: photos in src/ (or out/image/ for renaming in place), the album in
// out/, the records in cache/.
class Album {
 public:
  Album() {
    project_.Set("InOut", "ImgSrcDir", "src/")
        .Set("InOut", "OutputDir", "out/")
        .Set("InOut", "SubDirName", "sub")
        .Set("InOut", "ImgDirName", "image")
        .Set("Thumbnail", "Width", "24")
        .Set("Thumbnail", "Height", "24")
        .Set("Thumbnail", "Percent", "0")
        .Set("Thumbnail", "Quality", "90")
        .Set("Thumbnail", "Column", "2")
        .Set("Thumbnail", "FillSpace", "1")
        .Set("Thumbnail", "SpaceColor", "255")
        .Set("Template", "IndexPage", "index.tpl")
        .Set("Template", "ImagePage", "image.tpl");
    temp_.WriteFile("index.tpl", kIndexTemplate);
    temp_.WriteFile("image.tpl", kImageTemplate);
    temp_.MakeDir("out/image");
  }

  // Three photos of different kinds: 4:2:0, 4:4:4 and progressive.
  void AddThreeSources() {
    AddSource("a.jpg", MakeTestJpeg(64, 48));
    AddSource("b.jpg", MakeTestJpeg(48, 64, {.sampling = Sampling::k444}));
    AddSource("c.jpg", MakeTestJpeg(40, 30, {.progressive = true}));
  }

  // The photos lie in the image folder and are renamed there.
  void RenameInPlace() {
    source_folder_ = "out/image/";
    project_.Set("InOut", "ImgSrcDir", "out/image/").Set("InOut", "ImgNameFormat", "photo$SER_NO$");
  }

  void SetThumbnail(const std::string& key, const std::string& value) {
    project_.Set("Thumbnail", key, value);
  }
  void SetInOut(const std::string& key, const std::string& value) {
    project_.Set("InOut", key, value);
  }
  // An album without thumbnails: the project has no Thumbnail section.
  void NoThumbnails() { project_.RemoveSection("Thumbnail"); }

  // A source photo, modified long ago.
  void AddSource(const std::string& name, const std::string& bytes) {
    temp_.WriteFile(source_folder_ + name, bytes);
    SetModifiedTime(temp_.Path(source_folder_ + name), kSourceTime, kSourceNanoseconds);
  }

  CliResult Run(std::vector<std::string> options = {}) {
    WriteProject();
    options.push_back("album.prj");
    return RunCli(temp_.Root(), options, Env(temp_));
  }

  // The one record in the album's cache.
  std::string RecordFile() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(temp_.Path("cache/vellumix"))) {
      files.push_back(entry.path().string());
    }
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? "" : files.front();
  }

  // Runs on a twin of the folder as it is now with --full and its own empty cache, then runs
  // here relying on the record; both must come out the same. Returns the thumbnails and copies
  // the run here wrote.
  std::set<std::string> RunAndCompareWithFullRun() {
    WriteProject();
    TempDir twin;
    CopyTree(temp_.Root(), twin.Root(), "cache");
    const CliResult full = RunCli(twin.Root(), {"--full", "album.prj"}, Env(twin));

    const OutputTree before = SnapshotTree(temp_.Path("out"));
    const CliResult result = Run();
    const OutputTree after = SnapshotTree(temp_.Path("out"));

    EXPECT_EQ(result.status, full.status) << result.out << result.err;
    EXPECT_EQ(result.out, full.out);
    EXPECT_EQ(result.err, full.err);
    EXPECT_TRUE(SameTree(SnapshotTree(twin.Path("out")), after));
    return Rewritten(before, after);
  }

  OutputTree Tree() const { return SnapshotTree(temp_.Path("out")); }

  TempDir temp_;

 private:
  static std::vector<std::pair<std::string, std::string>> Env(const TempDir& dir) {
    return {{"XDG_CACHE_HOME", dir.Path("cache")}, {"VELLUMIX_CODEPAGE", "utf-8"}};
  }

  void WriteProject() { project_.WriteTo(temp_, "album.prj"); }

  ProjectFile project_;
  std::string source_folder_ = "src/";
};

const std::set<std::string> kNothing;
const std::set<std::string> kAllThumbnails = {"sub/a.jpg", "sub/b.jpg", "sub/c.jpg"};
const std::set<std::string> kAllCopies = {"image/a.jpg", "image/b.jpg", "image/c.jpg"};
const std::set<std::string> kEverything = {"image/a.jpg", "image/b.jpg", "image/c.jpg",
                                           "sub/a.jpg",   "sub/b.jpg",   "sub/c.jpg"};

// Gives the file other bytes of the same size, inside the entropy-coded data of a JPEG, and puts
// its modification time back; `in_place` keeps its inode too.
void ReplaceKeepingSizeAndTime(const std::string& path, bool in_place) {
  const struct stat old = StatOf(path);
  std::string bytes = ReadFileBytes(path);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
  if (in_place) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  } else {
    WriteFileBytes(path, bytes);
  }
  SetModifiedTime(path, old.st_mtim.tv_sec, old.st_mtim.tv_nsec);
  ASSERT_EQ(StatOf(path).st_size, old.st_size);
}

TEST(IncrementalRun, EveryKindOfChangeGivesWhatAFullRunGives) {
  const struct {
    const char* name;
    std::function<void(Album&)> change;
    std::set<std::string> rewritten;
  } cases[] = {
      {"nothing changed", [](Album&) {}, kNothing},
      {"a source replaced by another file of its size and time",
       [](Album& a) { ReplaceKeepingSizeAndTime(a.temp_.Path("src/b.jpg"), false); },
       {"image/b.jpg", "sub/b.jpg"}},
      {"a source rewritten in place, its time put back",
       [](Album& a) { ReplaceKeepingSizeAndTime(a.temp_.Path("src/b.jpg"), true); },
       {"image/b.jpg", "sub/b.jpg"}},
      {"a source's time changed",
       [](Album& a) { SetModifiedTime(a.temp_.Path("src/c.jpg"), kSourceTime + 3601, 0); },
       {"image/c.jpg", "sub/c.jpg"}},
      {"the quality changed", [](Album& a) { a.SetThumbnail("Quality", "70"); }, kAllThumbnails},
      {"the box changed", [](Album& a) { a.SetThumbnail("Width", "30"); }, kAllThumbnails},
      {"the padding colour changed", [](Album& a) { a.SetThumbnail("SpaceColor", "0"); },
       kAllThumbnails},
      {"the padding switched off", [](Album& a) { a.SetThumbnail("FillSpace", "0"); },
       kAllThumbnails},
      {"sized by percent", [](Album& a) { a.SetThumbnail("Percent", "25"); }, kAllThumbnails},
      {"smoothing switched on", [](Album& a) { a.SetThumbnail("Smooth", "1"); }, kAllThumbnails},
      {"the column count changed, which no picture shows",
       [](Album& a) { a.SetThumbnail("Column", "3"); }, kNothing},
      {"a thumbnail edited",
       [](Album& a) { a.temp_.WriteFile("out/sub/a.jpg", "edited"); },
       {"sub/a.jpg"}},
      {"a thumbnail edited in place, its size and time put back",
       [](Album& a) { ReplaceKeepingSizeAndTime(a.temp_.Path("out/sub/c.jpg"), true); },
       {"sub/c.jpg"}},
      {"a copy edited in place, its size and time put back",
       [](Album& a) { ReplaceKeepingSizeAndTime(a.temp_.Path("out/image/a.jpg"), true); },
       {"image/a.jpg"}},
      {"a thumbnail removed",
       [](Album& a) { fs::remove(a.temp_.Path("out/sub/b.jpg")); },
       {"sub/b.jpg"}},
      {"a copy replaced by a folder",
       [](Album& a) {
         fs::remove(a.temp_.Path("out/image/b.jpg"));
         a.temp_.MakeDir("out/image/b.jpg");
       },
       kNothing},  // the copy cannot be written: a failure at the same photo in both runs
      {"copies stripped of their location", [](Album& a) { a.SetInOut("StripLocation", "1"); },
       kAllCopies},
      // Every copy is made by the new rules, also c.jpg, which is not larger than them.
      {"copies made smaller", [](Album& a) { a.SetInOut("CopySize", "50"); }, kAllCopies},
      {"the copies' quality changed, which only copies made smaller use",
       [](Album& a) { a.SetInOut("CopyQuality", "50"); }, kNothing},
      {"a photo added",
       [](Album& a) { a.AddSource("bb.jpg", MakeTestJpeg(30, 40)); },
       {"image/bb.jpg", "sub/bb.jpg"}},
      {"a photo removed", [](Album& a) { fs::remove(a.temp_.Path("src/a.jpg")); }, kNothing},
      {"a photo that is no JPEG any more", [](Album& a) { a.AddSource("b.jpg", "not a photo"); },
       kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Album album;
    album.AddThreeSources();
    ASSERT_EQ(album.Run().status, 0);
    c.change(album);
    EXPECT_EQ(album.RunAndCompareWithFullRun(), c.rewritten);
    // What this run left is recorded in turn: the next run has nothing to write.
    const OutputTree before = album.Tree();
    album.Run();
    EXPECT_EQ(Rewritten(before, album.Tree()), kNothing);
  }
}

// A record only ever saves work: whatever is wrong with it, the run writes everything, as a run
// without one does, and leaves a good record for the next run.
TEST(IncrementalRun, ARecordThatCannotBeTrustedIsIgnored) {
  const auto rewrite = [](const std::string& path, const std::function<void(std::string&)>& edit) {
    std::string bytes = ReadFileBytes(path);
    edit(bytes);
    fs::remove(path);
    WriteFileBytes(path, bytes);
  };
  const struct {
    const char* name;
    std::function<void(Album&, const std::string& record)> spoil;
  } cases[] = {
      {"cut short",
       [&](Album&, const std::string& record) {
         rewrite(record, [](std::string& b) { b.resize(b.size() / 2); });
       }},
      {"cut before its last byte",
       [&](Album&, const std::string& record) {
         rewrite(record, [](std::string& b) { b.pop_back(); });
       }},
      {"a digit changed",
       [&](Album&, const std::string& record) {
         rewrite(record, [](std::string& b) {
           const size_t digit = b.find_first_of("0123456789", b.size() / 2);
           b[digit] = b[digit] == '9' ? '8' : static_cast<char>(b[digit] + 1);
         });
       }},
      {"empty",
       [&](Album&, const std::string& record) {
         rewrite(record, [](std::string& b) { b.clear(); });
       }},
      {"not a record at all",
       [&](Album&, const std::string& record) {
         rewrite(record, [](std::string& b) { b = std::string(5000, '\xff'); });
       }},
      {"written by another version",
       [](Album& a, const std::string& record) {
         const FileId folder = *IdOf(a.temp_.Path("out"));
         const auto parsed = BuildRecord::Parse(ReadFileBytes(record), folder, ProgramIdentity());
         ASSERT_TRUE(parsed.has_value());
         WriteFileBytes(record, parsed->Serialize("vellumix 0.0.1 libjpeg-turbo 2001005"));
       }},
      {"another album's",
       [](Album& a, const std::string& record) {
         // Made for a folder of the same relative layout, so that every path in it matches.
         Album other;
         other.AddThreeSources();
         ASSERT_EQ(other.Run().status, 0);
         fs::copy_file(other.RecordFile(), record, fs::copy_options::overwrite_existing);
         (void)a;
       }},
      {"larger than any record is read",
       [](Album&, const std::string& record) {
         ASSERT_EQ(::truncate(record.c_str(), static_cast<off_t>(kMaxRecordBytes) + 1), 0);
       }},
      {"a pipe in its place, which must not hold the run",
       [](Album&, const std::string& record) {
         fs::remove(record);
         ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Album album;
    album.AddThreeSources();
    ASSERT_EQ(album.Run().status, 0);
    c.spoil(album, album.RecordFile());
    EXPECT_EQ(album.RunAndCompareWithFullRun(), kEverything);
    const OutputTree before = album.Tree();
    EXPECT_EQ(album.Run().status, 0);
    EXPECT_EQ(Rewritten(before, album.Tree()), kNothing);
  }
}

TEST(IncrementalRun, AFolderInPlaceOfTheRecordOnlyCostsTheSavedWork) {
  Album album;
  album.AddThreeSources();
  ASSERT_EQ(album.Run().status, 0);
  const std::string record = album.RecordFile();
  fs::remove(record);
  fs::create_directory(record);
  EXPECT_EQ(album.RunAndCompareWithFullRun(), kEverything);
  EXPECT_TRUE(fs::is_directory(record));
}

TEST(IncrementalRun, FullWritesEverythingAndLeavesARecord) {
  Album album;
  album.AddThreeSources();
  ASSERT_EQ(album.Run().status, 0);
  OutputTree before = album.Tree();
  ASSERT_EQ(album.Run({"--full"}).status, 0);
  EXPECT_EQ(Rewritten(before, album.Tree()), kEverything);

  // A first run with --full leaves a record too.
  Album fresh;
  fresh.AddThreeSources();
  ASSERT_EQ(fresh.Run({"--full"}).status, 0);
  before = fresh.Tree();
  ASSERT_EQ(fresh.Run().status, 0);
  EXPECT_EQ(Rewritten(before, fresh.Tree()), kNothing);
}

// An HTML-only run writes no image, so the record stays true, and it is left as it was.
TEST(IncrementalRun, HtmlOnlyRunsLeaveTheRecordAlone) {
  Album album;
  album.AddThreeSources();
  ASSERT_EQ(album.Run().status, 0);
  const std::string record = ReadFileBytes(album.RecordFile());
  album.SetThumbnail("Quality", "60");
  const OutputTree before = album.Tree();
  ASSERT_EQ(album.Run({"-H"}).status, 0);
  EXPECT_EQ(Rewritten(before, album.Tree()), kNothing);
  EXPECT_EQ(ReadFileBytes(album.RecordFile()), record);
  EXPECT_EQ(album.RunAndCompareWithFullRun(), kAllThumbnails);
}

// A record of the second format, which knew no pages, still serves after an upgrade: nothing is
// made again, and the record is written anew in the third format, pages and all.
TEST(IncrementalRun, ARecordOfTheSecondFormatStillServes) {
  Album album;
  album.AddThreeSources();
  ASSERT_EQ(album.Run().status, 0);
  const std::string record = album.RecordFile();
  std::string bytes = ReadFileBytes(record);
  ASSERT_TRUE(bytes.starts_with("vellumix-build-record 3\n"));
  // The second format's record: no page lines, the number of lines and the checksum made again.
  std::string body = "vellumix-build-record 2\n";
  size_t lines = 0;
  size_t pages = 0;
  for (size_t start = body.size(), end; (end = bytes.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = bytes.substr(start, end - start + 1);
    if (line.starts_with("end ")) break;
    if (line.starts_with("page ")) {
      ++pages;
      continue;
    }
    body += line;
    lines += line.starts_with("entry ") || line.starts_with("photo ") ? 1 : 0;
  }
  ASSERT_EQ(pages, 4u);  // three image pages and the index page
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  fs::remove(record);
  WriteFileBytes(record, body + "end " + std::to_string(lines) + " " + hex + "\n");

  EXPECT_EQ(album.RunAndCompareWithFullRun(), kNothing);
  EXPECT_TRUE(ReadFileBytes(album.RecordFile()).starts_with("vellumix-build-record 3\n"));
  EXPECT_NE(ReadFileBytes(album.RecordFile()).find("\npage "), std::string::npos);
}

// A file system keeps times in steps: a photo written again within the step in which a run
// looked at it would keep its stamp. So a photo changed just now is made again by the next run,
// until it has settled.
TEST(IncrementalRun, APhotoChangedJustNowIsMadeAgainNextTime) {
  Album album;
  album.AddThreeSources();
  album.temp_.WriteFile("src/new.jpg", MakeTestJpeg(20, 20));
  ASSERT_EQ(album.Run().status, 0);
  EXPECT_EQ(album.RunAndCompareWithFullRun(),
            (std::set<std::string>{"image/new.jpg", "sub/new.jpg"}));
}

// Without thumbnails nothing is decoded, and the copies alone are left as they are.
TEST(IncrementalRun, CopiesOfAnAlbumWithoutThumbnails) {
  Album album;
  album.NoThumbnails();
  album.AddThreeSources();
  ASSERT_EQ(album.Run().status, 0);
  EXPECT_EQ(album.RunAndCompareWithFullRun(), kNothing);
  SetModifiedTime(album.temp_.Path("src/a.jpg"), kSourceTime - 1, 0);
  EXPECT_EQ(album.RunAndCompareWithFullRun(), (std::set<std::string>{"image/a.jpg"}));
}

// Renaming in place moves the photos: their thumbnails were made from the old names, so the next
// run makes them once more, and from then on nothing.
TEST(IncrementalRun, PhotosRenamedInPlace) {
  Album album;
  album.RenameInPlace();
  album.AddThreeSources();
  ASSERT_EQ(album.Run().status, 0);
  ASSERT_TRUE(album.temp_.Exists("out/image/photo003.jpg"));
  const std::set<std::string> thumbnails = {"sub/photo001.jpg", "sub/photo002.jpg",
                                            "sub/photo003.jpg"};
  EXPECT_EQ(album.RunAndCompareWithFullRun(), thumbnails);
  EXPECT_EQ(album.RunAndCompareWithFullRun(), kNothing);
  album.SetThumbnail("Quality", "50");
  EXPECT_EQ(album.RunAndCompareWithFullRun(), thumbnails);
}

// The pages that are new files in `after`: every write puts a new file in place, so a page left
// alone keeps its inode and its times.
std::set<std::string> RewrittenPages(const OutputTree& before, const OutputTree& after) {
  std::set<std::string> rewritten;
  for (const auto& [path, file] : after) {
    if (!path.ends_with(".htm")) continue;
    const auto it = before.find(path);
    if (it == before.end() || it->second.info.st_ino != file.info.st_ino ||
        it->second.info.st_mtim.tv_nsec != file.info.st_mtim.tv_nsec ||
        it->second.info.st_mtim.tv_sec != file.info.st_mtim.tv_sec) {
      rewritten.insert(path);
    }
  }
  return rewritten;
}

// A page is written only when its text is not what the file already holds, whatever kind of run
// makes it; the log and the album are those of a run that writes every page.
TEST(IncrementalRun, PagesAreWrittenOnlyWhenTheirTextChanges) {
  // Each page names its neighbours only: a photo added at the end changes its new neighbour's
  // page, its own and the index, nothing else.
  constexpr std::string_view kLinkedImageTemplate =
      "<img src=\"$IMG_SRC$\" width=\"$IMG_WIDTH$\">\n"
      "<!--IF_FIRST--><!--ELSE--><a href=\"$PREV_PAGE$\">prev</a><!--ENDIF-->\n"
      "<!--IF_LAST--><!--ELSE--><a href=\"$NEXT_PAGE$\">next</a><!--ENDIF-->\n";
  const std::set<std::string> all_pages = {"index.htm", "sub/a.htm", "sub/b.htm", "sub/c.htm"};
  const struct {
    const char* name;
    std::function<void(Album&)> change;
    std::vector<std::string> options;
    std::set<std::string> rewritten;
  } cases[] = {
      {"nothing changed", [](Album&) {}, {}, {}},
      {"nothing changed, pages only", [](Album&) {}, {"-H"}, {}},
      {"nothing changed, everything written", [](Album&) {}, {"--full"}, {}},
      {"a photo added at the end",
       [](Album& a) { a.AddSource("d.jpg", MakeTestJpeg(30, 40)); },
       {},
       {"index.htm", "sub/c.htm", "sub/d.htm"}},
      {"a photo of another width",
       [](Album& a) { a.AddSource("b.jpg", MakeTestJpeg(50, 64)); },
       {},
       {"index.htm", "sub/b.htm"}},
      {"the image template changed by one byte",
       [&](Album& a) { a.temp_.WriteFile("image.tpl", std::string(kLinkedImageTemplate) + " "); },
       {"-H"},
       {"sub/a.htm", "sub/b.htm", "sub/c.htm"}},
      {"a page edited by hand, same size",
       [](Album& a) {
         std::string page = a.temp_.ReadFile("out/sub/a.htm");
         page[0] = '<' == page[0] ? '(' : '<';
         a.temp_.WriteFile("out/sub/a.htm", page);
       },
       {"-H"},
       {"sub/a.htm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Album album;
    album.temp_.WriteFile("image.tpl", kLinkedImageTemplate);
    album.AddThreeSources();
    ASSERT_EQ(album.Run().status, 0);
    c.change(album);
    // What a run that writes every page gives: the same log, the same bytes.
    TempDir twin;
    CopyTree(album.temp_.Root(), twin.Root(), "cache");
    for (const std::string& page : all_pages) fs::remove(twin.Path("out/" + page));
    std::vector<std::string> options = c.options;
    options.push_back("album.prj");
    const CliResult full =
        RunCli(twin.Root(), options,
               {{"VELLUMIX_CODEPAGE", "utf-8"}, {"XDG_CACHE_HOME", twin.Path("cache")}});

    const OutputTree before = album.Tree();
    const CliResult result = album.Run(c.options);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, full.out);
    EXPECT_EQ(FileBytesUnder(album.temp_.Path("out")), FileBytesUnder(twin.Path("out")));
    EXPECT_EQ(RewrittenPages(before, album.Tree()), c.rewritten);
  }
}

}  // namespace
}  // namespace vellumix::testing
