// SPDX-License-Identifier: GPL-2.0-or-later
// Which files are the album's photos and in which order they come: "*.jpeg" beside "*.jpg", by
// name, by capture date or file time, reversed; and the copy rules a project whose photos are
// renamed where they stand cannot follow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <string>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;

class AlbumOrderTest : public AlbumTest {
 protected:
  // A photo whose file was last written at `days` days after 2000-01-01, noon UTC.
  void AddDatedSource(const std::string& name, int days) {
    AddSource(name, MakeSolidJpeg(16, 16, 90, 90, 90));
    const std::time_t time = 946728000 + std::time_t{days} * 86400;
    const struct timeval times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimes(temp_.Path("src/" + name).c_str(), times), 0);
  }

  // The names of the photos in the order of the run's log.
  static std::vector<std::string> Order(const CliResult& result) {
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(result.out)) {
      const size_t arrow = line.find("  →");
      if (arrow != std::string::npos && line.find(".jpg", arrow) != std::string::npos) {
        names.push_back(line.substr(0, arrow));
      }
    }
    return names;
  }
};

TEST_F(AlbumOrderTest, JpegNamesAreCollectedAndCopiedAsJpg) {
  AddSource("a.JPEG", MakeSolidJpeg(16, 16, 200, 0, 0));
  AddSource("b.jpg", MakeSolidJpeg(16, 16, 0, 200, 0));
  AddSource("c.jpe", MakeSolidJpeg(16, 16, 0, 0, 200));  // not a name the album takes
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(Order(result), (std::vector<std::string>{"a.JPEG", "b.jpg"}));
  EXPECT_EQ(Read("out/image/a.jpg"), sources_["a.JPEG"]);
  EXPECT_EQ(Read("out/image/b.jpg"), sources_["b.jpg"]);
}

TEST_F(AlbumOrderTest, APhotoAsJpgAndAsJpegIsRefusedBeforeAnythingIsWritten) {
  AddSource("a.jpg", MakeSolidJpeg(16, 16, 200, 0, 0));
  AddSource("a.jpeg", MakeSolidJpeg(16, 16, 0, 200, 0));
  const CliResult result = Run();

  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.out, HasSubstr("出力ファイル名が重複しています: "));
  EXPECT_THAT(result.out, HasSubstr("out/image/a.jpg"));
  EXPECT_FALSE(Exists("out"));
}

TEST_F(AlbumOrderTest, OrdersByDateOrFileTimeAndNumbersInThatOrder) {
  AddDatedSource("a.jpg", 300);                      // only its file time: 2000-10-27
  AddDatedSource("IMG_20000301_120000.jpg", 1000);  // named 2000-03-01, written later
  AddDatedSource("c.jpg", 10);                       // only its file time: 2000-01-11
  AddDatedSource("d.jpg", 300);                      // the same file time as a.jpg
  project_.Set("InOut", "ImgNameFormat", "p$SER_NO$");

  struct OrderCase {
    const char* sort_by;
    bool reverse;
    std::vector<std::string> order;
  };
  const OrderCase cases[] = {
      {"name", false, {"a.jpg", "c.jpg", "d.jpg", "IMG_20000301_120000.jpg"}},
      {"date", false, {"c.jpg", "IMG_20000301_120000.jpg", "a.jpg", "d.jpg"}},
      {"mtime", false, {"c.jpg", "a.jpg", "d.jpg", "IMG_20000301_120000.jpg"}},
      {"Date", true, {"d.jpg", "a.jpg", "IMG_20000301_120000.jpg", "c.jpg"}},
      {"nonsense", false, {"a.jpg", "c.jpg", "d.jpg", "IMG_20000301_120000.jpg"}},
  };
  for (const OrderCase& c : cases) {
    project_.Set("InOut", "SortBy", c.sort_by);
    project_.Set("InOut", "SortReverse", c.reverse ? "1" : "0");
    const CliResult result = Run({"--full"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(Order(result), c.order) << c.sort_by;
    // Numbers, pages and links follow the album's order.
    EXPECT_THAT(result.out, HasSubstr(c.order[0] + "  →p001.jpg")) << c.sort_by;
    EXPECT_THAT(Read("out/sub/p002.htm"), HasSubstr("prev")) << c.sort_by;
  }
}

TEST_F(AlbumOrderTest, PhotosRenamedInPlaceCannotBeRewritten) {
  AddSource("a.jpg", MakeSolidJpeg(16, 16, 200, 0, 0));
  project_.Set("InOut", "ImgSrcDir", "src");
  project_.Set("InOut", "OutputDir", ".");
  project_.Set("InOut", "ImgDirName", "src");
  project_.Set("InOut", "ImgNameFormat", "renamed");
  struct RuleCase {
    const char* key;
    const char* value;
    const char* message;
  };
  const RuleCase cases[] = {
      {"StripLocation", "1", "元画像をそのまま使うため位置情報を除けません (StripLocation=1)"},
      {"CopySize", "1024", "元画像をそのまま使うため縮小したコピーを作れません (CopySize)"},
  };
  for (const RuleCase& c : cases) {
    ProjectFile project = project_;
    project_.Set("InOut", c.key, c.value);
    // Also an HTML-only run, whose pages would give the sizes of copies never made.
    for (const bool html_only : {false, true}) {
      const CliResult result = html_only ? RunHtmlOnly() : Run();
      EXPECT_EQ(result.status, 1) << c.key << html_only;
      EXPECT_THAT(result.out, HasSubstr(c.message)) << c.key << html_only;
      EXPECT_EQ(FilesUnder("src"), (std::vector<std::string>{"src/a.jpg"})) << c.key;
    }
    project_ = project;
  }
}

}  // namespace
}  // namespace vellumix::testing
