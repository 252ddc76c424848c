// SPDX-License-Identifier: GPL-2.0-or-later
// Sources that already lie in the image folder are renamed where they stand, however the project
// names that folder; a rename that cannot be made stops the run before anything moves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One way of naming the source folder. Every case names the same out/image folder, so all four
// must lead to the same in-place renames.
struct InPlaceCase {
  const char* name;
  std::string img_src_dir;  // "{root}" stands for the temp folder
};
// Lets gtest print a case by its name alone.
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

// Each case gets a fresh temp tree in which out/image already holds both sources before the run,
// so the sources and the album's image folder are one folder.
class InPlaceTest : public AlbumTest, public ::testing::WithParamInterface<InPlaceCase> {
 protected:
  // The order matters: out/image must exist before the symlink to it is made and before the photos
  // are written into it.
  void SetUp() override {
    AlbumTest::SetUp();
    temp_.MakeDir("out/image");
    // The link's target is relative, so it resolves from the temp root, where the link itself
    // stands; link/ therefore reaches out/image.
    fs::create_directory_symlink("out/image", temp_.Path("link"));
    std::string dir = GetParam().img_src_dir;
    // "{root}" is six characters, so substr(6) keeps what follows it. For example,
    // "{root}/out/image/" becomes the temp root followed by "/out/image/".
    if (dir.starts_with("{root}")) dir = temp_.Root() + dir.substr(6);
    project_.Set("InOut", "ImgSrcDir", dir);
    a_ = testing::MakeSolidJpeg(64, 48, 10, 20, 30);
    // Padding b to 2048 bytes is what makes its page read "2KB". The test checks that the size
    // still comes from the file after it has been renamed or left in place.
    b_ = PaddedTo(testing::MakeSolidJpeg(48, 64, 30, 20, 10), 2048);
    temp_.WriteFile("out/image/a.jpg", a_);
    temp_.WriteFile("out/image/b.jpg", b_);
  }

  // Lists every entry of the image folder, folders included. The list is sorted so that
  // comparisons don't depend on the order the directory yields.
  std::vector<std::string> ImageFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_.Path("out/image"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string a_;
  std::string b_;
};

// Each log line shows three arrows: the rename, the thumbnail and the page. Only the two renamed
// files should remain in the folder, still holding the bytes they held as a.jpg and b.jpg.
TEST_P(InPlaceTest, SourcesAreRenamedToTheirNewNames) {
  project_.Set("InOut", "ImgNameFormat", "photo$SER_NO$");
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, LogHead(2) +
                            LogText({"a.jpg  →photo001.jpg/  →photo001.jpg/  →photo001.htm",
                                     "b.jpg  →photo002.jpg/  →photo002.jpg/  →photo002.htm"}) +
                            LogTail());
  EXPECT_EQ(ImageFolderNames(), (std::vector<std::string>{"photo001.jpg", "photo002.jpg"}));
  EXPECT_EQ(Read("out/image/photo001.jpg"), a_);
  EXPECT_EQ(Read("out/image/photo002.jpg"), b_);
  EXPECT_THAT(Read("out/sub/photo002.htm"), HasSubstr("photo002.jpg 2KB"));
}

// With the default name format each source already has its output name. The log line then begins
// with "a.jpg/", with no rename arrow, and the folder keeps exactly its two files.
TEST_P(InPlaceTest, NamesAlreadyRightMoveNothing) {
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(
      result.out,
      LogHead(2) + LogText({"a.jpg/  →a.jpg/  →a.htm", "b.jpg/  →b.jpg/  →b.htm"}) + LogTail());
  EXPECT_EQ(ImageFolderNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(Read("out/image/a.jpg"), a_);
  EXPECT_EQ(Read("out/image/b.jpg"), b_);
  // The size is still read from the file that stayed.
  EXPECT_THAT(Read("out/sub/b.htm"), HasSubstr("b.jpg 2KB"));
}

TEST_P(InPlaceTest, TakenNameAbortsAndTouchesNeitherFile) {
  // a.jpg is to become xa.jpg, and a folder of that name stands in the way.
  project_.Set("InOut", "ImgNameFormat", "x$ORG_NAME$");
  // A directory holding the target name makes that rename fail on disk. It is not a name clash the
  // run can see in advance, which is why a.jpg is logged before the error.
  temp_.MakeDir("out/image/xa.jpg");
  const CliResult result = Run();

  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, LogHead(2) + LogText({
                                         "a.jpg",
                                         "エラー: ファイル名の変更に失敗しました",
                                         "中断しました",
                                     }));
  // The blocking directory is still listed beside the two untouched photos.
  EXPECT_EQ(ImageFolderNames(), (std::vector<std::string>{"a.jpg", "b.jpg", "xa.jpg"}));
  EXPECT_EQ(Read("out/image/a.jpg"), a_);
  EXPECT_EQ(Read("out/image/b.jpg"), b_);
  // An aborted run writes no index page.
  EXPECT_FALSE(Exists("out/index.htm"));
}

TEST_P(InPlaceTest, OneNameForTwoPhotosAbortsBeforeAnythingMoves) {
  // a.jpg and b.jpg would both become b.jpg: the second rename would fail halfway through the
  // album, so the run refuses before the first.
  project_.Set("InOut", "ImgNameFormat", "b");
  const CliResult result = Run();

  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, LogHead(2) + LogText({
                                         "エラー: 出力ファイル名が重複しています: out/image/b.jpg",
                                         "中断しました",
                                     }));
  EXPECT_EQ(ImageFolderNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(Read("out/image/a.jpg"), a_);
  EXPECT_EQ(Read("out/image/b.jpg"), b_);
  // The clash is found before any step of the album, so even the thumbnail folder is never made.
  EXPECT_FALSE(Exists("out/sub")) << "no folder, no thumbnail, no page";
}

// Four spellings of one folder: as written, with "." and doubled slashes, through the symlink, and
// as an absolute path.
INSTANTIATE_TEST_SUITE_P(SameFolder, InPlaceTest,
                         ::testing::Values(InPlaceCase{"AsWritten", "out/image/"},
                                           InPlaceCase{"ThroughDotsAndDoubleSlashes",
                                                       "./out//./image"},
                                           InPlaceCase{"ThroughASymlink", "link/"},
                                           InPlaceCase{"Absolute", "{root}/out/image/"}),
                         CaseName<InPlaceCase>);

}  // namespace
}  // namespace vellumix::testing
