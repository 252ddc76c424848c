// SPDX-License-Identifier: GPL-2.0-or-later
// HTML-only runs over an earlier full run: they rewrite every page and no image, and stop at the
// first image whose copy or thumbnail is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/files.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;

class HtmlOnlyTest : public AlbumTest {
 protected:
  static constexpr std::time_t kOldTime = 1000000000;  // 2001, long before any run here

  // A full run, then every image and thumbnail dated back and every page made stale, so that
  // the HTML-only run shows what it rewrites.
  void SetUp() override {
    AlbumTest::SetUp();
    AddThreeSources();
    const CliResult full = Run();
    ASSERT_EQ(full.status, 0) << full.out << full.err;
    for (const auto& entry : fs::recursive_directory_iterator(temp_.Path("out"))) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      const std::string relative = entry.path().lexically_relative(temp_.Root()).string();
      if (entry.path().extension() == ".htm") {
        pages_[relative] = Read(relative);
        temp_.WriteFile(relative, "stale");
      } else {
        testing::SetModifiedTime(path, kOldTime);
        images_[relative] = Read(relative);
      }
    }
    ASSERT_EQ(pages_.size(), 6u);
    ASSERT_EQ(images_.size(), 6u);
  }

  void ExpectImagesUntouched() {
    for (const auto& [relative, bytes] : images_) {
      EXPECT_EQ(Read(relative), bytes) << relative;
      EXPECT_EQ(testing::StatOf(temp_.Path(relative)).st_mtim.tv_sec, kOldTime) << relative;
    }
  }

  std::map<std::string, std::string> pages_;   // as the full run wrote them
  std::map<std::string, std::string> images_;  // images and thumbnails
};

TEST_F(HtmlOnlyTest, RewritesThePagesAndNoImage) {
  const CliResult result = RunHtmlOnly();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(
      result.out,
      LogHead(3) + LogText({"a.jpg/  →a.htm", "B.JPG/  →b.htm", "c.jpg/  →c.htm"}) + LogTail());
  for (const auto& [relative, bytes] : pages_) EXPECT_EQ(Read(relative), bytes) << relative;
  EXPECT_EQ(Read("out/index.htm"), kIndexPage);
  ExpectImagesUntouched();
}

struct MissingFileCase {
  const char* name;
  const char* deleted;
  std::string image_lines;  // through the image that misses its file
  const char* message;
  std::vector<std::string> rewritten;  // pages of the images before it
};
void PrintTo(const MissingFileCase& c, std::ostream* os) { *os << c.name; }

class HtmlOnlyMissingFileTest : public HtmlOnlyTest,
                                public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(HtmlOnlyMissingFileTest, AbortsAtTheImageAfterWritingEarlierPages) {
  const MissingFileCase& c = GetParam();
  fs::remove(temp_.Path(c.deleted));
  images_.erase(c.deleted);
  const CliResult result = RunHtmlOnly();

  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, LogHead(3) + c.image_lines + LogText({c.message, "中断しました"}));
  for (const auto& [relative, bytes] : pages_) {
    const bool rewritten =
        std::find(c.rewritten.begin(), c.rewritten.end(), relative) != c.rewritten.end();
    EXPECT_EQ(Read(relative), rewritten ? bytes : "stale") << relative;
  }
  ExpectImagesUntouched();
}

INSTANTIATE_TEST_SUITE_P(Missing, HtmlOnlyMissingFileTest,
                         ::testing::Values(MissingFileCase{"ExportedImage",
                                                           "out/image/b.jpg",
                                                           LogText({"a.jpg/  →a.htm", "B.JPG"}),
                                                           "エラー: 画像ファイルがありません",
                                                           {"out/sub/a.htm"}},
                                           MissingFileCase{"Thumbnail",
                                                           "out/sub/c.jpg",
                                                           LogText({"a.jpg/  →a.htm",
                                                                    "B.JPG/  →b.htm", "c.jpg"}),
                                                           "エラー: サムネイルがありません",
                                                           {"out/sub/a.htm", "out/sub/b.htm"}}),
                         CaseName<MissingFileCase>);

}  // namespace
}  // namespace vellumix::testing
