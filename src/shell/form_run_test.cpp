// SPDX-License-Identifier: GPL-2.0-or-later
// Builds started from the window: the same album and log as vellumix-cli, a window that stays
// alive while the run works on its own thread, one run at a time, failures in the error box, the
// status line and the template checker after a run, and closing the window (or SIGTERM) during
// a run.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <string>

#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/form_fixture.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vellumix::testing::FormTest;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

class FormRunTest : public FormTest {
 protected:
  // `count` photos that take a while to decode, and a project that makes thumbnails and pages.
  void LongProject(int count) {
    const std::string photo = vellumix::testing::MakeTestJpeg(2000, 1500);
    for (int i = 0; i < count; ++i) {
      dir_.WriteFile("photos/p" + std::to_string(100 + i) + ".jpg", photo);
    }
    dir_.WriteFile("page.tpl", "$IMG_FNAME$\n");
    env_.args = {WriteProject("p.prj", Project()
                                           .Set("Thumbnail", "Width", "160")
                                           .Set("Thumbnail", "Height", "120")
                                           .Set("Template", "ImagePage", "page.tpl"))};
  }
  QProgressBar* Bar() { return Find<QProgressBar>("ProgressBar"); }
};

TEST_F(FormRunTest, WindowBuildsTheSameAlbumAndLogAsTheCli) {
  const std::string examples = CopySampleProject();
  const fs::path album = fs::path(examples) / "album";

  const vellumix::testing::CliResult cli = vellumix::testing::RunCli(examples, {"sample.prj"});
  ASSERT_EQ(0, cli.status) << cli.err;
  const auto cli_album = vellumix::testing::FileBytesUnder(album);
  fs::remove_all(album);

  env_.args = {"sample.prj"};
  {
    vellumix::testing::InFolder in_examples(examples);
    MakeShownForm();
    ASSERT_TRUE(RunFromStartButton());
  }
  QStringList cli_lines;
  for (const std::string& line : cli.lines) cli_lines.append(ToQString(line));
  EXPECT_EQ(cli_lines, LogLines());
  EXPECT_EQ(QStringLiteral("終了しました"), LogLines().constLast());
  const auto window_album = vellumix::testing::FileBytesUnder(album);
  EXPECT_EQ(cli_album.size(), window_album.size());
  EXPECT_TRUE(cli_album == window_album) << "the window's album differs from the CLI's";
}

TEST_F(FormRunTest, WindowStaysAliveWhileARunWorks) {
  LongProject(40);
  MakeShownForm();
  auto* exec = Find<QPushButton>("ExecBtn");
  auto* menu = Find<QToolButton>("MenuBtn");
  PaintCounter counter;
  Find<QPlainTextEdit>("LogMemo")->viewport()->installEventFilter(&counter);

  // A timer of the GUI thread fires, the log repaints and the progress moves while the run goes
  // on, and nothing can start a second run meanwhile.
  int ticks_during_run = 0;
  int progress_seen_midway = 0;
  int paints_at_start = -1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (menu->isEnabled()) return;
    if (paints_at_start < 0) paints_at_start = counter.paints;
    ++ticks_during_run;
    if (Bar()->isVisible() && Bar()->value() > 0 && Bar()->value() < Bar()->maximum()) {
      ++progress_seen_midway;
    }
    EXPECT_FALSE(exec->isEnabled());
    QTest::keyClick(form_.get(), Qt::Key_Return);  // must not start another run
  });
  timer.start(5);
  QTest::mouseClick(exec, Qt::LeftButton);
  EXPECT_FALSE(exec->isEnabled() || menu->isEnabled()) << "both buttons off during the run";
  ASSERT_TRUE(WaitUntilIdle());
  timer.stop();

  EXPECT_GE(ticks_during_run, 3);
  EXPECT_GE(progress_seen_midway, 1);
  EXPECT_GT(counter.paints, paints_at_start) << "the log repaints during the run";
  EXPECT_EQ(1, LogLines().count(QStringLiteral("作成開始"))) << "one run only";
  EXPECT_EQ(QStringLiteral("終了しました"), LogLines().constLast());
  EXPECT_TRUE(Bar()->isHidden());
  EXPECT_TRUE(exec->isEnabled() && menu->isEnabled());
}

TEST_F(FormRunTest, ClosingDuringARunStopsItBetweenImagesAndThenCloses) {
  LongProject(60);
  MakeShownForm();
  QTest::mouseClick(Find<QPushButton>("ExecBtn"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->value() >= 1; }));
  form_->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 60000));

  const QStringList lines = LogLines();
  ASSERT_GE(lines.size(), 6);
  EXPECT_EQ(QStringLiteral("エラー: 中止しました"), lines.at(lines.size() - 2));
  EXPECT_EQ(QStringLiteral("中断しました"), lines.constLast());
  EXPECT_EQ("エラー: 中止しました", form_->State().LastError);
  // Every image the log names is complete; none after it was begun.
  const int finished = static_cast<int>(lines.size()) - 6;
  EXPECT_LT(finished, 60);
  for (int i = 0; i < 60; ++i) {
    const std::string name = "p" + std::to_string(100 + i);
    EXPECT_EQ(i < finished, dir_.Exists("album/image/" + name + ".jpg")) << name;
    EXPECT_EQ(i < finished, dir_.Exists("album/htmsub/" + name + ".jpg")) << name;
    EXPECT_EQ(i < finished, dir_.Exists("album/htmsub/" + name + ".htm")) << name;
  }
  EXPECT_FALSE(dir_.Exists("album/index.htm"));
  EXPECT_NE(std::string::npos, SettingsText().find("LastProject=")) << "closed as usual";
}

TEST_F(FormRunTest, FailureShowsTheErrorBoxAndLeavesNoClosingLine) {
  dir_.WriteFile("photos/a.jpg", "this is no JPEG");
  env_.args = {WriteProject("p.prj")};
  MakeShownForm();
  dialog_hooks::TakeErrorBoxes();
  ASSERT_TRUE(RunFromStartButton());
  // Every photo's header is read before the first write: the log ends where the photos were
  // counted, and no folder of the album was made.
  EXPECT_EQ(QStringLiteral("1個の画像ファイルがあります"), LogLines().constLast());
  EXPECT_FALSE(dir_.Exists("album"));
  const std::vector<QString> boxes = dialog_hooks::TakeErrorBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(dir_.Path("photos/a.jpg") + ": Not a JPEG file: starts with 0x74 0x68",
            boxes[0].toStdString());
  EXPECT_TRUE(form_->State().LastError.empty());
  EXPECT_TRUE(Find<QPushButton>("ExecBtn")->isEnabled());
}

// A project replaced by something that cannot be read after it was opened: the run says so in
// the error box instead of building from defaults or waiting on the pipe.
TEST_F(FormRunTest, ProjectThatCannotBeReadShowsTheErrorBox) {
  AddPhotos(1);
  const std::string project = WriteProject("p.prj");
  env_.args = {project};
  MakeShownForm();
  ASSERT_TRUE(Find<QPushButton>("ExecBtn")->isEnabled());
  ASSERT_EQ(0, unlink(project.c_str()));
  ASSERT_EQ(0, mkfifo(project.c_str(), 0600));
  dialog_hooks::TakeErrorBoxes();
  ASSERT_TRUE(RunFromStartButton());
  EXPECT_THAT(dialog_hooks::TakeErrorBoxes(),
              ElementsAre(ToQString(project + ": not a regular file")));
  EXPECT_EQ(QStringLiteral("作成開始"), LogLines().constLast());
  EXPECT_FALSE(dir_.Exists("album"));
}

// What the status line says after a build, beside the log: where the album is, what to do after
// an abort, and that the templates have problems. A failure has its error box instead.
TEST_F(FormRunTest, StatusLineSaysHowTheBuildEnded) {
  AddPhotos(1);
  const std::string index = dir_.Path("album/index.htm");
  const struct {
    const char* what;
    std::string settings;
    vellumix::testing::ProjectFile project;
    QString status;
  } cases[] = {
      {"finished", "", Project(), ToQString("インデックスページ: " + index)},
      {"finished, no browser", "[Option]\nOpenResult=1\n", Project(),
       ToQString("ブラウザを起動できません: " + index)},
      {"a template problem", "", Project().Set("Template", "IndexPage", "bogus.tpl"),
       ToQString("テンプレートに 1 件の問題があります（メニューの「テンプレートの検査」で一覧）  "
                 "インデックスページ: " +
                 index)},
      {"failed", "", Project("bad", "album"), QString()},
  };
  dir_.WriteFile("bogus.tpl", "<p>$BOGUS$</p>\n");
  dir_.WriteFile("bad/a.jpg", "this is no JPEG");
  env_.open_in_browser = [](const std::string&) { return false; };
  for (const auto& c : cases) {
    dir_.WriteFile("config/vellumix/vellumix.ini", c.settings);
    env_.args = {WriteProject("p.prj", c.project)};
    MakeShownForm();
    form_->statusBar()->showMessage(QStringLiteral("from before"));
    ASSERT_TRUE(RunFromStartButton()) << c.what;
    EXPECT_EQ(c.status, StatusLine()) << c.what;
    form_.reset();
  }
}

// After an abort the status line says what to do next, as vellumix-cli says it on stderr, after
// what the checker found.
TEST_F(FormRunTest, StatusLineGivesTheNextStepAfterAnAbort) {
  AddPhotos(1);
  env_.args = {WriteProject("p.prj", Project().Set("Template", "IndexPage", "missing.tpl"))};
  MakeShownForm();
  ASSERT_TRUE(RunFromStartButton());
  ASSERT_EQ(QStringLiteral("中断しました"), LogLines().constLast());
  EXPECT_EQ(
      ToQString("テンプレートに 1 件の問題があります（メニューの「テンプレートの検査」で一覧）  "
                "テンプレート " +
                dir_.Path("missing.tpl") +
                " がありません。新しいアルバム...（vellumix-cli --new）でテーマから作れます"),
      StatusLine());
}

TEST_F(FormRunTest, CheckerItemReportsInTheLogAndTheStatusLine) {
  AddPhotos(1);
  dir_.WriteFile("bogus.tpl", "<p>\n$BOGUS$</p>\n");
  const struct {
    const char* index_page;
    QStringList report;
    QString status;
  } cases[] = {
      {"bogus.tpl",
       {ToQString(dir_.Path("bogus.tpl") + ":2: $BOGUS$ はプレースホルダーではありません"),
        QStringLiteral("テンプレートに 1 件の問題があります")},
       QStringLiteral("テンプレートに 1 件の問題があります")},
      {"index.tpl",
       {QStringLiteral("テンプレートに問題はありません")},
       QStringLiteral("テンプレートに問題はありません")},
  };
  for (const auto& c : cases) {
    env_.args = {WriteProject("p.prj", Project().Set("Template", "IndexPage", c.index_page))};
    MakeShownForm();
    const QStringList opened = LogLines();
    Find<QAction>("CheckTemplateItem")->trigger();
    ASSERT_TRUE(WaitUntilIdle()) << c.index_page;
    QStringList expected = opened;
    expected << QString() << QStringLiteral("テンプレートの検査") << c.report;
    EXPECT_EQ(expected, LogLines()) << c.index_page;
    EXPECT_EQ(c.status, StatusLine()) << c.index_page;
    EXPECT_TRUE(Find<QPushButton>("ExecBtn")->isEnabled()) << c.index_page;
    form_.reset();
  }
  // A project the checker cannot read is said in the error box.
  dir_.MakeDir("folder.prj");
  env_.args = {dir_.Path("folder.prj")};
  MakeShownForm();
  dialog_hooks::TakeErrorBoxes();
  Find<QAction>("CheckTemplateItem")->trigger();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_THAT(WaitForErrorBoxes(),
              ElementsAre(ToQString(dir_.Path("folder.prj") + ": Is a directory")));
}

// The end of the session sends SIGTERM: the program ends as when its window is closed, after the
// photo in hand, with nothing half-written and its settings saved.
TEST_F(FormRunTest, SigtermStopsTheBuildAndEndsTheProgramAsClosingDoes) {
  LongProject(60);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  const pid_t pid = vellumix::testing::StartProgram(
      VELLUMIX_GUI, dir_.Root(), {"-S", env_.args[0]}, null_fd, null_fd,
      {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", dir_.Path("config")}});
  close(null_fd);
  ASSERT_GT(pid, 0);
  bool started = false;
  for (int i = 0; i < 600 && !started; ++i) {
    started = dir_.Exists("album/image/p100.jpg");
    if (!started) QTest::qWait(50);
  }
  ASSERT_EQ(0, kill(pid, SIGTERM));
  EXPECT_TRUE(started) << "the build did not start";
  EXPECT_EQ(0, vellumix::testing::WaitForExit(pid, VELLUMIX_GUI, std::chrono::seconds(60)));

  EXPECT_FALSE(dir_.Exists("album/index.htm")) << "stopped before its end";
  int finished = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.Path("album"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(std::string::npos, name.find(".tmp")) << "half-written: " << name;
    if (entry.path().parent_path().filename() == "image") ++finished;
  }
  EXPECT_LT(finished, 60);
  for (int i = 0; i < finished; ++i) {
    const std::string name = "p" + std::to_string(100 + i);
    EXPECT_TRUE(dir_.Exists("album/htmsub/" + name + ".jpg")) << name;
    EXPECT_TRUE(dir_.Exists("album/htmsub/" + name + ".htm")) << name;
  }
  EXPECT_NE(std::string::npos,
            dir_.ReadFile("config/vellumix/vellumix.ini").find("LastProject=" + env_.args[0]))
      << "the settings were saved";
}

}  // namespace
}  // namespace vellumix
