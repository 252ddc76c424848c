// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/form_fixture.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <utility>

#include "shell/dialogs.h"
#include "testing/files.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {

UrlRecorder::UrlRecorder() {
  // From here on, QDesktopServices::openUrl with a file URL calls this object's Open slot instead
  // of the desktop's handler.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
}

// Unset on destruction, so no later openUrl reaches a destroyed object.
UrlRecorder::~UrlRecorder() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

FormTest::FormTest() {
  // Both paths lie under the test's own temp folder, so the window never reads or writes the
  // user's settings.
  env_.settings_path = dir_.Path("config/vellumix/vellumix.ini");
  env_.default_project = dir_.Path("config/vellumix/vellumix.prj");
  env_.default_editor = "";
  env_.screen_width = 1024;
  env_.screen_height = 768;
  dialog_hooks::Reset();
}

FormTest::~FormTest() {
  // Destroyed explicitly so the window is gone before dialog_hooks::Reset runs, and before env_
  // and dir_, which outlive this body.
  form_.reset();
  dialog_hooks::Reset();
}

TVellumixForm& FormTest::MakeForm() {
  // A second call builds a new window before the old one is destroyed on assignment.
  form_ = std::make_unique<TVellumixForm>(env_);
  return *form_;
}

TVellumixForm& FormTest::MakeShownForm() {
  MakeForm();
  form_->show();
  // A window that is never exposed fails the test but is still returned.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  return *form_;
}

QStringList FormTest::LogLines() const {
  // Needs a form made first; text with no newline yields a list of one line, and empty text a list
  // holding one empty string.
  const auto* memo = form_->findChild<QPlainTextEdit*>(QStringLiteral("LogMemo"));
  return memo->toPlainText().split(QLatin1Char('\n'));
}

InFolder::InFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

InFolder::~InFolder() { std::filesystem::current_path(previous_); }

bool FormTest::RunFromStartButton() {
  QTest::mouseClick(Find<QPushButton>("ExecBtn"), Qt::LeftButton);
  return WaitUntilIdle();
}

bool FormTest::WaitUntilIdle() {
  auto* menu_button = Find<QWidget>("MenuBtn");
  // Polls, processing events, for up to 60000 ms.
  return QTest::qWaitFor([&] { return menu_button->isEnabled(); }, 60000);
}

std::vector<QString> FormTest::WaitForErrorBoxes() {
  std::vector<QString> boxes;
  // The boxes say themselves whether the wait was long enough.
  [[maybe_unused]] const bool any = QTest::qWaitFor(
      [&] {
        // Each poll drains what has been recorded since the last one; the wait ends at the first
        // box, and after 10 s the list may still be empty.
        for (QString& box : dialog_hooks::TakeErrorBoxes()) boxes.push_back(std::move(box));
        return !boxes.empty();
      },
      10000);
  return boxes;
}

QString FormTest::StatusLine() const { return form_->statusBar()->currentMessage(); }

ProjectFile FormTest::Project(const std::string& src, const std::string& out) const {
  ProjectFile project;
  // Full paths, so the project works whatever the current folder.
  if (!src.empty()) project.Set("InOut", "ImgSrcDir", dir_.Path(src));
  if (!out.empty()) project.Set("InOut", "OutputDir", dir_.Path(out));
  project.Set("Template", "IndexPage", "index.tpl");
  return project;
}

std::string FormTest::WriteProject(const std::string& name, const ProjectFile& project) {
  // index.tpl is rewritten on each call, overwriting any earlier one.
  dir_.WriteFile("index.tpl", "<html><body>$TOTAL_P$</body></html>\n");
  return project.WriteTo(dir_, name);
}

std::string FormTest::WriteProject(const std::string& name, const std::string& src,
                                   const std::string& out) {
  return WriteProject(name, Project(src, out));
}

void FormTest::AddPhotos(int count) {
  for (int i = 1; i <= count; ++i) {
    // The first size argument is 24 + i: p1.jpg gets 25, p3.jpg 27, each with 16 as the second.
    dir_.WriteFile("photos/p" + std::to_string(i) + ".jpg", MakeTestJpeg(24 + i, 16));
  }
}

std::string FormTest::CopySampleProject() {
  namespace fs = std::filesystem;
  const fs::path examples = fs::path(dir_.Root()) / "examples";
  fs::copy(fs::path(VELLUMIX_SOURCE_DIR) / "examples", examples, fs::copy_options::recursive);
  fs::remove_all(examples / "album");  // one a run in the source tree left there
  return examples.string();
}

// "" when the settings file has not been written yet.
std::string FormTest::SettingsText() const { return ReadWholeFile(env_.settings_path); }

}  // namespace vellumix::testing
