// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/new_album.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "builder/project_settings.h"
#include "platform/ini_file.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

// Each test gets a fresh temporary folder. It holds one theme, "grid", with Japanese and English
// pages, a photo folder with two JPEGs and a text file, and an empty folder.
class NewAlbumTest : public ::testing::Test {
 protected:
  // The theme's thumbnail box of 480 x 360, 3 columns and quality 82 is what a project gets when
  // the request leaves thumbnail_size at 0.
  NewAlbumTest() {
    temp_.WriteFile("themes/grid/theme.ini",
                    "[ja]\nTitle=グリッド\n[en]\nTitle=Grid\n"
                    "[Thumbnail]\nWidth=480\nHeight=360\nColumn=3\nQuality=82\n");
    // Each language's index template ends with its language's name, so a test can tell which one
    // was copied. The Japanese text and the "&rarr;" reference give the CP932 test something to
    // convert and something to leave alone.
    for (const char* language : {"ja", "en"}) {
      const std::string folder = std::string("themes/grid/") + language + "/";
      temp_.WriteFile(folder + "index.tpl.htm",
                      "<meta charset=\"utf-8\"><title>$TEXT1$</title>&rarr; 一覧 " +
                          std::string(language) + "\n");
      temp_.WriteFile(folder + "image.tpl.htm", "<img src=\"$IMG_SRC$\">\n");
    }
    // "a.jpg" and "B.JPEG" both count, since letter case is ignored, and "notes.txt" does not, so
    // the expected count is 2. The text file also stands in for a photo folder that is a file.
    temp_.WriteFile("photos/a.jpg", testing::MakeTestJpeg(8, 8));
    temp_.WriteFile("photos/B.JPEG", testing::MakeTestJpeg(8, 8));
    temp_.WriteFile("photos/notes.txt", "not a photo");
    // A folder that exists but holds no photo, for the refusal that names the missing JPEG files.
    temp_.MakeDir("empty");
  }

  // The themes folder holds only "grid", so the first theme found for the language is it. at(0)
  // throws when none is found.
  Theme GridTheme(const char* language = "en") const {
    return FindThemes({temp_.Path("themes")}, language).at(0);
  }

  // The project goes into "albums/", which does not exist yet, so CreateNewAlbum has to make it.
  // Output, title and thumbnail size stay empty or 0, so the proposals apply.
  NewAlbumRequest Request() const {
    NewAlbumRequest request;
    request.project = temp_.Path("albums/trip.prj");
    request.photos = temp_.Path("photos");
    return request;
  }

  TempDir temp_;
};

// The templates take the project's stem as a prefix: "trip.prj" gives "trip-index.tpl.htm". The
// output is proposed beside the photos as "photos-album/".
TEST_F(NewAlbumTest, WritesAProjectThatBuildsFromAnyFolderAndTheTemplatesBesideIt) {
  const NewAlbum album = CreateNewAlbum(Request(), GridTheme());
  EXPECT_EQ(temp_.Path("albums/trip.prj"), album.project);
  // Only the index and image pages are copied, in that order; the theme has no menu page, so
  // MenuPage stays empty.
  EXPECT_THAT(album.templates, ElementsAre(temp_.Path("albums/trip-index.tpl.htm"),
                                           temp_.Path("albums/trip-image.tpl.htm")));
  EXPECT_EQ(2, album.photos);
  EXPECT_EQ(temp_.Path("photos-album/"), album.output);
  // The copy is expected to be the theme's English file unchanged.
  EXPECT_EQ(temp_.ReadFile("themes/grid/en/index.tpl.htm"),
            temp_.ReadFile("albums/trip-index.tpl.htm"));

  const IniFile project(album.project);
  const FolderSettings folders = ReadFolderSettings(project);
  // The folders are written with a trailing "/" although the request named "photos" without one.
  EXPECT_EQ(temp_.Path("photos/"), folders.ImgSrcDir);
  EXPECT_EQ(temp_.Path("photos-album/"), folders.OutputDir);
  // With no title given, Text1 is the photo folder's name. The "?" default would show that the key
  // is missing.
  EXPECT_EQ("photos", project.ReadString("Others", "Text1", "?"));
  EXPECT_EQ("trip-index.tpl.htm", project.ReadString("Template", "IndexPage", ""));
  EXPECT_EQ("trip-image.tpl.htm", project.ReadString("Template", "ImagePage", ""));
  EXPECT_EQ("", project.ReadString("Template", "MenuPage", ""));
  // The English theme gets this date format written; the Japanese one leaves the key out.
  EXPECT_EQ("%-d %B %Y, %H:%M", project.ReadString("Others", "DateFormat", ""));
  // Today's best settings, whatever the defaults of an old project are.
  const PhotoSettings photos = ReadPhotoSettings(project);
  EXPECT_EQ(PhotoOrder::kDate, photos.SortBy);
  EXPECT_TRUE(photos.StripLocation);
  EXPECT_EQ(2560, photos.CopySize);
  const std::optional<ThumbnailSettings> thumbnail = ReadThumbnailSettings(project);
  // Thumbnail settings are optional, so the test stops here rather than dereference an empty
  // value.
  ASSERT_TRUE(thumbnail.has_value());
  EXPECT_TRUE(thumbnail->Smooth);
  EXPECT_FALSE(thumbnail->FillSpace);
  EXPECT_EQ(0, thumbnail->Percent);
  // Width, height, columns and quality are the values from the theme's theme.ini.
  EXPECT_EQ(480, thumbnail->Width);
  EXPECT_EQ(360, thumbnail->Height);
  EXPECT_EQ(3, thumbnail->Column);
  EXPECT_EQ(82, thumbnail->Quality);
}

TEST_F(NewAlbumTest, TheUsersChoicesAreWrittenAsGiven) {
  NewAlbumRequest request = Request();
  // Given without a trailing "/", the folder is written with one.
  request.output = temp_.Path("web/trip");
  request.title = "Summer & Sea";
  // 240 halves the theme's width of 480, so the height becomes 360 * 240 / 480 = 180.
  request.thumbnail_size = 240;
  // The Japanese pages, so the copied index must end with "一覧 ja".
  CreateNewAlbum(request, GridTheme("ja"));
  const IniFile project(request.project);
  EXPECT_EQ(temp_.Path("web/trip/"), project.ReadString("InOut", "OutputDir", ""));
  EXPECT_EQ("Summer & Sea", project.ReadString("Others", "Text1", ""));
  // The theme's proportions stay: 480 x 360 asked at 240 wide.
  EXPECT_EQ(240, project.ReadInteger("Thumbnail", "Width", 0));
  EXPECT_EQ(180, project.ReadInteger("Thumbnail", "Height", 0));
  EXPECT_THAT(temp_.ReadFile("albums/trip-index.tpl.htm"), HasSubstr("一覧 ja"));
  // Japanese pages keep the program's own date format.
  EXPECT_EQ("?", project.ReadString("Others", "DateFormat", "?"));
}

// The current folder moves to the temporary root, so that every relative path resolves there.
// "./photos/../photos" must come out as the absolute "photos/".
TEST_F(NewAlbumTest, RelativeFoldersAreMadeAbsolute) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(temp_.Root());
  NewAlbumRequest request;
  request.project = "trip.prj";
  request.photos = "./photos/../photos";
  request.output = "out";
  NewAlbum album;
  // EXPECT_NO_THROW rather than ASSERT: on failure the test goes on, and the current folder is
  // still put back on the next line.
  EXPECT_NO_THROW(album = CreateNewAlbum(request, GridTheme()));
  // Restored before reading, so other tests see the original current folder.
  std::filesystem::current_path(before);
  const IniFile project(temp_.Path("trip.prj"));
  EXPECT_EQ(temp_.Path("photos/"), project.ReadString("InOut", "ImgSrcDir", ""));
  EXPECT_EQ(temp_.Path("out/"), project.ReadString("InOut", "OutputDir", ""));
  // The templates land beside the relative project, in the temporary root.
  EXPECT_TRUE(temp_.Exists("trip-index.tpl.htm"));
}

TEST_F(NewAlbumTest, RefusesAndWritesNothing) {
  // "what" labels the case in failure output, and "message" must appear somewhere in the thrown
  // text.
  struct Case {
    const char* what;
    std::string photos;
    const char* existing;  // a file already there, relative to the temporary folder
    const char* message;
  } cases[] = {
      {"the project exists", temp_.Path("photos"), "albums/trip.prj", "trip.prj は既にあります"},
      {"a template exists", temp_.Path("photos"), "albums/trip-image.tpl.htm",
       "trip-image.tpl.htm は既にあります"},
      {"no photo folder", temp_.Path("nowhere"), nullptr, "写真のフォルダーがありません"},
      {"a folder without photos", temp_.Path("empty"), nullptr, "JPEG ファイルがありません"},
      {"a file for a folder", temp_.Path("photos/notes.txt"), nullptr,
       "写真のフォルダーがありません"},
  };
  // Each case starts with no "albums" folder, so a folder made and left behind shows in the
  // snapshot.
  for (const Case& c : cases) {
    std::filesystem::remove_all(temp_.Path("albums"));
    // Written after the removal, so in the file cases "albums" holds just that one file.
    if (c.existing != nullptr) temp_.WriteFile(c.existing, "mine");
    // The snapshot is taken after setup: the refusal must leave the whole tree exactly as it was.
    const auto before = testing::TreeSnapshot(temp_.Root());
    NewAlbumRequest request = Request();
    request.photos = c.photos;
    try {
      CreateNewAlbum(request, GridTheme());
      // Reached only when CreateNewAlbum returned instead of throwing.
      ADD_FAILURE() << c.what << ": no refusal";
    } catch (const std::runtime_error& refused) {
      EXPECT_THAT(refused.what(), HasSubstr(c.message)) << c.what;
    }
    // Compared after the throw as well: nothing written, or everything written removed again.
    EXPECT_EQ(before, testing::TreeSnapshot(temp_.Root())) << c.what;
    if (c.existing != nullptr) {
      // A file already there is never overwritten.
      EXPECT_EQ("mine", temp_.ReadFile(c.existing)) << c.what;
    }
  }
}

// Projects of several albums share a folder: each has templates of its own.
TEST_F(NewAlbumTest, TwoAlbumsShareAFolder) {
  // The second album shares the photos and the folder but not the project's name. Its templates
  // carry the prefix "garden", so they meet none of the first album's and nothing is refused.
  CreateNewAlbum(Request(), GridTheme());
  NewAlbumRequest second = Request();
  second.project = temp_.Path("albums/garden.prj");
  const NewAlbum album = CreateNewAlbum(second, GridTheme());
  EXPECT_THAT(album.templates, ElementsAre(temp_.Path("albums/garden-index.tpl.htm"),
                                           temp_.Path("albums/garden-image.tpl.htm")));
  EXPECT_EQ("garden-index.tpl.htm",
            IniFile(second.project).ReadString("Template", "IndexPage", ""));
}

// "blocked" is a file, so "blocked/deeper" cannot be made. The message names the path that is a
// file, with the system's reason after it.
TEST_F(NewAlbumTest, AFileWhereTheProjectsFolderGoesIsNamedWithTheReason) {
  temp_.WriteFile("blocked", "mine");
  NewAlbumRequest request = Request();
  request.project = temp_.Path("blocked/deeper/trip.prj");
  try {
    CreateNewAlbum(request, GridTheme());
    ADD_FAILURE() << "no refusal";
  } catch (const std::runtime_error& refused) {
    EXPECT_EQ("フォルダーを作れません: " + temp_.Path("blocked") + ": File exists",
              std::string(refused.what()));
  }
  // The file in the way is left untouched.
  EXPECT_EQ("mine", temp_.ReadFile("blocked"));
}

// A title holding a line break is refused, and no "albums" folder is left behind.
TEST_F(NewAlbumTest, ALineBreakInAValueIsRefused) {
  NewAlbumRequest request = Request();
  request.title = "two\nlines";
  EXPECT_THROW(CreateNewAlbum(request, GridTheme()), std::runtime_error);
  EXPECT_FALSE(temp_.Exists("albums"));
}

// Under CP932 the meta charset is rewritten to Shift_JIS and the text is converted, but character
// references stay as they are.
TEST_F(NewAlbumTest, UnderCp932TheTemplatesAreConvertedAndSaySo) {
  const NewAlbum album = CreateNewAlbum(Request(), GridTheme("ja"), CodePage::kCp932);
  const std::string index = temp_.ReadFile("albums/trip-index.tpl.htm");
  EXPECT_THAT(index, HasSubstr("<meta charset=\"Shift_JIS\">"));
  EXPECT_THAT(index, HasSubstr(Native("一覧", CodePage::kCp932)));
  EXPECT_THAT(index, HasSubstr("&rarr;"));  // references pass through unchanged
  // The raw file is read to see the Text1 line exactly as written.
  EXPECT_THAT(testing::ReadWholeFile(album.project), HasSubstr("Text1=photos\n"));
}

// Trailing slashes, "." parts and doubled slashes are dropped before "-album" is added. The root
// has no name, so it gives "/album/".
TEST(ProposedOutputFolderTest, BesideThePhotoFolder) {
  EXPECT_EQ("/home/u/Trip-album/", ProposedOutputFolder("/home/u/Trip"));
  EXPECT_EQ("/home/u/Trip-album/", ProposedOutputFolder("/home/u/Trip/"));
  EXPECT_EQ("/home/u/Trip-album/", ProposedOutputFolder("/home/u/./Trip//"));
  EXPECT_EQ("/album/", ProposedOutputFolder("/"));
}

}  // namespace
}  // namespace vellumix
