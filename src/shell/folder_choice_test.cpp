// SPDX-License-Identifier: GPL-2.0-or-later
// Choosing the two folders and another project, with the dialogs answered in advance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <functional>

#include "platform/ini_file.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "shell/shell_environment.h"
#include "testing/form_fixture.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using vellumix::testing::FormTest;

// Each helper queues its dialog answer before the action that shows the dialog, because queued
// answers are used in order, one per dialog of that kind.
class FolderChoiceTest : public FormTest {
 protected:
  void Choose(const char* button, std::optional<std::string> answer) {
    dialog_hooks::SetNextFolderAnswer(std::move(answer));
    QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton);
  }
  // Reads the key back from the project file at the path the form now holds, so the test checks
  // what was written and not only what is shown. "(absent)" tells a missing key from an empty
  // value.
  std::string Stored(const char* key) const {
    return IniFile(form_->State().ProjectPath).ReadString("InOut", key, "(absent)");
  }
  QString Shown(const char* edit) { return Find<QLineEdit>(edit)->text(); }
  bool ExecEnabled() { return Find<QPushButton>("ExecBtn")->isEnabled(); }
  // Drops `file` on the window as a file manager does; true when the window took the drag.
  bool Drop(const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(50, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QDropEvent drop_event(QPointF(50, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop_event);
    return enter.isAccepted();
  }
};

// Both folders start empty, so the start button begins disabled and the first two requests open at
// "". The third request opens at "/srv/Album/", the output folder stored just before it.
TEST_F(FolderChoiceTest, ChosenFoldersAreNormalisedStoredAndEnableTheStart) {
  // NameUpperCase does not touch the output folder: on this file system that would be another.
  env_.args = {WriteProject("p.prj", Project("", "").Set("InOut", "NameUpperCase", "1"))};
  MakeShownForm();
  ASSERT_FALSE(ExecEnabled());

  Choose("RefImgSrcBtn", "/home/me/My Photos");
  EXPECT_EQ(QStringLiteral("/home/me/My Photos/"), Shown("ImgSrcEdit"));
  EXPECT_EQ("/home/me/My Photos/", Stored("ImgSrcDir"));
  EXPECT_FALSE(ExecEnabled()) << "one folder is not enough";

  Choose("RefOutputBtn", "/srv/Album/");
  EXPECT_EQ(QStringLiteral("/srv/Album/"), Shown("OutputEdit"));
  EXPECT_EQ("/srv/Album/", Stored("OutputDir"));
  EXPECT_TRUE(ExecEnabled()) << "the second folder enables the start at once";

  Choose("RefOutputBtn", "/");
  EXPECT_EQ("/", Stored("OutputDir")) << "the root keeps its single slash";

  // The three Choose calls give three requests, oldest first. Each `initial` is the folder held
  // before that choice.
  const std::vector<dialog_hooks::FolderRequest> requests = dialog_hooks::TakeFolderRequests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("", requests[0].initial);
  EXPECT_EQ("元画像の場所を選択", requests[0].title);
  EXPECT_EQ("", requests[1].initial);
  EXPECT_EQ("出力先を指定", requests[1].title);
  EXPECT_EQ("/srv/Album/", requests[2].initial) << "the dialog opens at the current folder";
}

// Cancelled answers leave the file byte for byte as it was. The edit still shows the source folder
// the project held, with its trailing "/".
TEST_F(FolderChoiceTest, CancelChangesNothing) {
  env_.args = {WriteProject("p.prj", "photos", "")};
  MakeShownForm();
  const std::string before = dir_.ReadFile("p.prj");
  Choose("RefImgSrcBtn", std::nullopt);
  Choose("RefOutputBtn", std::nullopt);
  EXPECT_EQ(before, dir_.ReadFile("p.prj"));
  EXPECT_EQ(ToQString(dir_.Path("photos/")), Shown("ImgSrcEdit"));
  EXPECT_EQ(QString(), Shown("OutputEdit"));
  EXPECT_FALSE(ExecEnabled());
}

// The project file does not exist until the first choice writes it. The expected text is only the
// InOut section with the one key and CRLF line ends, so nothing else is written with it.
TEST_F(FolderChoiceTest, FirstChoiceCreatesAMissingProjectFile) {
  env_.args = {dir_.Path("new.prj")};
  MakeShownForm();
  ASSERT_FALSE(dir_.Exists("new.prj"));
  Choose("RefImgSrcBtn", dir_.Path("photos"));
  EXPECT_EQ("[InOut]\r\nImgSrcDir=" + dir_.Path("photos/") + "\r\n", dir_.ReadFile("new.prj"));
}

// A folder named folder.prj stands where the file must go, so the write fails. Boxes raised while
// the form opened are dropped first, so exactly one message is expected. Neither the edit nor the
// state takes the folder.
TEST_F(FolderChoiceTest, UnwritableProjectIsReportedAndChangesNothing) {
  dir_.MakeDir("folder.prj");  // a folder where the project file must be written
  env_.args = {dir_.Path("folder.prj")};
  MakeShownForm();
  dialog_hooks::TakeErrorBoxes();
  Choose("RefImgSrcBtn", "/photos");
  EXPECT_THAT(
      dialog_hooks::TakeErrorBoxes(),
      ElementsAre(ToQString(dir_.Path("folder.prj") + " に書き込めません: Is a directory")));
  EXPECT_EQ(QString(), Shown("ImgSrcEdit"));
  EXPECT_EQ("", form_->State().ImgSrcDir);
}

// The file on disk has an upper-case extension. The name typed without an extension must resolve
// to that existing file, and the log must restart with only the project line.
TEST_F(FolderChoiceTest, SelectingAProjectOpensIt) {
  dir_.WriteFile("trips/Summer.PRJ", "[InOut]\nImgSrcDir=/a\nOutputDir=/b\n");
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  auto* item = form_->findChild<QAction*>(QStringLiteral("SelPrjItem"));
  ASSERT_NE(nullptr, item);

  dialog_hooks::SetNextProjectFileAnswer(std::nullopt);
  item->trigger();
  EXPECT_EQ(dir_.Path("p.prj"), form_->State().ProjectPath) << "cancel changes nothing";

  dialog_hooks::SetNextProjectFileAnswer(dir_.Path("trips/Summer"));  // typed without extension
  item->trigger();
  EXPECT_EQ(dir_.Path("trips/Summer.PRJ"), form_->State().ProjectPath);
  EXPECT_EQ(QStringLiteral("Vellumix- [Summer.PRJ]"), form_->windowTitle());
  EXPECT_THAT(LogLines(),
              ElementsAre(ToQString("Project File = " + dir_.Path("trips/Summer.PRJ"))));
  EXPECT_EQ(QStringLiteral("/a/"), Shown("ImgSrcEdit"));
  EXPECT_EQ(QStringLiteral("/b/"), Shown("OutputEdit"));

  form_->AddLine("an earlier line");
  dialog_hooks::SetNextProjectFileAnswer(dir_.Path("trips/Summer.PRJ"));
  item->trigger();
  // The line added just before is gone after reopening the same path: opening a project always
  // clears the log.
  EXPECT_EQ(1, LogLines().size()) << "reopening the same project starts a fresh log";
}

// index.tpl is refused as a drop, and the project stays p.prj. Dropped.PRJ holds both folders, so
// once it is open the start button is enabled.
TEST_F(FolderChoiceTest, DroppedProjectFileOpens) {
  dir_.WriteFile("Dropped.PRJ", "[InOut]\nImgSrcDir=/a\nOutputDir=/b\n");
  env_.args = {WriteProject("p.prj", "", "")};
  MakeShownForm();
  EXPECT_FALSE(Drop(ToQString(dir_.Path("index.tpl")))) << "not a project file";
  EXPECT_EQ(dir_.Path("p.prj"), form_->State().ProjectPath);
  EXPECT_TRUE(Drop(ToQString(dir_.Path("Dropped.PRJ"))));
  EXPECT_EQ(dir_.Path("Dropped.PRJ"), form_->State().ProjectPath);
  EXPECT_TRUE(ExecEnabled());
  EXPECT_EQ(QStringLiteral("Vellumix- [Dropped.PRJ]"), form_->windowTitle());
}

// A first start has no settings folder, and so no folder for the default project either: the
// first folder choice, which writes the project, makes it.
TEST_F(FolderChoiceTest, FirstStartMakesTheSettingsFolderForTheDefaultProject) {
  // With an empty first argument the settings file falls under "fresh config", so the default
  // project's folder does not exist until a folder choice writes the project.
  env_.settings_path = SettingsFilePath("", dir_.Path("fresh config"), dir_.Path("home"));
  env_.default_project = DefaultProjectPath(env_.settings_path);
  ASSERT_EQ(dir_.Path("fresh config/vellumix/vellumix.prj"), env_.default_project);
  // Twelve photos go where the first choice points, so the status line can show the count of the
  // folder just chosen. The second choice, "album", holds none.
  AddPhotos(12);
  MakeShownForm();
  EXPECT_FALSE(dir_.Exists("fresh config"));
  Choose("RefImgSrcBtn", dir_.Path("photos"));
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ::testing::IsEmpty());
  EXPECT_EQ("[InOut]\r\nImgSrcDir=" + dir_.Path("photos/") + "\r\n",
            dir_.ReadFile("fresh config/vellumix/vellumix.prj"));
  EXPECT_EQ(ToQString(dir_.Path("photos/")), Shown("ImgSrcEdit"));
  EXPECT_EQ(QStringLiteral("写真 12 枚"), StatusLine()) << "what the chosen folder holds";
  Choose("RefImgSrcBtn", dir_.Path("album"));
  EXPECT_EQ(QStringLiteral("写真 0 枚"), StatusLine()) << "a folder with no photo at all";
}

// Another program's .prj (a map projection, here) is neither opened nor written, however it
// comes; a project that cannot be read is not opened as an empty one. The project open before
// stays open.
TEST_F(FolderChoiceTest, FileThatIsNoProjectIsRefusedAndLeftAsItIs) {
  // Contents that are not a project. The test compares them byte for byte at the end, to show that
  // nothing was written into the file.
  const std::string map = "PROJCS[\"WGS_1984_UTM_Zone_54N\",GEOGCS[\"GCS_WGS_1984\"]]";
  dir_.WriteFile("shapes/roads.prj", map);
  dir_.MakeDir("folder.prj");
  const std::string foreign =
      dir_.Path("shapes/roads.prj") + ": Vellumix のプロジェクトファイルではありません";
  const std::string project = WriteProject("p.prj");
  env_.args = {project};
  MakeShownForm();
  dialog_hooks::TakeErrorBoxes();
  auto* select = form_->findChild<QAction*>(QStringLiteral("SelPrjItem"));
  ASSERT_NE(nullptr, select);
  const struct {
    const char* how;
    std::function<void()> open;
    std::string refusal;
  } cases[] = {
      {"dropped", [&] { Drop(ToQString(dir_.Path("shapes/roads.prj"))); }, foreign},
      {"chosen",
       [&] {
         dialog_hooks::SetNextProjectFileAnswer(dir_.Path("shapes/roads"));
         select->trigger();
       },
       foreign},
      {"a folder dropped", [&] { Drop(ToQString(dir_.Path("folder.prj"))); },
       dir_.Path("folder.prj") + ": Is a directory"},
  };
  // Each way of opening must raise exactly one refusal and leave the project, the title and the
  // enabled start button as they were.
  for (const auto& c : cases) {
    c.open();
    EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ElementsAre(ToQString(c.refusal))) << c.how;
    EXPECT_EQ(project, form_->State().ProjectPath) << c.how;
    EXPECT_EQ(QStringLiteral("Vellumix- [p.prj]"), form_->windowTitle()) << c.how;
    EXPECT_TRUE(ExecEnabled()) << c.how;
  }

  // Named on the command line, it shows, but choosing a folder writes nothing into it.
  form_.reset();
  env_.args = {dir_.Path("shapes/roads.prj")};
  MakeShownForm();
  EXPECT_THAT(WaitForErrorBoxes(), ElementsAre(ToQString(foreign)));
  Choose("RefImgSrcBtn", dir_.Path("photos"));
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ElementsAre(ToQString(foreign)));
  EXPECT_EQ(map, dir_.ReadFile("shapes/roads.prj"));
  EXPECT_EQ(QString(), Shown("ImgSrcEdit"));
}

}  // namespace
}  // namespace vellumix
