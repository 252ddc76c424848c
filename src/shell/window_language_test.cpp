// SPDX-License-Identifier: GPL-2.0-or-later
// The window in Japanese and in English: every text of its controls, menu, new album dialog and
// status line in the chosen language, and room for the longer English texts at the smallest
// size the window allows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/translation.h"
#include "shell/app_settings.h"
#include "shell/new_album_dialog.h"
#include "shell/qt_text.h"
#include "shell/status_line.h"
#include "testing/form_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_language.h"

namespace vellumix {
namespace {

using vellumix::testing::FormTest;
using vellumix::testing::TextLanguage;

// Drops every '&', so "Edit inde&x page" becomes "Edit index page", the text the menu actually
// draws, which is what gets measured below.
QString WithoutAccelerator(QString text) { return text.remove(QLatin1Char('&')); }

// The accelerator letter of a menu caption, lower case; a null character when it has none.
QChar Accelerator(const QString& text) {
  // Only the first '&' counts. "Pre&view" gives 'v' and "&New album..." gives 'n'. A caption with
  // no '&', or with '&' as its last character, gives a null QChar, which the menu test reports as
  // a missing accelerator.
  const qsizetype at = text.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

class WindowLanguageTest : public FormTest {};

// For each language, a shown window at its minimum size must show the expected caption and tooltip
// on each listed control, give each caption its full width, and keep the tool panel's controls
// apart.
TEST_F(WindowLanguageTest, ControlsSpeakTheLanguageAndFitAtTheSmallestWindow) {
  // An empty hint means the control must have no tooltip at all. The captions are compared with
  // what the widget shows, ampersands included.
  const struct {
    const char* language;
    const char* name;
    QString caption;
    QString hint;
  } cases[] = {
      {"ja", "Label1", QStringLiteral("元画像"), {}},
      {"ja", "Label2", QStringLiteral("出力先"), {}},
      {"ja", "RefImgSrcBtn", QStringLiteral("..."), QStringLiteral("ディレクトリ参照")},
      {"ja", "ExecBtn", QStringLiteral("開始"), QStringLiteral("アルバム作成開始")},
      {"ja", "MenuBtn", QStringLiteral("▼"), QStringLiteral("メニュー")},
      {"en", "Label1", QStringLiteral("From"), {}},
      {"en", "Label2", QStringLiteral("To"), {}},
      {"en", "RefImgSrcBtn", QStringLiteral("..."), QStringLiteral("Browse for a folder")},
      {"en", "ExecBtn", QStringLiteral("Start"), QStringLiteral("Build the album")},
      {"en", "MenuBtn", QStringLiteral("▼"), QStringLiteral("Menu")},
  };
  // Each language gets a window of its own, built while that language's TextLanguage is alive and
  // destroyed at the end of the pass.
  for (const char* language : {"ja", "en"}) {
    const TextLanguage texts(language);
    // Fails here, with one clear message, if the language could not be set, instead of as a
    // mismatch on every caption.
    ASSERT_EQ(language, texts.language());
    MakeShownForm();
    form_->resize(kMinWindowWidth, kMinWindowHeight);
    // The resize may not take effect at once, so the test waits until the width is the minimum
    // before measuring anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->width() == kMinWindowWidth; }));
    for (const auto& c : cases) {
      // The table holds both languages' rows, and each pass uses only its own.
      if (std::string(c.language) != language) continue;
      auto* widget = Find<QWidget>(c.name);
      ASSERT_NE(nullptr, widget) << c.name;
      EXPECT_EQ(c.hint, widget->toolTip()) << language << " " << c.name;
      // Each listed control is either a label or a button, and qobject_cast picks the one that
      // applies.
      const QString text = qobject_cast<QLabel*>(widget) != nullptr
                               ? qobject_cast<QLabel*>(widget)->text()
                               : qobject_cast<QAbstractButton*>(widget)->text();
      EXPECT_EQ(c.caption, text) << language << " " << c.name;
      // The caption's own width, with the margins a push button draws around it.
      int needed = widget->fontMetrics().horizontalAdvance(text);
      if (qobject_cast<QPushButton*>(widget) != nullptr) {
        needed += 2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
      }
      EXPECT_LE(needed, widget->contentsRect().width()) << language << " " << c.name;
    }
    // No control of the tool panel covers another.
    const QList<QWidget*> controls =
        Find<QWidget>("ToolPanel")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // With i < j each pair of panel controls is checked once: n controls give n(n-1)/2 checks.
    for (qsizetype i = 0; i < controls.size(); ++i) {
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << language << " " << controls[i]->objectName().toStdString() << " and "
            << controls[j]->objectName().toStdString();
      }
    }
    // Closing runs the window's close handling before the object goes, just as a user closing it
    // would.
    form_->close();
    form_.reset();
  }
}

// The English menu must list its twelve items in this order, give each its own accelerator letter,
// and leave each item room for its text.
TEST_F(WindowLanguageTest, TheEnglishMenuHasItsOwnAcceleratorsAndRoomForEveryItem) {
  const TextLanguage english("en");
  MakeShownForm();
  auto* menu = Find<QMenu>("PopupMenu1");
  ASSERT_NE(nullptr, menu);
  QStringList captions;
  // Separators carry no caption, so only the real items are compared.
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) captions << action->text();
  }
  EXPECT_EQ(QStringList({QStringLiteral("&New album..."), QStringLiteral("&Select project..."),
                         QStringLiteral("Edit &project"), QStringLiteral("Edit inde&x page"),
                         QStringLiteral("Edit &image page"), QStringLiteral("Edit &menu page"),
                         QStringLiteral("Edit &blank page"), QStringLiteral("Make &HTML only"),
                         QStringLiteral("&Open album"), QStringLiteral("Check &templates"),
                         QStringLiteral("Pre&view"), QStringLiteral("&About")}),
            captions);
  // Letters are collected in lower case, so a second item taking, say, 'p' fails at the item that
  // repeats it.
  QSet<QChar> letters;
  for (const QString& caption : captions) {
    const QChar letter = Accelerator(caption);
    EXPECT_FALSE(letter.isNull()) << caption.toStdString();
    EXPECT_FALSE(letters.contains(letter)) << caption.toStdString();
    letters.insert(letter);
  }
  // The menu is popped up and waited for before measuring, so actionGeometry gives the item
  // rectangles of the shown menu.
  menu->popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const int text_width =
        menu->fontMetrics().horizontalAdvance(WithoutAccelerator(action->text()));
    EXPECT_LT(text_width, menu->actionGeometry(action).width()) << action->text().toStdString();
  }
  menu->hide();
}

TEST_F(WindowLanguageTest, NewAlbumDialogCountsPhotosInTheLanguagesPluralForms) {
  // Folder "one" holds one photo and "three" holds three, which exercises both the singular and
  // the plural form.
  dir_.WriteFile("one/a.jpg", testing::MakeTestJpeg(20, 14));
  for (const char* name : {"a", "b", "c"}) {
    dir_.WriteFile(std::string("three/") + name + ".jpg", testing::MakeTestJpeg(20, 14));
  }
  const struct {
    const char* language;
    const char* folder;
    QString title;
    QString count;
  } cases[] = {
      {"ja", "one", QStringLiteral("新しいアルバム"), QStringLiteral("写真 1 枚")},
      {"ja", "three", QStringLiteral("新しいアルバム"), QStringLiteral("写真 3 枚")},
      {"en", "one", QStringLiteral("New album"), QStringLiteral("1 photo")},
      {"en", "three", QStringLiteral("New album"), QStringLiteral("3 photos")},
  };
  for (const auto& c : cases) {
    const TextLanguage texts(c.language);
    NewAlbumDialog dialog({}, c.language);
    EXPECT_EQ(c.title, dialog.windowTitle()) << c.language;
    // The label is read right after setText, with no event loop turn between. The count must
    // therefore follow the edit's text change at once.
    dialog.findChild<QLineEdit*>(QStringLiteral("PhotosEdit"))
        ->setText(ToQString(dir_.Path(c.folder)));
    EXPECT_EQ(c.count, dialog.findChild<QLabel*>(QStringLiteral("PhotoCountLabel"))->text())
        << c.language << " " << c.folder;
  }
}

// With the UTF-8 code page the results compare byte for byte with these literals. 1 and 12 cover
// the singular and plural forms in both languages.
TEST_F(WindowLanguageTest, StatusLineTextsWithANumber) {
  const struct {
    const char* language;
    int n;
    const char* findings;
    const char* photos;
  } cases[] = {
      {"ja", 1, "テンプレートに 1 件の問題があります", "写真 1 枚"},
      {"ja", 12, "テンプレートに 12 件の問題があります", "写真 12 枚"},
      {"en", 1, "1 problem in the templates", "1 photo"},
      {"en", 12, "12 problems in the templates", "12 photos"},
  };
  for (const auto& c : cases) {
    const TextLanguage texts(c.language);
    EXPECT_EQ(c.findings, FindingsSummary(c.n, CodePage::kUtf8)) << c.language << " " << c.n;
    EXPECT_EQ(c.photos, PhotoCount(c.n, CodePage::kUtf8)) << c.language << " " << c.n;
  }
}

// Naming English in LANGUAGE is the program's own affair: the editor it starts gets the user's
// list, here one of languages without catalogues, which makes the program choose English.
TEST_F(WindowLanguageTest, TheEditorGetsTheUsersLanguageList) {
  // The user's LANGUAGE is kept, or its absence noted, so it can be put back at the end.
  const std::optional<std::string> saved = std::getenv("LANGUAGE") != nullptr
                                               ? std::optional<std::string>(std::getenv("LANGUAGE"))
                                               : std::nullopt;
  setenv("LANGUAGE", "de:fr", 1);
  {
    const TextLanguage english("en");
    // Checks that English is really in effect: the Japanese source text translates to its English
    // form.
    ASSERT_STREQ("Build started", Tr("作成開始"));
    // The script writes a temporary file and then renames it. So editor.out only appears once it
    // is complete, and the wait below never reads half a line.
    dir_.WriteFile("editor.sh", "#!/bin/sh\necho \"$LANGUAGE\" > '" + dir_.Path("editor.tmp") +
                                    "' && mv '" + dir_.Path("editor.tmp") + "' '" +
                                    dir_.Path("editor.out") + "'\n");
    chmod(dir_.Path("editor.sh").c_str(), 0755);
    WriteProject("p.prj");
    env_.default_editor = dir_.Path("editor.sh");
    // The project is given on the command line, so the window opens it while it is being built and
    // the edit item has a file to hand over.
    env_.args = {dir_.Path("p.prj")};
    MakeShownForm();
    Find<QAction>("EditPrjItem")->trigger();
    // The editor runs as a process of its own, so the test allows it up to ten seconds to write
    // its output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir_.Exists("editor.out"); }, 10000));
    EXPECT_EQ("de:fr\n", dir_.ReadFile("editor.out"));
    // The window goes while English is still in effect, before the TextLanguage leaves scope.
    form_.reset();
  }
  // The environment is restored so that later tests see the user's own LANGUAGE, or none at all if
  // it was unset.
  if (saved) {
    setenv("LANGUAGE", saved->c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
}

}  // namespace
}  // namespace vellumix
