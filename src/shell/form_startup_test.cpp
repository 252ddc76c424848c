// SPDX-License-Identifier: GPL-2.0-or-later
// Starting and closing the window: the settings file, the command line, the unattended build,
// and files that are missing or junk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "platform/ini_file.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "testing/form_fixture.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using vellumix::testing::FormTest;

class FormStartupTest : public FormTest {
 protected:
  void WriteSettings(const std::string& text) {
    dir_.WriteFile("config/vellumix/vellumix.ini", text);
  }
  IniFile Settings() const { return IniFile(env_.settings_path); }
  void MakePipe(const std::string& relative) {
    dir_.MakeDir("config/vellumix");
    ASSERT_EQ(0, mkfifo(dir_.Path(relative).c_str(), 0600));
  }
  // A file that starts as a good one and goes on beyond what such a file may hold.
  void MakeHuge(const std::string& relative) {
    dir_.WriteFile(relative, "[General]\nWinWidth=800\n[InOut]\nImgSrcDir=a\nOutputDir=b\n");
    ASSERT_EQ(0, truncate(dir_.Path(relative).c_str(), (4 << 20) + 1));
  }
  // Closes the window and waits until it is gone.
  void CloseForm() {
    form_->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }));
  }
};

TEST_F(FormStartupTest, FreshStartCentresTheWindowAndCloseWritesTwelveKeys) {
  MakeShownForm();
  EXPECT_EQ(QRect(212, 184, 600, 400), form_->geometry());
  EXPECT_EQ(QStringLiteral("Vellumix- [vellumix.prj]"), form_->windowTitle());
  EXPECT_EQ(env_.default_project, form_->State().ProjectPath);
  CloseForm();
  EXPECT_EQ(
      "[General]\r\nWinState=0\r\nWinLeft=212\r\nWinTop=184\r\nWinWidth=600\r\nWinHeight=400\r\n"
      "LastProject=" +
          env_.default_project +
          "\r\n"
          "[Option]\r\nOpenLastPrj=0\r\nOpenResult=0\r\nEditor=\r\nCompleteSound=\r\n"
          "Incremental=1\r\nPrune=0\r\n",
      SettingsText());
  EXPECT_FALSE(dir_.Exists("config/vellumix/vellumix.prj")) << "opening never writes a project";
}

TEST_F(FormStartupTest, PlacementIsReadBackAtTheNextStart) {
  const struct {
    const char* general;
    QRect normal;
    bool maximized;
  } cases[] = {
      {"WinLeft=30\nWinTop=40\nWinWidth=500\nWinHeight=300\n", QRect(30, 40, 500, 300), false},
      {"WinWidth=100\nWinHeight=100\n", QRect(352, 264, 320, 240), false},
      {"WinLeft=30\nWinTop=40\nWinWidth=500\nWinHeight=300\nWinState=2\n", QRect(30, 40, 500, 300),
       true},
      {"WinLeft=30\nWinTop=40\nWinWidth=500\nWinHeight=300\nWinState=7\n", QRect(30, 40, 500, 300),
       false},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("[General]\n") + c.general);
    MakeShownForm();
    if (c.maximized) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return form_->isMaximized(); })) << c.general;
    }
    EXPECT_EQ(c.maximized, form_->isMaximized()) << c.general;
    EXPECT_EQ(c.normal, form_->normalGeometry()) << c.general;
    CloseForm();
    // Closing stores the restored rectangle, also while maximized.
    const IniFile settings = Settings();
    EXPECT_EQ(c.maximized ? 2 : 0, settings.ReadInteger("General", "WinState", -1)) << c.general;
    EXPECT_EQ(c.normal, QRect(settings.ReadInteger("General", "WinLeft", -1),
                              settings.ReadInteger("General", "WinTop", -1),
                              settings.ReadInteger("General", "WinWidth", -1),
                              settings.ReadInteger("General", "WinHeight", -1)))
        << c.general;
    form_.reset();
  }
}

TEST_F(FormStartupTest, OptionsAreWrittenBackAsReadAndHandEditsOverwritten) {
  WriteSettings(
      "[Option]\nOpenLastPrj=1\nOpenResult=1\nEditor=my editor\nCompleteSound=/s/d.wav\n"
      "Incremental=0\nPrune=1\n[General]\nLastProject=" +
      dir_.Path("last.prj") + "\n");
  MakeShownForm();
  EXPECT_EQ(dir_.Path("last.prj"), form_->State().ProjectPath);
  WriteSettings("[Option]\nEditor=changed\nExtra=kept\n");
  CloseForm();
  const IniFile settings = Settings();
  EXPECT_EQ("my editor", settings.ReadString("Option", "Editor", ""));
  EXPECT_EQ("/s/d.wav", settings.ReadString("Option", "CompleteSound", ""));
  EXPECT_TRUE(settings.ReadBool("Option", "OpenLastPrj", false));
  EXPECT_TRUE(settings.ReadBool("Option", "OpenResult", false));
  EXPECT_FALSE(settings.ReadBool("Option", "Incremental", true));
  EXPECT_TRUE(settings.ReadBool("Option", "Prune", false));
  EXPECT_EQ("kept", settings.ReadString("Option", "Extra", ""));
  EXPECT_EQ(dir_.Path("last.prj"), settings.ReadString("General", "LastProject", ""));
}

TEST_F(FormStartupTest, WhichProjectOpens) {
  const std::string last = "LastProject=" + dir_.Path("last.prj") + "\n";
  const struct {
    std::vector<std::string> args;
    std::string settings;
    std::string expected;  // relative to the temp folder; "" for the default project
  } cases[] = {
      {{}, "", ""},
      {{}, "[General]\n" + last, ""},  // OpenLastPrj is off
      {{}, "[Option]\nOpenLastPrj=1\n[General]\n" + last, "last.prj"},
      {{}, "[Option]\nOpenLastPrj=1\n[General]\nLastProject=\n", ""},
      {{dir_.Path("cmd.prj")}, "[Option]\nOpenLastPrj=1\n[General]\n" + last, "cmd.prj"},
      {{dir_.Path("a.prj"), "-s", dir_.Path("b.prj")}, "", "b.prj"},
      {{"\"\"", "-"}, "[Option]\nOpenLastPrj=1\n[General]\n" + last, "last.prj"},
  };
  for (const auto& c : cases) {
    WriteSettings(c.settings);
    env_.args = c.args;
    MakeForm();
    const std::string expected = c.expected.empty() ? env_.default_project : dir_.Path(c.expected);
    EXPECT_EQ(expected, form_->State().ProjectPath) << c.settings;
    EXPECT_THAT(LogLines(), ElementsAre(ToQString("Project File = " + expected)));
    form_.reset();
  }
}

TEST_F(FormStartupTest, UnattendedBuildClosesTheWindowWhenItFinishes) {
  // The sample album, started as `vellumix -s sample.prj` in its folder.
  vellumix::testing::InFolder in_examples(CopySampleProject());
  env_.args = {"-s", "sample.prj"};
  MakeForm().show();  // the run may end before the window could be seen
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 60000))
      << LogLines().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(QStringLiteral("終了しました"), LogLines().constLast());
  EXPECT_TRUE(dir_.Exists("examples/album/index.html"));
  EXPECT_TRUE(dir_.Exists("examples/album/images/photo010.jpg"));
  EXPECT_TRUE(dir_.Exists("examples/album/pages/t_photo010.jpg"));
  EXPECT_EQ("sample.prj", Settings().ReadString("General", "LastProject", ""))
      << "the settings are written by the usual close";
  EXPECT_FALSE(form_->State().AutoRun);
}

TEST_F(FormStartupTest, UnattendedBuildThatCannotFinishLeavesTheWindowOpen) {
  AddPhotos(1);
  const struct {
    std::vector<std::string> args;
    QString last_line;
    bool html_only_left;  // -H without a run leaves the next run HTML-only
  } cases[] = {
      // A folder unset: nothing runs.
      {{"-S", WriteProject("nofolder.prj", "photos", "")},
       ToQString("Project File = " + dir_.Path("nofolder.prj")),
       false},
      {{"-H", WriteProject("nofolder.prj", "photos", "")},
       ToQString("Project File = " + dir_.Path("nofolder.prj")),
       true},
      // An HTML-only run with no earlier album aborts: the log tells why.
      {{"-H", WriteProject("trip.prj")}, QStringLiteral("中断しました"), false},
  };
  for (const auto& c : cases) {
    env_.args = c.args;
    MakeShownForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines().constLast() == c.last_line; }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(form_->isVisible()) << c.args[1];
    EXPECT_EQ(c.last_line, LogLines().constLast()) << c.args[1];
    EXPECT_FALSE(form_->State().AutoRun);
    EXPECT_EQ(c.html_only_left, form_->State().HtmlOnly) << c.args[1];
    form_.reset();
  }
}

TEST_F(FormStartupTest, JunkOrMissingFilesOpenWithDefaults) {
  // A project that cannot be read is not taken for an empty one: the window says why.
  const std::string project = "config/vellumix/vellumix.prj";
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string box;  // "" for none
  } cases[] = {
      {"binary settings", [&] { WriteSettings(std::string("\x00\xFF[\x01=\n\xFE", 7)); }, ""},
      {"settings of one endless line", [&] { WriteSettings(std::string(100000, 'x')); }, ""},
      {"junk project", [&] { dir_.WriteFile(project, "[InOut\n=\n\xFF\xFE"); }, ""},
      {"project is a folder", [&] { dir_.MakeDir(project); },
       dir_.Path(project) + ": Is a directory"},
      // Neither a pipe without a writer nor a file of many megabytes may hold the start.
      {"settings are a pipe", [&] { MakePipe("config/vellumix/vellumix.ini"); }, ""},
      {"project is a pipe", [&] { MakePipe(project); },
       dir_.Path(project) + ": not a regular file"},
      {"settings too large", [&] { MakeHuge("config/vellumix/vellumix.ini"); }, ""},
      {"project too large", [&] { MakeHuge(project); }, dir_.Path(project) + ": larger than 4 MiB"},
      {"no folder at all", [] {}, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_.Path("config"));
    c.prepare();
    MakeShownForm();
    EXPECT_EQ(QRect(212, 184, 600, 400), form_->geometry()) << c.what;
    EXPECT_FALSE(Find<QPushButton>("ExecBtn")->isEnabled()) << c.what;
    EXPECT_THAT(LogLines(), ElementsAre(ToQString("Project File = " + env_.default_project)))
        << c.what;
    QTest::qWait(20);  // the box comes from the event loop
    const std::vector<QString> boxes = dialog_hooks::TakeErrorBoxes();
    if (c.box.empty()) {
      EXPECT_THAT(boxes, ::testing::IsEmpty()) << c.what;
    } else {
      EXPECT_THAT(boxes, ElementsAre(ToQString(c.box))) << c.what;
    }
    form_.reset();
  }
}

// The unattended build of a project that is not there, or cannot be read, says so instead of
// ending in "対象となる画像ファイルがありません" or building from defaults.
TEST_F(FormStartupTest, UnattendedBuildOfAProjectThatCannotBeReadSaysWhy) {
  AddPhotos(1);
  dir_.MakeDir("folder.prj");
  const struct {
    std::vector<std::string> args;
    std::string box;
  } cases[] = {
      {{"-S", dir_.Path("mistyped.prj")},
       dir_.Path("mistyped.prj") + ": No such file or directory"},
      {{"-H", dir_.Path("folder.prj")}, dir_.Path("folder.prj") + ": Is a directory"},
  };
  for (const auto& c : cases) {
    env_.args = c.args;
    MakeShownForm();
    EXPECT_THAT(WaitForErrorBoxes(), ElementsAre(ToQString(c.box))) << c.args[1];
    QTest::qWait(50);
    EXPECT_TRUE(form_->isVisible()) << c.args[1];
    EXPECT_THAT(LogLines(), ElementsAre(ToQString("Project File = " + c.args[1]))) << c.args[1];
    form_.reset();
  }
  // Without -S a missing project is a new one, as ever.
  env_.args = {dir_.Path("new.prj")};
  MakeShownForm();
  QTest::qWait(20);
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(), ::testing::IsEmpty());
}

TEST_F(FormStartupTest, UnwritableSettingsAreReportedAndTheWindowStillCloses) {
  dir_.MakeDir("config/vellumix/vellumix.ini");  // a folder where the file must go
  MakeShownForm();
  dialog_hooks::TakeErrorBoxes();
  CloseForm();
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(),
              ElementsAre(ToQString(env_.settings_path + " に書き込めません: Is a directory")));
}

TEST_F(FormStartupTest, StartButtonRunsABuildAndTheFinishedAlbumIsOpened) {
  vellumix::testing::UrlRecorder browser;
  WriteSettings("[Option]\nOpenResult=1\n");
  AddPhotos(2);
  // A relative output folder: the page handed to the browser must still be found.
  vellumix::testing::ProjectFile()
      .Set("InOut", "ImgSrcDir", "photos")
      .Set("InOut", "OutputDir", "album")
      .Set("Template", "IndexPage", dir_.Path("index.tpl"))
      .WriteTo(dir_, "rel.prj");
  dir_.WriteFile("index.tpl", "<p>$TOTAL_P$</p>\n");
  env_.args = {"rel.prj"};
  {
    vellumix::testing::InFolder in_root(dir_.Root());
    MakeShownForm();
    // The run works in the current folder till its end.
    ASSERT_TRUE(RunFromStartButton());
  }

  EXPECT_THAT(LogLines(),
              ElementsAre(QStringLiteral("Project File = rel.prj"), QString(),
                          QStringLiteral("作成開始"), QStringLiteral("2個の画像ファイルがあります"),
                          QStringLiteral("p1.jpg  →p1.jpg"), QStringLiteral("p2.jpg  →p2.jpg"),
                          QStringLiteral("→ index.htm"), QStringLiteral("終了しました")));
  ASSERT_EQ(1u, browser.urls.size());
  EXPECT_EQ(QUrl::fromLocalFile(ToQString(dir_.Path("album/index.htm"))), browser.urls[0]);
  EXPECT_TRUE(Find<QWidget>("ProgressBar")->isHidden()) << "the progress shows only during a run";
  EXPECT_TRUE(Find<QPushButton>("ExecBtn")->isEnabled());
  EXPECT_TRUE(Find<QWidget>("MenuBtn")->isEnabled());
}

}  // namespace
}  // namespace vellumix
