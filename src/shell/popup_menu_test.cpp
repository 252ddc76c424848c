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

#include "shell/about_items.h"
#include "shell/qt_text.h"
#include "testing/form_fixture.h"

namespace vellumix {
namespace {

using vellumix::testing::FormTest;
using vellumix::testing::UrlRecorder;

class PopupMenuTest : public FormTest {
 protected:
  QMenu* Menu() { return Find<QMenu>("PopupMenu1"); }
  QAction* Item(const char* name) { return Find<QAction>(name); }
  // Opens the menu with the menu button and waits for it.
  void OpenMenu() {
    QTest::mouseClick(Find<QToolButton>("MenuBtn"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menu()->isVisible(); }));
  }
  void CloseMenu() {
    Menu()->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Menu()->isVisible(); }));
  }
  // An editor that writes the number of its arguments and each argument on a line of `out`.
  std::string FakeEditor(const std::string& out) {
    dir_.WriteFile("editor.sh",
                   "#!/bin/sh\n{ echo $#; for a in \"$@\"; do echo \"$a\"; done; } > '" + out +
                       ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    chmod(dir_.Path("editor.sh").c_str(), 0755);
    return dir_.Path("editor.sh");
  }
};

TEST_F(PopupMenuTest, ItemsAsDesigned) {
  MakeForm();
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
      {"N1", QString(), 0},
      {"AboutItem", QStringLiteral("バージョン情報(&A)"), 0},
  };
  const QList<QAction*> actions = Menu()->actions();
  ASSERT_EQ(static_cast<qsizetype>(std::size(main_items)), actions.size());
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const auto& expected = main_items[i];
    EXPECT_EQ(QLatin1String(expected.name), actions[i]->objectName()) << i;
    EXPECT_EQ(expected.caption, actions[i]->text()) << expected.name;
    EXPECT_EQ(expected.tag, actions[i]->property("tag").toInt()) << expected.name;
    EXPECT_EQ(expected.caption.isEmpty(), actions[i]->isSeparator()) << expected.name;
  }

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
    const int measured =
        QFontMetrics(Menu()->font()).horizontalAdvance(QStringLiteral(" Version 0.00")) + 44;
    EXPECT_GE(widget->sizeHint().width(), measured) << i;
  }
}

TEST_F(PopupMenuTest, OpensBesideTheMenuButton) {
  // At the screen's left edge, so that the menu need not be moved to stay on the screen.
  dir_.WriteFile("config/vellumix/vellumix.ini", "[General]\nWinLeft=0\nWinTop=0\nWinWidth=320\n");
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  OpenMenu();
  const QWidget* panel = Find<QWidget>("ToolPanel");
  const QWidget* button = Find<QWidget>("MenuBtn");
  EXPECT_EQ(panel->mapToGlobal(QPoint(button->x() + 16, 16)), Menu()->pos());
  CloseMenu();
}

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
    for (const char* always : {"NewAlbumItem", "SelPrjItem", "AboutItem", "GoWebpageItem"}) {
      EXPECT_TRUE(Item(always)->isEnabled()) << always;
    }
    CloseMenu();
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
  dir_.WriteFile("p.prj", "[Template]\nMenuPage=menu.htm\n");  // edited outside the program
  OpenMenu();
  EXPECT_TRUE(Item("EditMenuItem")->isEnabled());
  CloseMenu();
}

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
    std::filesystem::remove(out);
    env_.default_editor = FakeEditor(out);
    env_.args = {dir_.Path("my project/p.prj")};
    MakeShownForm();
    Item(c.item)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir_.Exists("editor.out"); }, 10000)) << c.item;
    EXPECT_EQ("1\n" + c.argument + "\n", dir_.ReadFile("editor.out")) << c.item;
    form_.reset();
  }
}

TEST_F(PopupMenuTest, HtmlOnlyItemRewritesThePagesOnly) {
  AddPhotos(2);
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  ASSERT_TRUE(RunFromStartButton());
  ASSERT_EQ(QStringLiteral("終了しました"), LogLines().constLast());
  ASSERT_TRUE(dir_.Exists("album/image/p1.jpg"));

  std::filesystem::remove(dir_.Path("album/image/p2.jpg"));
  Item("MakeHtmlItem")->trigger();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return LogLines().constLast() == QStringLiteral("中断しました"); }));
  EXPECT_EQ(QStringLiteral("エラー: 画像ファイルがありません"),
            LogLines().at(LogLines().size() - 2));
  EXPECT_FALSE(dir_.Exists("album/image/p2.jpg")) << "an HTML-only run writes no image";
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

  env_.guide_page = "";
  MakeForm();
  Item("GoWebpageItem")->trigger();
  EXPECT_EQ(1u, recorder.urls.size()) << "no guide, nothing opens";
}

}  // namespace
}  // namespace vellumix
