// SPDX-License-Identifier: GPL-2.0-or-later
// What the user sees of the main window: its controls where they were designed, how they follow
// a resize, the keyboard, and the start button's state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "shell/qt_text.h"
#include "testing/form_fixture.h"

namespace vellumix {
namespace {

using vellumix::testing::FormTest;

// Adds to FormTest two helpers: one sets the client area to an exact size, and one makes the
// window active. The form_, env_, dir_, Find and MakeShownForm members come from the fixture.
class FormLayoutTest : public FormTest {
 protected:
  // Shows the window with its client area (above the status line) at the designed 413 x 220.
  void ShowAtDesignSize() {
    MakeShownForm();
    // The resize comes after showing because FormShow sets the geometry it reads from the saved
    // placement, and that would otherwise decide the size.
    ResizeClient(QSize(413, 220));
  }
  void ResizeClient(QSize client) {
    const int status = form_->statusBar()->height();
    form_->resize(client.width(), client.height() + status);
    // The window system applies a resize later, so this polls until the central widget has the
    // size. On a timeout the message shows the size it did reach.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->centralWidget()->size() == client; }))
        << form_->centralWidget()->width() << "x" << form_->centralWidget()->height();
  }
  void Activate() {
    // Key clicks in these tests go to QApplication::focusWidget, which needs an active window. The
    // assertion stops the test if activation never comes.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
};

TEST_F(FormLayoutTest, ControlsAsDesigned) {
  WriteProject("trip.prj");
  // The project path goes in as the first argument, which FormCreate takes through
  // ParseCommandLine as the project to open.
  env_.args = {dir_.Path("trip.prj")};
  ShowAtDesignSize();
  const struct {
    const char* name;
    const char* parent;
    QRect rect;
    const char* anchors;
    QString caption;
    QString hint;
  } cases[] = {
      {"LogPanel", "ClientArea", QRect(0, 65, 413, 155), "left,top,right,bottom", {}, {}},
      {"LogMemo", "LogPanel", QRect(4, 4, 405, 147), "left,top,right,bottom", {}, {}},
      {"ToolPanel", "ClientArea", QRect(0, 0, 413, 65), "left,top,right", {}, {}},
      {"MenuBtn", "ToolPanel", QRect(382, 10, 26, 48), "top,right", QStringLiteral("▼"),
       QStringLiteral("メニュー")},
      {"Label1", "ToolPanel", QRect(8, 12, 45, 15), "left,top", QStringLiteral("元画像"), {}},
      {"RefImgSrcBtn", "ToolPanel", QRect(280, 8, 28, 22), "top,right", QStringLiteral("..."),
       QStringLiteral("ディレクトリ参照")},
      {"Label2", "ToolPanel", QRect(8, 40, 45, 15), "left,top", QStringLiteral("出力先"), {}},
      {"RefOutputBtn", "ToolPanel", QRect(280, 36, 28, 22), "top,right", QStringLiteral("..."),
       QStringLiteral("ディレクトリ参照")},
      {"ImgSrcEdit", "ToolPanel", QRect(58, 8, 220, 23), "left,top,right", {}, {}},
      {"OutputEdit", "ToolPanel", QRect(58, 36, 220, 23), "left,top,right", {}, {}},
      {"ExecBtn", "ToolPanel", QRect(318, 10, 60, 48), "top,right", QStringLiteral("開始"),
       QStringLiteral("アルバム作成開始")},
  };
  // Each widget is checked for its parent, designed geometry, anchors property and tooltip.
  // Captions are compared only for buttons and labels, so the empty caption given for panels and
  // edits is never read.
  for (const auto& c : cases) {
    auto* widget = Find<QWidget>(c.name);
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(QLatin1String(c.parent), widget->parentWidget()->objectName()) << c.name;
    EXPECT_EQ(c.rect, widget->geometry()) << c.name;
    EXPECT_EQ(QLatin1String(c.anchors), widget->property("anchors").toString()) << c.name;
    EXPECT_EQ(c.hint, widget->toolTip()) << c.name;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(c.caption, button->text()) << c.name;
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(c.caption, label->text()) << c.name;
    }
  }
  // RefDirBtnClick reads these tags to pick the source folder (0) or the output folder (1).
  EXPECT_EQ(0, Find<QWidget>("RefImgSrcBtn")->property("tag").toInt());
  EXPECT_EQ(1, Find<QWidget>("RefOutputBtn")->property("tag").toInt());

  // Growing the window moves the right-anchored controls and stretches the wide ones.
  ResizeClient(QSize(513, 320));
  // The client grows by 100 in width and height. The right-anchored MenuBtn moves from x 382 to
  // 482, and ImgSrcEdit, anchored left and right, widens from 220 to 320. Label2, anchored
  // top-left, stays put. The all-sides LogPanel grows from 155 to 255 high, and its LogMemo from
  // 147 to 247.
  EXPECT_EQ(QRect(482, 10, 26, 48), Find<QWidget>("MenuBtn")->geometry());
  EXPECT_EQ(QRect(418, 10, 60, 48), Find<QWidget>("ExecBtn")->geometry());
  EXPECT_EQ(QRect(380, 36, 28, 22), Find<QWidget>("RefOutputBtn")->geometry());
  EXPECT_EQ(QRect(58, 8, 320, 23), Find<QWidget>("ImgSrcEdit")->geometry());
  EXPECT_EQ(QRect(8, 40, 45, 15), Find<QWidget>("Label2")->geometry());
  EXPECT_EQ(QRect(0, 0, 513, 65), Find<QWidget>("ToolPanel")->geometry());
  EXPECT_EQ(QRect(0, 65, 513, 255), Find<QWidget>("LogPanel")->geometry());
  EXPECT_EQ(QRect(4, 4, 505, 247), Find<QWidget>("LogMemo")->geometry());
}

TEST_F(FormLayoutTest, WindowFontTitleAndLimits) {
  WriteProject("trip.prj");
  env_.args = {dir_.Path("trip.prj")};
  MakeShownForm();
  // Once the project is open, its file name in brackets replaces the plain "Vellumix" caption set
  // by BuildFormControls.
  EXPECT_EQ(QStringLiteral("Vellumix- [trip.prj]"), form_->windowTitle());
  EXPECT_EQ(QSize(320, 240), form_->minimumSize());
  EXPECT_FALSE(form_->windowIcon().isNull());

  EXPECT_EQ(QStringLiteral("ＭＳ Ｐゴシック"), form_->font().family());
  EXPECT_EQ(15, form_->font().pixelSize());
  // Without the substitution, fontconfig would fall back on a fixed-width face.
  EXPECT_EQ(QStringLiteral("IPAPGothic"), QFontInfo(Find<QLabel>("Label1")->font()).family());
  const QFont exec_font = Find<QPushButton>("ExecBtn")->font();
  EXPECT_EQ(QStringLiteral("ＭＳ Ｐゴシック"), exec_font.family());
  EXPECT_EQ(19, exec_font.pixelSize());
  EXPECT_TRUE(exec_font.bold());

  auto* memo = Find<QPlainTextEdit>("LogMemo");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(QPlainTextEdit::WidgetWidth, memo->lineWrapMode());
  EXPECT_EQ(Qt::ScrollBarAlwaysOn, memo->verticalScrollBarPolicy());
  for (const char* edit : {"ImgSrcEdit", "OutputEdit"}) {
    EXPECT_TRUE(Find<QLineEdit>(edit)->isReadOnly()) << edit;
  }
  // The status line is outside the designed area: the log reaches down to it.
  auto* progress = Find<QProgressBar>("ProgressBar");
  EXPECT_TRUE(progress->isHidden());
  // QRect::bottom is the last pixel row, top + height - 1, so one is added to compare against a
  // height or the next widget's top.
  EXPECT_EQ(form_->centralWidget()->height(), Find<QWidget>("LogPanel")->geometry().bottom() + 1);
  EXPECT_EQ(form_->statusBar()->geometry().top(), form_->centralWidget()->geometry().bottom() + 1);
}

TEST_F(FormLayoutTest, StartButtonNeedsBothFolders) {
  const struct {
    const char* src;
    const char* out;
    bool enabled;
  } cases[] = {
      {"photos", "album", true},
      {"photos", "", false},
      {"", "album", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    // WriteProject writes a project with the given source and output folders and returns its path,
    // which becomes the command line.
    env_.args = {WriteProject("p.prj", c.src, c.out)};
    MakeShownForm();
    // The start button needs both folders, the same rule RefDirBtnClick applies after a folder is
    // chosen. The menu button stays enabled in every case.
    EXPECT_EQ(c.enabled, Find<QPushButton>("ExecBtn")->isEnabled()) << c.src << "|" << c.out;
    EXPECT_TRUE(Find<QToolButton>("MenuBtn")->isEnabled());
    // The window is destroyed before the next case, so each case opens its project in a new form.
    form_.reset();
  }
}

TEST_F(FormLayoutTest, TabMovesBetweenToolPanelAndStartButtonOnly) {
  const struct {
    const char* out;  // the output folder; without it the start button is disabled
    const char* stops[4];
  } cases[] = {
      {"album", {"ExecBtn", "ToolPanel", "ExecBtn", "ToolPanel"}},
      {"", {"ToolPanel", "ToolPanel", "ToolPanel", "ToolPanel"}},
  };
  // With the start button disabled, the tool panel is the only tab stop left, so every Tab keeps
  // the focus there.
  for (const auto& c : cases) {
    env_.args = {WriteProject("p.prj", "photos", c.out)};
    MakeShownForm();
    Activate();
    auto* panel = Find<QWidget>("ToolPanel");
    panel->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->hasFocus(); }));
    for (const char* stop : c.stops) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      const QWidget* focus = QApplication::focusWidget();
      EXPECT_EQ(QLatin1String(stop), focus ? focus->objectName() : QString()) << c.out;
    }
    // Backtab from the fourth stop must land on the third, e.g. from ToolPanel back to ExecBtn.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QLatin1String(c.stops[2]), QApplication::focusWidget()->objectName()) << c.out;
    form_.reset();
  }
}

TEST_F(FormLayoutTest, OnlyTheStartButtonAndToolPanelTakeFocusByKeyboard) {
  // The window is made but not shown, since the focus policies are set when the controls are
  // built.
  MakeForm();
  for (const char* name : {"MenuBtn", "RefImgSrcBtn", "RefOutputBtn", "LogMemo"}) {
    EXPECT_EQ(Qt::NoFocus, Find<QWidget>(name)->focusPolicy()) << name;
  }
  // A click still lets the user select and copy a folder path.
  for (const char* name : {"ImgSrcEdit", "OutputEdit"}) {
    EXPECT_EQ(Qt::ClickFocus, Find<QWidget>(name)->focusPolicy()) << name;
  }
}

TEST_F(FormLayoutTest, EnterAndReturnPressTheStartButtonWhenEnabled) {
  // One photo in the source folder lets the run finish and write its closing line, which the loop
  // waits for.
  AddPhotos(1);
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  Activate();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    // ImgSrcEdit is read-only and ExecBtn only looks like the default button, so the start must
    // come from the form's own key handling wherever the focus is.
    for (const char* target : {"ToolPanel", "ExecBtn", "ImgSrcEdit"}) {
      // The log is emptied so that each wait can only see the closing line of its own run.
      form_->Clear();
      QTest::keyClick(Find<QWidget>(target), key);
      ASSERT_TRUE(QTest::qWaitFor([&] {
        return LogLines().contains(QStringLiteral("終了しました"));
      })) << target
          << " " << key << ": " << LogLines().join(QLatin1Char('|')).toStdString();
    }
  }

  // The project is rewritten with an empty output folder, so the new form opens with the start
  // button disabled.
  WriteProject("p.prj", "photos", "");
  form_.reset();
  MakeShownForm();
  ASSERT_FALSE(Find<QPushButton>("ExecBtn")->isEnabled());
  QTest::keyClick(Find<QWidget>("ToolPanel"), Qt::Key_Return);
  // The short wait gives a wrongly started run time to log something before the log is compared.
  QTest::qWait(50);
  // Only the line written when the project opens may be in the log.
  EXPECT_EQ(QStringList{ToQString("Project File = " + dir_.Path("p.prj"))}, LogLines())
      << "no run starts while the button is disabled";
}

}  // namespace
}  // namespace vellumix
