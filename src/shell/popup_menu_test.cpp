// SPDX-License-Identifier: GPL-2.0-or-later
// The popup menu: its items, where it opens, which items are enabled, and what they do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <filesystem>

#include "platform/ini_file.h"
#include "shell/about_items.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "testing/form_fixture.h"

namespace vellumix {
namespace {

using vellumix::testing::FormTest;
using vellumix::testing::UrlRecorder;

// Find looks widgets and actions up by objectName, so the design names given in BuildPopupMenu are
// what these tests rely on.
class PopupMenuTest : public FormTest {
 protected:
  QMenu* Menu() { return Find<QMenu>("PopupMenu1"); }
  QAction* Item(const char* name) { return Find<QAction>(name); }
  // Opens the menu with the menu button and waits for it.
  void OpenMenu() {
    // The menu is opened by clicking the button, as a user would, so that enabling logic run on
    // opening takes part in each test.
    QTest::mouseClick(Find<QToolButton>("MenuBtn"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menu()->isVisible(); }));
  }
  void CloseMenu() {
    // Hiding the menu closes it directly. The wait lets the next OpenMenu see a real change from
    // hidden to visible.
    Menu()->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Menu()->isVisible(); }));
  }
  // An editor that writes the number of its arguments and each argument on a line of `out`.
  std::string FakeEditor(const std::string& out) {
    // The script writes to a ".tmp" file and then renames it, so `out` appears only once complete.
    // Tests wait for the file to exist. One argument "/t/p.prj" yields "1\n/t/p.prj\n".
    dir_.WriteFile("editor.sh",
                   "#!/bin/sh\n{ echo $#; for a in \"$@\"; do echo \"$a\"; done; } > '" + out +
                       ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    // The exec bit lets the script be started as the editor itself.
    chmod(dir_.Path("editor.sh").c_str(), 0755);
    return dir_.Path("editor.sh");
  }
};

// The form is made but not shown, because the menu's structure does not depend on it being open.
TEST_F(PopupMenuTest, ItemsAsDesigned) {
  MakeForm();
  // An empty caption marks a separator in this table, and the check at the end of the loop relies
  // on that.
  const struct {
    const char* name;
    QString caption;
    int tag;
  } main_items[] = {
      {"NewAlbumItem", QStringLiteral("新しいアルバム (&N)..."), 0},
      {"SelPrjItem", QStringLiteral("プロジェクトの選択 (&S)..."), 0},
      {"N2", QString(), 0},
      {"EditPrjItem", QStringLiteral("プロジェクト編集 (&P)"), 0},
      {"EditIndexItem", QStringLiteral("インデックスページ編集(&X)"), 1},
      {"EditImageItem", QStringLiteral("画像ページ編集 (&I)"), 2},
      {"EditMenuItem", QStringLiteral("メニューページ編集(&M)"), 3},
      {"EditBlankItem", QStringLiteral("ブランクページの編集(&B)"), 4},
      {"N3", QString(), 0},
      {"MakeHtmlItem", QStringLiteral("HTMLのみ作成(&M)"), 0},
      {"OpenAlbumItem", QStringLiteral("アルバムを開く (&O)"), 0},
      {"CheckTemplateItem", QStringLiteral("テンプレートの検査 (&T)"), 0},
      {"PreviewItem", QStringLiteral("プレビュー (&V)"), 0},
      {"N1", QString(), 0},
      {"AboutItem", QStringLiteral("バージョン情報(&A)"), 0},
  };
  const QList<QAction*> actions = Menu()->actions();
  // The counts must match before the loop indexes into main_items by the action's position.
  ASSERT_EQ(static_cast<qsizetype>(std::size(main_items)), actions.size());
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const auto& expected = main_items[i];
    EXPECT_EQ(QLatin1String(expected.name), actions[i]->objectName()) << i;
    EXPECT_EQ(expected.caption, actions[i]->text()) << expected.name;
    EXPECT_EQ(expected.tag, actions[i]->property("tag").toInt()) << expected.name;
    // Only separators have an empty caption, and every separator has one.
    EXPECT_EQ(expected.caption.isEmpty(), actions[i]->isSeparator()) << expected.name;
  }

  // menu() on the opening action gives the submenu. Its items are the two info widgets and the
  // web-page item, in that order.
  QMenu* about = Item("AboutItem")->menu();
  ASSERT_NE(nullptr, about);
  const QList<QAction*> about_actions = about->actions();
  ASSERT_EQ(3, about_actions.size());
  EXPECT_EQ(QStringLiteral("AbautInf1Item"), about_actions[0]->objectName());
  EXPECT_EQ(QStringLiteral("AboutInf2Item"), about_actions[1]->objectName());
  EXPECT_EQ(QStringLiteral("GoWebpageItem"), about_actions[2]->objectName());
  EXPECT_EQ(QStringLiteral("Webページへ(&H)"), about_actions[2]->text());
  EXPECT_EQ(1001, about_actions[0]->property("tag").toInt());
  EXPECT_EQ(1002, about_actions[1]->property("tag").toInt());
  for (int i : {0, 1}) {
    auto* widget_action = qobject_cast<QWidgetAction*>(about_actions[i]);
    ASSERT_NE(nullptr, widget_action) << i;
    EXPECT_TRUE(about_actions[i]->text().isEmpty());
    const QWidget* widget = widget_action->defaultWidget();
    // The widget must be at least as wide as " Version 0.00" in the menu's font plus 44 pixels. An
    // advance of 80 requires a hint of at least 124.
    const int measured =
        QFontMetrics(Menu()->font()).horizontalAdvance(QStringLiteral(" Version 0.00")) + 44;
    EXPECT_GE(widget->sizeHint().width(), measured) << i;
  }
}

// The window is placed at the screen's top-left corner, 320 pixels wide.
TEST_F(PopupMenuTest, OpensBesideTheMenuButton) {
  // At the screen's left edge, so that the menu need not be moved to stay on the screen.
  dir_.WriteFile("config/vellumix/vellumix.ini", "[General]\nWinLeft=0\nWinTop=0\nWinWidth=320\n");
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  OpenMenu();
  const QWidget* panel = Find<QWidget>("ToolPanel");
  const QWidget* button = Find<QWidget>("MenuBtn");
  // The menu's top-left is the point 16 pixels right of the button's left edge and 16 down in
  // ToolPanel's coordinates, mapped to the screen.
  EXPECT_EQ(panel->mapToGlobal(QPoint(button->x() + 16, 16)), Menu()->pos());
  CloseMenu();
}

// In the second case BlankPage names a file in a folder that is not there, yet its item is
// enabled. A key with a value is enough. The third case has an empty ImagePage and no OutputDir,
// so only project editing stays on. The fourth has no editor, so every edit item is off while
// MakeHtmlItem is not.
TEST_F(PopupMenuTest, EnablingFollowsEditorTemplatesAndFolders) {
  const struct {
    const char* editor;
    const char* templates;  // section Template of the project
    bool both_folders;
    bool edit[5];  // project, index, image, menu, blank
    bool make_html;
  } cases[] = {
      {"kate",
       "IndexPage=i.htm\nImagePage=p.htm\nMenuPage=m.htm\nBlankPage=b.htm\n",
       true,
       {true, true, true, true, true},
       true},
      {"kate",
       "IndexPage=i.htm\nBlankPage=missing/b.htm\n",
       true,
       {true, true, false, false, true},
       true},
      {"kate", "ImagePage=\n", false, {true, false, false, false, false}, false},
      {"",
       "IndexPage=i.htm\nImagePage=p.htm\nMenuPage=m.htm\nBlankPage=b.htm\n",
       true,
       {false, false, false, false, false},
       true},
  };
  const char* edit_items[] = {"EditPrjItem", "EditIndexItem", "EditImageItem", "EditMenuItem",
                              "EditBlankItem"};
  for (const auto& c : cases) {
    env_.default_editor = c.editor;
    // The project is rewritten for each case. ImgSrcDir is always set, and OutputDir only when
    // `both_folders` is set.
    dir_.WriteFile("p.prj", std::string("[InOut]\nImgSrcDir=/a\n") +
                                (c.both_folders ? "OutputDir=/b\n" : "") + "[Template]\n" +
                                c.templates);
    env_.args = {dir_.Path("p.prj")};
    MakeShownForm();
    OpenMenu();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(c.edit[i], Item(edit_items[i])->isEnabled())
          << c.editor << "|" << c.templates << edit_items[i];
    }
    EXPECT_EQ(c.make_html, Item("MakeHtmlItem")->isEnabled()) << c.templates;
    // These items are enabled no matter the editor, templates or folders.
    for (const char* always : {"NewAlbumItem", "SelPrjItem", "AboutItem", "GoWebpageItem"}) {
      EXPECT_TRUE(Item(always)->isEnabled()) << always;
    }
    CloseMenu();
    // The window is destroyed so that the next case starts a fresh one that reads the rewritten
    // project.
    form_.reset();
  }
}

TEST_F(PopupMenuTest, TemplateKeysAreReadEachTimeTheMenuOpens) {
  env_.default_editor = "kate";
  dir_.WriteFile("p.prj", "[Template]\n");
  env_.args = {dir_.Path("p.prj")};
  MakeShownForm();
  OpenMenu();
  EXPECT_FALSE(Item("EditMenuItem")->isEnabled());
  CloseMenu();
  // The project changes after the window has read it. The item below turns on only if the keys are
  // read again on opening.
  dir_.WriteFile("p.prj", "[Template]\nMenuPage=menu.htm\n");  // edited outside the program
  OpenMenu();
  EXPECT_TRUE(Item("EditMenuItem")->isEnabled());
  CloseMenu();
}

// A path with a space still reaches the editor as one argument. IndexPage is expected joined to
// the project's folder, while "tpl/image.htm" is expected exactly as written in the key.
TEST_F(PopupMenuTest, EditItemsHandOneFileToTheEditor) {
  dir_.WriteFile("my project/p.prj",
                 "[Template]\nIndexPage=index page.htm\nImagePage=tpl/image.htm\n");
  const struct {
    const char* item;
    std::string argument;
  } cases[] = {
      {"EditPrjItem", dir_.Path("my project/p.prj")},
      {"EditIndexItem", dir_.Path("my project/index page.htm")},
      {"EditImageItem", "tpl/image.htm"},
  };
  for (const auto& c : cases) {
    const std::string out = dir_.Path("editor.out");
    // The old output is removed so that the wait below sees only this case's editor run.
    std::filesystem::remove(out);
    env_.default_editor = FakeEditor(out);
    env_.args = {dir_.Path("my project/p.prj")};
    MakeShownForm();
    Item(c.item)->trigger();
    // The editor runs as a separate process, so the test waits up to ten seconds for its output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir_.Exists("editor.out"); }, 10000)) << c.item;
    EXPECT_EQ("1\n" + c.argument + "\n", dir_.ReadFile("editor.out")) << c.item;
    form_.reset();
  }
}

// An editor that is not there, cannot be run, or gives up at once, is named with the reason; one
// that hands the file on and ends well (as a running editor's second instance does) is not.
TEST_F(PopupMenuTest, EditorThatCannotStartOrFailsAtOnceIsReported) {
  // The cases cover a missing path, a name not found on the search path, a file without the exec
  // bit, a script that exits with 3, and "true", which exits with 0.
  const std::string project = WriteProject("p.prj");
  dir_.WriteFile("fails.sh", "#!/bin/sh\nexit 3\n");
  chmod(dir_.Path("fails.sh").c_str(), 0755);
  dir_.WriteFile("plain.txt", "no program");  // not executable, even for root
  const struct {
    std::string editor;
    std::string box;  // "" for none
  } cases[] = {
      {dir_.Path("nowhere/editor"),
       "エディタを起動できません: " + dir_.Path("nowhere/editor") + ": No such file or directory"},
      {"vellumix-no-such-editor",
       "エディタを起動できません: vellumix-no-such-editor: No such file or directory"},
      {dir_.Path("plain.txt"),
       "エディタを起動できません: " + dir_.Path("plain.txt") + ": Permission denied"},
      {dir_.Path("fails.sh"),
       "エディタが異常終了しました: " + dir_.Path("fails.sh") + " " + project + " (終了コード 3)"},
      {"true", ""},
  };
  for (const auto& c : cases) {
    env_.default_editor = c.editor;
    env_.args = {project};
    MakeShownForm();
    // Boxes left from starting the window are drained so that only the trigger's boxes are
    // checked.
    dialog_hooks::TakeErrorBoxes();
    Item("EditPrjItem")->trigger();
    if (c.box.empty()) {
      // With no box expected, the test waits half a second so that a late failure would still show
      // before the check.
      QTest::qWait(500);
      EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ::testing::IsEmpty()) << c.editor;
    } else {
      EXPECT_THAT(WaitForErrorBoxes(), ::testing::ElementsAre(ToQString(c.box))) << c.editor;
    }
    form_.reset();
  }
}

// An editor handed a file that is not there would open an empty buffer, or refuse it: the file
// is made first, a project with its sections, a template from the default theme.
TEST_F(PopupMenuTest, EditingAMissingFileMakesItFirst) {
  // A theme "grid" with index and image templates in Japanese is set up, and it is the only theme
  // folder.
  dir_.WriteFile("themes/grid/theme.ini", "[ja]\nTitle=grid\n[Thumbnail]\nWidth=90\n");
  dir_.WriteFile("themes/grid/ja/index.tpl.htm", "<p>grid index $TOTAL_P$</p>\n");
  dir_.WriteFile("themes/grid/ja/image.tpl.htm", "<p>grid image</p>\n");
  env_.theme_folders = {dir_.Path("themes/")};
  env_.language = "ja";
  const std::string out = dir_.Path("editor.out");
  const struct {
    const char* item;
    std::string file;  // relative to the temp folder
    std::string starts_with;
  } cases[] = {
      {"EditPrjItem", "new/p.prj", "[InOut]\n"},
      {"EditIndexItem", "new/index.htm", "<p>grid index $TOTAL_P$</p>\n"},
      {"EditBlankItem", "new/blank.htm", "<!DOCTYPE html>\n<html lang=\"ja\">"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(out);
    env_.default_editor = FakeEditor(out);
    env_.args = {dir_.Path("new/p.prj")};
    dir_.MakeDir("new");
    MakeShownForm();
    // Only the first case, EditPrjItem, makes new/p.prj. Later cases rely on it and add the two
    // template keys that point at files not yet there.
    if (std::string(c.item) != "EditPrjItem") {
      ASSERT_TRUE(dir_.Exists("new/p.prj"));
      IniFile(dir_.Path("new/p.prj")).WriteString("Template", "IndexPage", "index.htm");
      IniFile(dir_.Path("new/p.prj")).WriteString("Template", "BlankPage", "blank.htm");
    }
    Item(c.item)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir_.Exists("editor.out"); }, 10000)) << c.item;
    EXPECT_EQ("1\n" + dir_.Path(c.file) + "\n", dir_.ReadFile("editor.out")) << c.item;
    EXPECT_THAT(dir_.ReadFile(c.file), ::testing::StartsWith(c.starts_with)) << c.item;
    EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ::testing::IsEmpty()) << c.item;
    form_.reset();
  }
  // A file that is there is the user's: handed on as it is.
  dir_.WriteFile("new/index.htm", "mine");
  env_.args = {dir_.Path("new/p.prj")};
  MakeShownForm();
  std::filesystem::remove(out);
  Item("EditIndexItem")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dir_.Exists("editor.out"); }, 10000));
  EXPECT_EQ("mine", dir_.ReadFile("new/index.htm"));
}

TEST_F(PopupMenuTest, HtmlOnlyItemRewritesThePagesOnly) {
  AddPhotos(2);
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  // A full build runs first, so that images and pages exist before the HTML-only run.
  ASSERT_TRUE(RunFromStartButton());
  ASSERT_EQ(QStringLiteral("終了しました"), LogLines().constLast());
  ASSERT_TRUE(dir_.Exists("album/image/p1.jpg"));

  // One image is removed. An HTML-only run should stop at the missing file instead of writing it
  // again, and it logs the error just before "中断しました".
  std::filesystem::remove(dir_.Path("album/image/p2.jpg"));
  Item("MakeHtmlItem")->trigger();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return LogLines().constLast() == QStringLiteral("中断しました"); }));
  EXPECT_EQ(QStringLiteral("エラー: 画像ファイルがありません"),
            LogLines().at(LogLines().size() - 2));
  EXPECT_FALSE(dir_.Exists("album/image/p2.jpg")) << "an HTML-only run writes no image";
  // After the run is cut short, the HTML-only flag is off again and both buttons are enabled.
  EXPECT_FALSE(form_->State().HtmlOnly);
  EXPECT_TRUE(Find<QPushButton>("ExecBtn")->isEnabled());
  EXPECT_TRUE(Find<QToolButton>("MenuBtn")->isEnabled());
}

TEST_F(PopupMenuTest, WebPageItemOpensTheLocalGuide) {
  UrlRecorder recorder;
  dir_.WriteFile("guide/ja.html", "<p>");
  env_.guide_page = dir_.Path("guide/ja.html");
  MakeForm();
  Item("GoWebpageItem")->trigger();
  ASSERT_EQ(1u, recorder.urls.size());
  EXPECT_EQ(QUrl::fromLocalFile(ToQString(dir_.Path("guide/ja.html"))), recorder.urls[0]);

  // The recorder keeps earlier URLs, so a count still at 1 shows that nothing was opened.
  env_.guide_page = "";
  MakeForm();
  dialog_hooks::TakeErrorBoxes();
  Item("GoWebpageItem")->trigger();
  EXPECT_EQ(1u, recorder.urls.size()) << "no guide, nothing opens";
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(),
              ::testing::ElementsAre(QStringLiteral("ユーザーガイドが見つかりません")));

  env_.guide_page = dir_.Path("guide/ja.html");
  // A browser opener that returns false is turned into an error box naming the page.
  env_.open_in_browser = [](const std::string&) { return false; };  // no browser on the system
  MakeForm();
  Item("GoWebpageItem")->trigger();
  EXPECT_THAT(
      dialog_hooks::TakeErrorBoxes(),
      ::testing::ElementsAre(ToQString("ブラウザを起動できません: " + dir_.Path("guide/ja.html"))));
}

// The album item opens the album of the open project, and can be chosen only when its index
// page is there; the checker's item needs the project file.
TEST_F(PopupMenuTest, AlbumAndCheckerItemsFollowTheFilesOnDisk) {
  UrlRecorder browser;
  AddPhotos(2);
  // IndexName "start" with NameUpperCase set makes the album's index page START.HTM, as checked
  // after the build.
  const std::string project = WriteProject(
      "p.prj", Project().Set("InOut", "IndexName", "start").Set("InOut", "NameUpperCase", "1"));
  env_.args = {project};
  MakeShownForm();
  // Enabling is worked out when the menu opens, so every check opens and closes the menu.
  const auto enabled = [&](const char* item) {
    OpenMenu();
    const bool on = Item(item)->isEnabled();
    CloseMenu();
    return on;
  };
  EXPECT_FALSE(enabled("OpenAlbumItem")) << "nothing built yet";
  EXPECT_TRUE(enabled("CheckTemplateItem"));
  ASSERT_TRUE(RunFromStartButton());
  ASSERT_TRUE(dir_.Exists("album/START.HTM"));
  EXPECT_TRUE(enabled("OpenAlbumItem"));
  Item("OpenAlbumItem")->trigger();
  ASSERT_EQ(1u, browser.urls.size());
  EXPECT_EQ(QUrl::fromLocalFile(ToQString(dir_.Path("album/START.HTM"))), browser.urls[0]);

  std::filesystem::remove(dir_.Path("album/START.HTM"));
  // The page's presence is checked again on each opening, not just after a build.
  EXPECT_FALSE(enabled("OpenAlbumItem")) << "the page was removed meanwhile";

  // Without the project file, both the checker and the album item are disabled.
  std::filesystem::remove(project);
  EXPECT_FALSE(enabled("CheckTemplateItem")) << "no project file to check";
  EXPECT_FALSE(enabled("OpenAlbumItem"));
}

// With a default project the index page is album/index.htm, and that path is named in the box when
// the browser cannot start.
TEST_F(PopupMenuTest, AlbumItemSaysWhenNoBrowserStarts) {
  AddPhotos(1);
  env_.args = {WriteProject("p.prj")};
  env_.open_in_browser = [](const std::string&) { return false; };
  MakeShownForm();
  ASSERT_TRUE(RunFromStartButton());
  dialog_hooks::TakeErrorBoxes();
  Item("OpenAlbumItem")->trigger();
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(),
              ::testing::ElementsAre(
                  ToQString("ブラウザを起動できません: " + dir_.Path("album/index.htm"))));
}

}  // namespace
}  // namespace vellumix
