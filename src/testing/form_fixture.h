// SPDX-License-Identifier: GPL-2.0-or-later
// FormTest drives the real main window: a ShellEnvironment pointing into a fresh temp folder
// (settings file, default project, no editor, a 1024 x 768 screen), helpers to write projects
// with photos, and the window's controls found by their design names.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/shell_environment.h"
#include "shell/vellumix_form.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"

// Readable values in failure messages.
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{";
  for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
  *os << "}";
}

namespace vellumix::testing {

// Records the URLs handed to the desktop (QDesktopServices::openUrl) for file URLs while it
// lives, instead of starting a browser.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder();
  ~UrlRecorder() override;

  std::vector<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

// Makes `folder` the current folder while it lives, as a user who starts the program there.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string previous_;
};

class FormTest : public ::testing::Test {
 protected:
  FormTest();
  ~FormTest() override;

  // Makes the window from env_ (running FormCreate); MakeShownForm also shows it and waits until
  // it is exposed (running FormShow).
  TVellumixForm& MakeForm();
  TVellumixForm& MakeShownForm();

  // The window's child named `name`; fails the test when there is none.
  template <typename T>
  T* Find(const char* name) {
    T* found = form_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(nullptr, found) << name;
    return found;
  }

  // The log pane's lines.
  QStringList LogLines() const;

  // Presses the start button and waits (processing events) until the build it started has
  // ended; false when it did not end in time. Builds run on a thread of their own, so a test
  // must wait for the end of one before it looks at the log or the files.
  bool RunFromStartButton();
  // Waits until no build runs; the menu button is disabled exactly while one does.
  bool WaitUntilIdle();
  // Waits (processing events, up to 10 s) until an error box has been recorded, for boxes that
  // come from the event loop or another process; the boxes recorded until then, oldest first.
  std::vector<QString> WaitForErrorBoxes();
  // The status line's message.
  QString StatusLine() const;

  // A project naming the folders `src` and `out` of the temp folder by their full paths (an empty
  // argument leaves that key out) and the index template index.tpl beside it.
  ProjectFile Project(const std::string& src = "photos", const std::string& out = "album") const;
  // Writes `project` as `name` in the temp folder, and index.tpl with it, and returns its path.
  std::string WriteProject(const std::string& name, const ProjectFile& project);
  // Writes Project(src, out) as `name`, as above.
  std::string WriteProject(const std::string& name, const std::string& src = "photos",
                           const std::string& out = "album");
  // Writes `count` small JPEGs into photos/.
  void AddPhotos(int count);
  // Copies the sample project (examples/) into the temp folder and returns where it went; its
  // album is written to album/ inside the copy.
  std::string CopySampleProject();

  // The settings file's text.
  std::string SettingsText() const;

  TempDir dir_;
  ShellEnvironment env_;
  std::unique_ptr<TVellumixForm> form_;
};

}  // namespace vellumix::testing
