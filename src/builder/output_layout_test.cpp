// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/output_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/errors.h"

namespace vellumix {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// With `upper`, IndexName and HtmlExt are given already in upper case, because IndexPageName never
// changes their case; "menu" and "blank" are upper-cased by the layout itself.
NameSettings Names(std::string sub, std::string img, bool upper = false) {
  NameSettings names;
  names.SubDirName = std::move(sub);
  names.ImgDirName = std::move(img);
  names.IndexName = upper ? "INDEX" : "index";
  names.HtmlExt = upper ? ".HTM" : ".htm";
  names.NameUpperCase = upper;
  return names;
}

// Each case fixes one pair of folder names and checks all six files under "out/". After the loop,
// the two folder paths are checked with both names empty.
TEST(OutputLayout, EveryFileOfTheAlbum) {
  const struct {
    const char* what;
    NameSettings names;
    const char *image, *thumb, *page, *menu, *blank, *index;
  } cases[] = {
      {"the usual folders", Names("htmsub", "image"), "out/image/a.jpg", "out/htmsub/t.jpg",
       "out/htmsub/a.htm", "out/menu.htm", "out/htmsub/blank.htm", "out/index.htm"},
      {"upper case", Names("HTMSUB", "IMAGE", true), "out/IMAGE/a.jpg", "out/HTMSUB/t.jpg",
       "out/HTMSUB/a.htm", "out/MENU.HTM", "out/HTMSUB/BLANK.HTM", "out/INDEX.HTM"},
      // "ImgDirName=/" loses its one trailing separator: the folder is the output folder.
      {"empty folder names", Names("", ""), "out/a.jpg", "out/t.jpg", "out/a.htm",
       "out/menu.htm", "out/blank.htm", "out/index.htm"},
      {"one folder for both", Names("album", "album"), "out/album/a.jpg", "out/album/t.jpg",
       "out/album/a.htm", "out/menu.htm", "out/album/blank.htm", "out/index.htm"},
  };
  for (const auto& c : cases) {
    // "out/" ends with "/" as the constructor requires; each expected path is that prefix with the
    // relative path appended.
    const OutputLayout layout("out/", c.names, CodePage::kUtf8);
    EXPECT_EQ(c.image, layout.ImageFile("a.jpg")) << c.what;
    EXPECT_EQ(c.thumb, layout.ThumbnailFile("t.jpg")) << c.what;
    EXPECT_EQ(c.page, layout.ImagePageFile("a.htm")) << c.what;
    EXPECT_EQ(c.menu, layout.MenuPageFile()) << c.what;
    EXPECT_EQ(c.blank, layout.BlankPageFile()) << c.what;
    EXPECT_EQ(c.index, layout.IndexPageFile()) << c.what;
  }
  // With empty names, ImageFolder and SubFolder are the output folder itself, so both keep its
  // trailing "/".
  const OutputLayout empty_names("out/", Names("", ""), CodePage::kUtf8);
  EXPECT_EQ("out/", empty_names.ImageFolder());
  EXPECT_EQ("out/", empty_names.SubFolder());
}

// Both the constructor and the file methods refuse such names. The message ends with the relative
// path that was checked, not the full path.
TEST(OutputLayout, NamesThatClimbOutOfTheOutputFolderAreRefused) {
  const std::string refusal = "出力先フォルダの外には書き込めません: ";
  EXPECT_THAT([] { OutputLayout("out/", Names("..", "image"), CodePage::kUtf8); },
              ThrowsMessage<Failure>(StrEq(refusal + "..")));
  // For "a/../..", "a" takes the depth to 1, the first ".." back to 0, and the second ".." to -1.
  EXPECT_THAT([] { OutputLayout("out/", Names("htmsub", "a/../.."), CodePage::kUtf8); },
              ThrowsMessage<Failure>(StrEq(refusal + "a/../..")));

  // With an empty image folder, ImageFile checks "../x.jpg" on its own, which drops to -1 at the
  // first part.
  const OutputLayout layout("out/", Names("htmsub", ""), CodePage::kUtf8);
  EXPECT_THAT([&] { layout.ImageFile("../x.jpg"); },
              ThrowsMessage<Failure>(StrEq(refusal + "../x.jpg")));
  // The thumbnail name is joined to "htmsub" before the check, so the message shows
  // "htmsub/../../x.jpg", whose depth goes 1, 0, -1.
  EXPECT_THAT([&] { layout.ThumbnailFile("../../x.jpg"); },
              ThrowsMessage<Failure>(StrEq(refusal + "htmsub/../../x.jpg")));
}

// Names that never go below depth zero are not normalized. "./", ".." and doubled slashes stay in
// the returned path exactly as given.
TEST(OutputLayout, NamesThatStayInsideAreJoinedAsGiven) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"a/../b.jpg", "out/image/a/../b.jpg"},
      {"./b.jpg", "out/image/./b.jpg"},
      {"/b.jpg", "out/image//b.jpg"},  // a leading "/" is one more separator, not the root
      {"../b.jpg", "out/image/../b.jpg"},  // back to the output folder, still inside
  };
  const OutputLayout layout("out/", Names("htmsub", "image"), CodePage::kUtf8);
  for (const auto& c : cases) EXPECT_EQ(c.path, layout.ImageFile(c.name)) << c.name;
}

}  // namespace
}  // namespace vellumix
