// SPDX-License-Identifier: GPL-2.0-or-later
// The user's photos are never written over, and no two files of one album are the same file:
// such a project stops before anything is written, naming the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/files.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

struct ClashCase {
  const char* name;
  const char* source_folder;                                // where the three photos are
  std::vector<std::pair<std::string, std::string>> in_out;  // keys set in section InOut
  bool image_pages;                                         // whether ImagePage is named
  std::string message;
};
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class ClashTest : public AlbumTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(ClashTest, StopsBeforeWritingAnythingAndNamesTheFile) {
  const ClashCase& c = GetParam();
  project_.Set("InOut", "ImgSrcDir", std::string(c.source_folder) + "/");
  for (const auto& [key, value] : c.in_out) project_.Set("InOut", key, value);
  if (!c.image_pages) project_.Set("Template", "ImagePage", "");
  std::map<std::string, std::string> photos;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    const std::string path = std::string(c.source_folder) + "/" + name;
    photos[path] = testing::MakeSolidJpeg(40, 30, name[0], 90, 90);
    temp_.WriteFile(path, photos[path]);
  }
  // The project file, written by Run(), is the one thing that may change.
  const auto tree = [&] {
    std::map<std::string, std::string> entries = TreeSnapshot(temp_.Root());
    entries.erase("album.prj");
    return entries;
  };
  const auto before = tree();
  const CliResult result = Run();

  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, LogHead(3) + LogText({"エラー: " + c.message, "中断しました"}));
  for (const auto& [path, bytes] : photos) EXPECT_EQ(Read(path), bytes) << path;
  EXPECT_EQ(before, tree()) << "no folder made, no file written, nothing touched";
}

INSTANTIATE_TEST_SUITE_P(
    Clashes, ClashTest,
    ::testing::Values(
        // Renamed in place, with the thumbnails in the same folder under the photos' own names.
        ClashCase{"InPlaceThumbnailsOverThePhotos",
                  "out/image",
                  {{"SubDirName", "image"}},
                  true,
                  "元画像を上書きできません: out/image/a.jpg"},
        ClashCase{"ThumbnailsBesideThePhotos",
                  "out",
                  {{"SubDirName", "."}},
                  true,
                  "元画像を上書きできません: out/./a.jpg"},
        ClashCase{"IndexPageNamedLikeAPhoto",
                  "out",
                  {{"IndexName", "a"}, {"HtmlExt", "jpg"}, {"ThmNameFormat", "t_$IMG_NAME$"}},
                  false,
                  "元画像を上書きできません: out/a.jpg"},
        ClashCase{"ThumbnailOverItsOwnCopy",
                  "src",
                  {{"SubDirName", "image"}},
                  true,
                  "出力ファイル名が重複しています: out/image/a.jpg"},
        ClashCase{"PageOverAThumbnail",
                  "src",
                  {{"HtmlExt", "jpg"}},
                  true,
                  "出力ファイル名が重複しています: out/sub/a.jpg"},
        ClashCase{"OneNameForEveryCopy",
                  "src",
                  {{"ImgNameFormat", "x"}},
                  true,
                  "出力ファイル名が重複しています: out/image/x.jpg"}),
    CaseName<ClashCase>);

}  // namespace
}  // namespace vellumix::testing
