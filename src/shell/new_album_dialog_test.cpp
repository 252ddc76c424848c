// SPDX-License-Identifier: GPL-2.0-or-later
// The new album dialog on its own (what it proposes, counts and allows) and from the window's
// menu (a project made, opened and built), with themes the tests make themselves.
#include "shell/new_album_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>

#include "platform/ini_file.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "testing/files.h"
#include "testing/form_fixture.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vellumix::testing::FormTest;
using vellumix::testing::MakeTestJpeg;
using vellumix::testing::TempDir;

// A theme of the test's own in `dir`/themes/: its texts in both languages, its thumbnail
// width, and templates that show the album's title and its photos' names.
void WriteTheme(const TempDir& dir, const std::string& name, int width) {
  // Paths are relative to the temporary folder, so every theme sits in the one theme folder that
  // Themes() returns.
  const std::string folder = "themes/" + name + "/";
  const std::string size = std::to_string(width);
  // One section per language holds Title and Description. The [Thumbnail] Width is what the dialog
  // proposes as the thumbnail size, so "basic" (200) and "grid" (160) can be told apart.
  dir.WriteFile(folder + "theme.ini",
                "[ja]\nTitle=" + name + " の見本\nDescription=" + name + " は試験用です\n" +
                    "[en]\nTitle=" + name + " sample\nDescription=" + name + " is for tests\n" +
                    "[Thumbnail]\nWidth=" + size + "\nHeight=" + size + "\nColumn=3\nQuality=80\n");
  // Each language gets its own index and image templates. $TEXT1$ is where the album's title
  // lands, as the menu test checks inside <h1>.
  for (const char* language : {"ja/", "en/"}) {
    dir.WriteFile(folder + language + "index.tpl.htm",
                  "<html><body><h1>$TEXT1$</h1>$TOTAL_P$</body></html>\n");
    dir.WriteFile(folder + language + "image.tpl.htm", "<p>$IMG_FNAME$</p>\n");
  }
}

// `count` small JPEGs in `dir`/`folder`.
void WritePhotos(const TempDir& dir, const std::string& folder, int count) {
  // The photos are named p1.jpg up to p<count>.jpg.
  dir.MakeDir(folder);
  for (int i = 1; i <= count; ++i) {
    dir.WriteFile(folder + "/p" + std::to_string(i) + ".jpg", MakeTestJpeg(20 + i, 14));
  }
}

template <typename T>
T* Child(QWidget& dialog, const char* name) {
  // Looked up by exact object name among all descendants. A missing child is recorded as a failure
  // naming it, and null is still returned.
  T* found = dialog.findChild<T*>(QLatin1String(name));
  EXPECT_NE(nullptr, found) << name;
  return found;
}

class NewAlbumDialogTest : public ::testing::Test {
 protected:
  // The hooks are reset before and after each test, so queued answers and recorded boxes do not
  // carry over to the next one.
  NewAlbumDialogTest() {
    dialog_hooks::Reset();
    // Sorted first, so that choosing the default theme is seen to be more than taking the first.
    WriteTheme(dir_, "basic", 200);
    WriteTheme(dir_, "grid", 160);
  }
  ~NewAlbumDialogTest() override { dialog_hooks::Reset(); }

  std::vector<std::string> Themes() const { return {dir_.Path("themes/")}; }
  QString Text(NewAlbumDialog& dialog, const char* edit) {
    return Child<QLineEdit>(dialog, edit)->text();
  }
  void Type(NewAlbumDialog& dialog, const char* edit, const std::string& text) {
    Child<QLineEdit>(dialog, edit)->setText(ToQString(text));
  }
  bool OkEnabled(NewAlbumDialog& dialog) {
    return Child<QPushButton>(dialog, "OkBtn")->isEnabled();
  }

  TempDir dir_;
};

// Walks the proposal rule through: proposals follow the photo folder, typed values stay, and
// emptied fields follow again. The choose buttons are answered through the dialog hooks.
TEST_F(NewAlbumDialogTest, ProposesEverythingFromThePhotoFolderUntilTheUserWritesTheirOwn) {
  WritePhotos(dir_, "My Trip", 3);
  WritePhotos(dir_, "Winter", 2);
  NewAlbumDialog dialog(Themes(), "ja");
  EXPECT_EQ(QStringLiteral("新しいアルバム"), dialog.windowTitle());
  // "grid" is selected although "basic" sorts first, and the spin shows grid's width of 160.
  EXPECT_EQ(QStringLiteral("grid"),
            Child<QComboBox>(dialog, "ThemeCombo")->currentData().toString());
  EXPECT_EQ(160, Child<QSpinBox>(dialog, "ThumbnailSizeSpin")->value());
  EXPECT_FALSE(OkEnabled(dialog));

  // The hook answers the next folder chooser, so the click runs ChoosePhotos without a real dialog
  // and records the request with its title.
  dialog_hooks::SetNextFolderAnswer(dir_.Path("My Trip"));
  Child<QToolButton>(dialog, "PhotosBtn")->click();
  EXPECT_THAT(
      dialog_hooks::TakeFolderRequests(),
      ElementsAre(::testing::Field(&dialog_hooks::FolderRequest::title, "写真のフォルダーを選択")));
  EXPECT_EQ(ToQString(dir_.Path("My Trip")), Text(dialog, "PhotosEdit"));
  EXPECT_EQ(QStringLiteral("写真 3 枚"), Child<QLabel>(dialog, "PhotoCountLabel")->text());
  // All three proposals come from the folder's name "My Trip".
  EXPECT_EQ(ToQString(dir_.Path("My Trip-album/")), Text(dialog, "OutputEdit"));
  EXPECT_EQ(QStringLiteral("My Trip"), Text(dialog, "TitleEdit"));
  EXPECT_EQ(ToQString(dir_.Path("My Trip.prj")), Text(dialog, "ProjectEdit"));
  EXPECT_TRUE(OkEnabled(dialog));

  // A trailing "/" names the same folder and proposes the same.
  Type(dialog, "PhotosEdit", dir_.Path("Winter/"));
  EXPECT_EQ(QStringLiteral("写真 2 枚"), Child<QLabel>(dialog, "PhotoCountLabel")->text());
  EXPECT_EQ(ToQString(dir_.Path("Winter-album/")), Text(dialog, "OutputEdit"));
  EXPECT_EQ(QStringLiteral("Winter"), Text(dialog, "TitleEdit"));
  EXPECT_EQ(ToQString(dir_.Path("Winter.prj")), Text(dialog, "ProjectEdit"));

  // Values of the user's own stay when the photo folder changes; the others still follow it.
  Type(dialog, "OutputEdit", "/srv/www/trip/");
  Type(dialog, "TitleEdit", "夏の旅");
  Type(dialog, "PhotosEdit", dir_.Path("My Trip"));
  EXPECT_EQ(QStringLiteral("/srv/www/trip/"), Text(dialog, "OutputEdit"));
  EXPECT_EQ(QStringLiteral("夏の旅"), Text(dialog, "TitleEdit"));
  // The project field still showed its proposal, so it follows the new folder.
  EXPECT_EQ(ToQString(dir_.Path("My Trip.prj")), Text(dialog, "ProjectEdit"));

  // An emptied field takes proposals again.
  Type(dialog, "OutputEdit", "");
  Type(dialog, "PhotosEdit", dir_.Path("Winter"));
  EXPECT_EQ(ToQString(dir_.Path("Winter-album/")), Text(dialog, "OutputEdit"));

  // The answer has no extension; the field receives it with ".prj".
  dialog_hooks::SetNextProjectFileAnswer(dir_.Path("albums/winter"));
  Child<QToolButton>(dialog, "ProjectBtn")->click();
  EXPECT_EQ(ToQString(dir_.Path("albums/winter.prj")), Text(dialog, "ProjectEdit"));
  dialog_hooks::SetNextFolderAnswer(dir_.Path("public"));
  Child<QToolButton>(dialog, "OutputBtn")->click();
  EXPECT_EQ(ToQString(dir_.Path("public/")), Text(dialog, "OutputEdit"));
}

// Once the user sets the size, a theme change no longer overwrites it.
TEST_F(NewAlbumDialogTest, ThumbnailSizeFollowsTheThemeUntilTheUserSetsOne) {
  NewAlbumDialog dialog(Themes(), "ja");
  auto* combo = Child<QComboBox>(dialog, "ThemeCombo");
  auto* spin = Child<QSpinBox>(dialog, "ThumbnailSizeSpin");
  ASSERT_EQ(2, combo->count());
  // The spin still shows grid's proposal of 160, so it follows to basic's 200.
  combo->setCurrentIndex(combo->findData(QStringLiteral("basic")));
  EXPECT_EQ(200, spin->value());
  spin->setValue(300);
  combo->setCurrentIndex(combo->findData(QStringLiteral("grid")));
  // 300 differs from the last proposal of 200, so the switch to grid keeps it.
  EXPECT_EQ(300, spin->value());
}

TEST_F(NewAlbumDialogTest, CountsPhotosAndAllowsOkOnlyWithPhotosAThemeAndAProject) {
  WritePhotos(dir_, "twelve", 10);
  // UPPER.JPG and long.jpeg count with the ten .jpg files, making twelve; the text file does not.
  dir_.WriteFile("twelve/UPPER.JPG", MakeTestJpeg(8, 8));
  dir_.WriteFile("twelve/long.jpeg", MakeTestJpeg(8, 8));
  dir_.WriteFile("twelve/notes.txt", "not a photo");
  dir_.WriteFile("nophotos/notes.txt", "not a photo");
  dir_.WriteFile("nophotos/sub/p.jpg", MakeTestJpeg(8, 8));  // not directly in the folder
  // A plain file is not a folder, so it gets the same text as a missing one.
  dir_.WriteFile("a file", "");
  const struct {
    std::string photos;
    QString count;
    bool ok;
  } cases[] = {
      {dir_.Path("twelve"), QStringLiteral("写真 12 枚"), true},
      {dir_.Path("nophotos"), QStringLiteral("写真がありません"), false},
      {dir_.Path("missing"), QStringLiteral("フォルダーがありません"), false},
      {dir_.Path("a file"), QStringLiteral("フォルダーがありません"), false},
      {"", QString(), false},
  };
  NewAlbumDialog dialog(Themes(), "ja");
  // One dialog serves every case. Each case's text differs from the one before, so each Type fires
  // textChanged and runs PhotosChanged.
  for (const auto& c : cases) {
    Type(dialog, "PhotosEdit", c.photos);
    EXPECT_EQ(c.count, Child<QLabel>(dialog, "PhotoCountLabel")->text()) << c.photos;
    EXPECT_EQ(c.ok, OkEnabled(dialog)) << c.photos;
  }

  Type(dialog, "PhotosEdit", dir_.Path("twelve"));
  // Emptying the project field runs UpdateOk through textChanged, even with twelve photos counted.
  Type(dialog, "ProjectEdit", "");
  EXPECT_FALSE(OkEnabled(dialog)) << "no project path";

  // A folder with no themes leaves the combo empty, so SelectedTheme is null.
  NewAlbumDialog without_themes({dir_.Path("no themes here/")}, "ja");
  Type(without_themes, "PhotosEdit", dir_.Path("twelve"));
  EXPECT_EQ(QStringLiteral("テーマがありません"),
            Child<QLabel>(without_themes, "ThemeDescription")->text());
  EXPECT_FALSE(OkEnabled(without_themes)) << "no theme";
}

TEST_F(NewAlbumDialogTest, ShowsTheThemeInTheUsersLanguageWithAPreviewThatFitsTheScreen) {
  // 1600 x 1200 has the box's 4:3 ratio, so the scaled picture must fill 320 x 240 exactly.
  QImage large(1600, 1200, QImage::Format_RGB32);
  large.fill(Qt::darkCyan);
  ASSERT_TRUE(large.save(ToQString(dir_.Path("themes/grid/preview.png"))));

  NewAlbumDialog japanese(Themes(), "ja");
  EXPECT_EQ(QStringLiteral("grid の見本"), Child<QComboBox>(japanese, "ThemeCombo")->currentText());
  EXPECT_EQ(QStringLiteral("grid は試験用です"),
            Child<QLabel>(japanese, "ThemeDescription")->text());
  const QPixmap preview = Child<QLabel>(japanese, "ThemePreview")->pixmap();
  EXPECT_EQ(QSize(320, 240), preview.size());
  // The larger of the preferred and minimum sizes must fit the 1024 x 768 screen, with 40 pixels
  // kept for the title bar.
  const QSize size = japanese.sizeHint().expandedTo(japanese.minimumSizeHint());
  EXPECT_LE(size.width(), 1024);
  EXPECT_LE(size.height(), 768 - 40) << "room left for the title bar";

  // A theme without a picture shows none, not the last one's.
  auto* combo = Child<QComboBox>(japanese, "ThemeCombo");
  combo->setCurrentIndex(combo->findData(QStringLiteral("basic")));
  // "basic" has no preview.png, so the label must drop grid's picture.
  EXPECT_TRUE(Child<QLabel>(japanese, "ThemePreview")->pixmap().isNull());

  NewAlbumDialog english(Themes(), "en");
  EXPECT_EQ(QStringLiteral("grid is for tests"),
            Child<QLabel>(english, "ThemeDescription")->text());
}

// The window's environment is set before MakeShownForm builds the window, so its menu's dialog
// offers the test's "grid" theme in Japanese.
class NewAlbumFromMenuTest : public FormTest {
 protected:
  NewAlbumFromMenuTest() {
    WriteTheme(dir_, "grid", 160);
    env_.theme_folders = {dir_.Path("themes/")};
    env_.language = "ja";
  }

  // Chooses the menu item and answers its dialog with the photo folder `photos`, then `fill`
  // for the rest, then OK. Returns whether the dialog was still open after OK.
  bool CreateFromMenu(
      const std::string& photos, const std::function<void(QDialog&)>& fill = [](QDialog&) {}) {
    bool still_open = false;
    // The hook answers the next dialog with this callback instead of waiting for a user.
    // still_open is read from the dialog right after the OK click, and is false only when accept()
    // went through.
    dialog_hooks::SetNextDialogAnswer([&](QDialog& dialog) {
      EXPECT_EQ(QStringLiteral("新しいアルバム"), dialog.windowTitle());
      Child<QLineEdit>(dialog, "PhotosEdit")->setText(ToQString(photos));
      fill(dialog);
      QTest::mouseClick(Child<QPushButton>(dialog, "OkBtn"), Qt::LeftButton);
      still_open = dialog.isVisible();
    });
    Find<QAction>("NewAlbumItem")->trigger();
    return still_open;
  }
};

TEST_F(NewAlbumFromMenuTest, NewAlbumIsOpenedAndBuildsFromTheStartButton) {
  AddPhotos(3);
  env_.args = {WriteProject("old.prj")};
  MakeShownForm();
  // Boxes from making the window are taken first, so the check below sees only those from the
  // dialog.
  dialog_hooks::TakeErrorBoxes();
  EXPECT_FALSE(CreateFromMenu(dir_.Path("photos"), [&](QDialog& dialog) {
    Child<QLineEdit>(dialog, "TitleEdit")->setText(QStringLiteral("夏の旅"));
    Child<QLineEdit>(dialog, "OutputEdit")->setText(ToQString(dir_.Path("web/")));
    Child<QSpinBox>(dialog, "ThumbnailSizeSpin")->setValue(120);
  }));
  // ElementsAre() with no matchers means no error box at all.
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ElementsAre());

  ASSERT_TRUE(dir_.Exists("photos.prj"));
  const IniFile project(dir_.Path("photos.prj"));
  for (const char* key : {"IndexPage", "ImagePage"}) {
    std::string path = project.ReadString("Template", key, "");
    ASSERT_FALSE(path.empty()) << key;
    // A relative template path is resolved against the temporary folder before checking that it
    // lies inside it.
    if (path.front() != '/') path = dir_.Path(path);
    EXPECT_EQ(dir_.Path(""), path.substr(0, dir_.Path("").size())) << "beside the project";
    EXPECT_NE("", vellumix::testing::ReadWholeFile(path)) << path;
  }
  // The spin's 120 reaches the project file in place of the theme's 160.
  EXPECT_EQ("120", project.ReadString("Thumbnail", "Width", "")) << "the theme has 160";
  // The new project replaces old.prj in the window and its title.
  EXPECT_EQ(dir_.Path("photos.prj"), form_->State().ProjectPath);
  EXPECT_EQ(QStringLiteral("Vellumix- [photos.prj]"), form_->windowTitle());
  EXPECT_EQ(ToQString(dir_.Path("photos/")), Find<QLineEdit>("ImgSrcEdit")->text());
  EXPECT_EQ(ToQString(dir_.Path("web/")), Find<QLineEdit>("OutputEdit")->text());
  // The first log line names the project that was opened.
  EXPECT_EQ(QStringLiteral("Project File = ") + ToQString(dir_.Path("photos.prj")),
            LogLines().constFirst());

  ASSERT_TRUE(RunFromStartButton());
  // The build from the start button ends with the final log line.
  EXPECT_EQ(QStringLiteral("終了しました"), LogLines().constLast());
  const std::string index = dir_.ReadFile("web/index.html");
  // The title typed in the dialog reaches the index page through $TEXT1$.
  EXPECT_THAT(index, HasSubstr("<h1>夏の旅</h1>"));
}

TEST_F(NewAlbumFromMenuTest, ProjectThatExistsIsReportedAndNothingIsWritten) {
  AddPhotos(2);
  // An existing file at the path the dialog will propose for the project.
  dir_.WriteFile("photos.prj", "[InOut]\nImgSrcDir=/somewhere/else/\n");
  env_.args = {WriteProject("old.prj")};
  MakeShownForm();
  // The whole tree is captured, so the equal snapshot below shows that nothing was written, the
  // existing photos.prj included.
  const auto before = vellumix::testing::TreeSnapshot(dir_.Root());
  dialog_hooks::TakeErrorBoxes();

  // true means the dialog was still visible after OK.
  EXPECT_TRUE(CreateFromMenu(dir_.Path("photos"))) << "the dialog stays open to change the path";
  const std::vector<QString> boxes = dialog_hooks::TakeErrorBoxes();
  ASSERT_EQ(1u, boxes.size());
  // Exactly one box, and it names the path that already exists.
  EXPECT_THAT(boxes[0].toStdString(), HasSubstr(dir_.Path("photos.prj")));
  EXPECT_EQ(before, vellumix::testing::TreeSnapshot(dir_.Root()));
  // The window keeps the project it had.
  EXPECT_EQ(dir_.Path("old.prj"), form_->State().ProjectPath);
  EXPECT_EQ(QStringLiteral("Vellumix- [old.prj]"), form_->windowTitle());
}

}  // namespace
}  // namespace vellumix
