// SPDX-License-Identifier: GPL-2.0-or-later
// Runs with --prune after an earlier run into the same album: what the earlier run wrote and this
// one no longer makes goes, with a log line each, and nothing else; without --prune, in an
// HTML-only run or in a run that does not finish, nothing goes at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;

class PruneTest : public AlbumTest {
 protected:
  static constexpr std::time_t kSourceTime = 1'600'000'001;  // settled: the record vouches

  // The three sources, long settled, built once with the records in cache/.
  void SetUp() override {
    AlbumTest::SetUp();
    env_.emplace_back("XDG_CACHE_HOME", temp_.Path("cache"));
    AddThreeSources();
    for (const auto& [name, bytes] : sources_)
      SetModifiedTime(temp_.Path("src/" + name), kSourceTime);
    const CliResult first = Run();
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_EQ(FilesUnder("out"), kFullAlbum);
  }

  void RemovePhotoC() { fs::remove(temp_.Path("src/c.jpg")); }

  // The one record in cache/vellumix.
  std::string RecordFile() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(temp_.Path("cache/vellumix"))) {
      files.push_back(entry.path().string());
    }
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? "" : files.front();
  }

  const std::vector<std::string> kFullAlbum = {
      "out/image/a.jpg", "out/image/b.jpg",   "out/image/c.jpg", "out/index.htm",
      "out/menu.htm",    "out/sub/a.htm",     "out/sub/a.jpg",   "out/sub/b.htm",
      "out/sub/b.jpg",   "out/sub/blank.htm", "out/sub/c.htm",   "out/sub/c.jpg"};
  const std::vector<std::string> kWithoutC = {
      "out/image/a.jpg", "out/image/b.jpg", "out/index.htm", "out/menu.htm",     "out/sub/a.htm",
      "out/sub/a.jpg",   "out/sub/b.htm",   "out/sub/b.jpg", "out/sub/blank.htm"};
};

// The log of a finished run of the two photos a.jpg and B.JPG, with `removed` before its end.
std::string LogOfTwo(const std::vector<std::string>& removed) {
  std::vector<std::string> lines = {"a.jpg  →a.jpg/  →a.jpg/  →a.htm",
                                    "B.JPG  →b.jpg/  →b.jpg/  →b.htm", "→ menu.htm", "→ blank.htm",
                                    "→ index.htm"};
  for (const std::string& name : removed) lines.push_back("削除: " + name);
  lines.push_back("終了しました");
  std::string log = LogHead(2);
  for (const std::string& line : lines) log += line + "\n";
  return log;
}

TEST_F(PruneTest, ARemovedPhotosCopyThumbnailAndPageGoAfterTheIndexPage) {
  RemovePhotoC();
  const CliResult result = Run({"--prune"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, LogOfTwo({"image/c.jpg", "sub/c.htm", "sub/c.jpg"}));
  EXPECT_EQ(FilesUnder("out"), kWithoutC);
  // Nothing is left to prune, and the run logs as one without --prune.
  EXPECT_EQ(Run({"--prune"}).out, LogOfTwo({}));
}

// Without --prune nothing goes and the log is as it always was; the record still knows the
// leftovers, so a later run with --prune removes them.
TEST_F(PruneTest, WithoutPruneNothingGoesAndTheRecordRemembersForLater) {
  RemovePhotoC();
  const CliResult plain = Run();
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, LogOfTwo({}));
  EXPECT_EQ(FilesUnder("out"), kFullAlbum);
  EXPECT_EQ(Run({"--full", "--prune"}).out, LogOfTwo({"image/c.jpg", "sub/c.htm", "sub/c.jpg"}));
  EXPECT_EQ(FilesUnder("out"), kWithoutC);
}

// The lines of `result` from the index page's to the end.
std::vector<std::string> FromIndexPage(const CliResult& result) {
  std::vector<std::string> lines = result.lines;
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const auto index = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("→ index.htm");
  });
  return std::vector<std::string>(index, lines.end());
}

// The old names go when the pattern changes, and the old sub folder with its last file.
TEST_F(PruneTest, ChangedNamesGoAndSoDoesTheFolderTheyLeaveEmpty) {
  project_.Set("InOut", "SubDirName", "pages").Set("InOut", "ImgNameFormat", "p$SER_NO$");
  const CliResult result = Run({"--prune"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FromIndexPage(result),
            (std::vector<std::string>{"→ index.htm", "削除: image/a.jpg", "削除: image/b.jpg",
                                      "削除: image/c.jpg", "削除: sub/a.htm", "削除: sub/a.jpg",
                                      "削除: sub/b.htm", "削除: sub/b.jpg", "削除: sub/blank.htm",
                                      "削除: sub/c.htm", "削除: sub/c.jpg", "削除: sub/",
                                      "終了しました"}));
  EXPECT_FALSE(Exists("out/sub"));
  EXPECT_EQ(FilesUnder("out/image").size(), 3u);  // the copies under their new names
  EXPECT_TRUE(Exists("out/pages/blank.htm"));
}

// A leftover the user edited, by its size or only its time, stays, and so does a file the user
// put into the album's folders, and with them the folder.
TEST_F(PruneTest, WhatTheUserChangedOrAddedStays) {
  temp_.WriteFile("out/sub/notes.txt", "mine");
  temp_.WriteFile("out/sub/a.htm", Read("out/sub/a.htm") + "<p>my note</p>");
  SetModifiedTime(temp_.Path("out/sub/b.jpg"), kSourceTime);
  project_.Set("InOut", "SubDirName", "pages");
  const CliResult result = Run({"--prune"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FromIndexPage(result),
            (std::vector<std::string>{"→ index.htm", "削除: sub/a.jpg", "削除: sub/b.htm",
                                      "削除: sub/blank.htm", "削除: sub/c.htm", "削除: sub/c.jpg",
                                      "終了しました"}));
  EXPECT_EQ(FilesUnder("out/sub"),
            (std::vector<std::string>{"out/sub/a.htm", "out/sub/b.jpg", "out/sub/notes.txt"}));
}

// A run that does not finish removes nothing: an abort before the first write, a failure at a
// photo; nor does an HTML-only run, which never prunes.
struct NothingCase {
  std::string name;
  std::function<void(TempDir&, ProjectFile&)> change;
  std::vector<std::string> options;
  int status;
};
// The case's name, for the test's name, instead of its bytes.
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class PruneNothingTest : public PruneTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(PruneNothingTest, LeavesTheLeftoversAlone) {
  RemovePhotoC();
  GetParam().change(temp_, project_);
  const CliResult result = Run(GetParam().options);
  EXPECT_EQ(result.status, GetParam().status) << result.out << result.err;
  EXPECT_EQ(result.out.find("削除"), std::string::npos) << result.out;
  EXPECT_TRUE(Exists("out/image/c.jpg"));
  EXPECT_TRUE(Exists("out/sub/c.jpg"));
  EXPECT_TRUE(Exists("out/sub/c.htm"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PruneNothingTest,
    ::testing::Values(NothingCase{"AbortedForTwoPhotosOfOneName",
                                  [](TempDir&, ProjectFile& p) {
                                    p.Set("InOut", "ImgNameFormat", "same");
                                  },
                                  {"--prune"},
                                  1},
                      NothingCase{"FailedAtACopyThatCannotBeWritten",
                                  [](TempDir& t, ProjectFile&) {
                                    fs::remove(t.Path("out/image/b.jpg"));
                                    t.MakeDir("out/image/b.jpg");
                                  },
                                  {"--prune"},
                                  2},
                      NothingCase{"HtmlOnly", [](TempDir&, ProjectFile&) {}, {"-H", "--prune"}, 0}),
    CaseName<NothingCase>);

// A dry run lists what the run would remove, after the pages, and touches nothing, the record
// included.
TEST_F(PruneTest, ADryRunListsWhatWouldGoAndWritesNothing) {
  RemovePhotoC();
  // The album and the record; the project is written anew by every run.
  const auto snapshot = [&] {
    return std::pair(TreeSnapshot(temp_.Path("out")), TreeSnapshot(temp_.Path("cache")));
  };
  const auto before = snapshot();
  const CliResult result = Run({"--dry-run", "--prune"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FromIndexPage(result),
            (std::vector<std::string>{"→ index.htm [書き込み]", "image/c.jpg [削除]",
                                      "sub/c.htm [削除]", "sub/c.jpg [削除]",
                                      "ドライランを終了しました: 何も書き込んでいません"}));
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace vellumix::testing
