// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/output_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using vellumix::testing::TempDir;

// One photo is known by its identity on disk, "out/sub" exists, and "out/link" is a symbolic link
// to it.
class OutputCheckTest : public ::testing::Test {
 protected:
  OutputCheckTest() {
    dir_.WriteFile("photos/a.jpg", "photo");
    dir_.MakeDir("out/sub");
    std::filesystem::create_directory_symlink(dir_.Path("out/sub"), dir_.Path("out/link"));
    // Dereferenced without a check: the photo was written just above.
    photos_.insert(*IdOf(dir_.Path("photos/a.jpg")));
  }
  void Check(const std::vector<PlannedFile>& files) {
    CheckPlannedFiles(files, photos_, CodePage::kUtf8);
  }
  TempDir dir_;
  std::set<FileId> photos_;
};

TEST_F(OutputCheckTest, AWrittenFileThatIsAPhotoIsRefusedWhateverItsName) {
  // A hard link shares the photo's identity, so "t.jpg" is refused although its name differs.
  ASSERT_EQ(0, link(dir_.Path("photos/a.jpg").c_str(), dir_.Path("out/sub/t.jpg").c_str()));
  for (const std::string& path : {dir_.Path("photos/a.jpg"), dir_.Path("photos/./a.jpg"),
                                 dir_.Path("out/sub/t.jpg")}) {
    // The index page passes; the second file is the photo, and the message carries its path as
    // given.
    EXPECT_THAT([&] { Check({{dir_.Path("out/index.htm")}, {path}}); },
                ThrowsMessage<Abort>(StrEq("元画像を上書きできません: " + path)));
  }
  // A photo renamed where it stands, or read by an HTML-only run, is not written over.
  EXPECT_NO_THROW(Check({{dir_.Path("photos/a.jpg"), false}}));
}

// For "out/new/../none", neither "out/new/../none" nor "out/new" exists. The parts "new", "..",
// "none" collapse to "/none" under the existing "out", the same key as "out/none". "out/link/.."
// goes through the link to "out" itself.
TEST_F(OutputCheckTest, TheSameFileTwiceIsRefusedHoweverItsFolderIsNamed) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"out/sub/a.jpg", "out/sub/a.jpg"},
      {"out/sub/a.jpg", "out/sub/./a.jpg"},
      {"out/sub/a.jpg", "out//sub/a.jpg"},
      {"out/sub/a.jpg", "out/link/a.jpg"},
      // Folders the run has yet to make: named by the folder above them that is there.
      {"out/none/a.jpg", "out/none/a.jpg"},
      {"out/none/a.jpg", "out/none/./a.jpg"},
      {"out/none/a.jpg", "out//none/a.jpg"},
      {"out/none/a.jpg", "out/link/../none/a.jpg"},
      {"out/none/a.jpg", "out/new/../none/a.jpg"},
      {"new/none/a.jpg", "new/none/.//a.jpg"},
      {"out/sub/new/a.jpg", "out/link/new/a.jpg"},
  };
  // The first file is only needed, not written: the duplicate test applies either way.
  for (const auto& c : cases) {
    // Whether written or only needed, two files of one album must not be one.
    EXPECT_THAT([&] { Check({{dir_.Path(c.first), false}, {dir_.Path(c.second)}}); },
                ThrowsMessage<Abort>(StrEq("出力ファイル名が重複しています: " + dir_.Path(c.second))))
        << c.second;
  }
  // Names that differ only in case count as different files on this file system.
  EXPECT_NO_THROW(Check({{dir_.Path("out/sub/a.jpg")}, {dir_.Path("out/sub/A.jpg")},
                         {dir_.Path("out/a.jpg")}}))
      << "names differ in case: different files here";
  // Folders yet to be made, under different existing folders or at different depths, give
  // different keys.
  EXPECT_NO_THROW(Check({{dir_.Path("out/none/a.jpg")},
                         {dir_.Path("out/sub/none/a.jpg")},
                         {dir_.Path("out/none/b/a.jpg")},
                         {dir_.Path("new/a.jpg")}}))
      << "folders yet to be made, in different places";
}

}  // namespace
}  // namespace vellumix
