// SPDX-License-Identifier: GPL-2.0-or-later
// Naming and dropping project files.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <memory>

#include "shell/dialogs.h"
#include "shell/project_drop.h"
#include "shell/project_file_name.h"
#include "shell/qt_text.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

// Each typed name is resolved inside the temp folder. both.prj and both.PRJ side by side check
// that the exact lower-case spelling is taken first.
TEST(WithProjectExtension, PrefersAnExistingFileInAnyCase) {
  TempDir dir;
  dir.WriteFile("lower.prj", "");
  dir.WriteFile("upper.PRJ", "");
  dir.WriteFile("mixed.Prj", "");
  dir.WriteFile("both.prj", "");
  dir.WriteFile("both.PRJ", "");
  dir.WriteFile("Named.prj", "");
  dir.MakeDir("folder.prj");
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"lower", "lower.prj"},   {"upper", "upper.PRJ"},   {"mixed", "mixed.Prj"},
      {"both", "both.prj"},     {"named", "named.prj"},  // file names are case-sensitive: Named.prj
                                                         // is another file
      {"folder", "folder.prj"},                          // a folder is no project file
      {"new", "new.prj"},       {"trip.txt", "trip.txt"},  // a name with an extension is kept
      {"v1.2", "v1.2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dir.Path(c.expected), WithProjectExtension(dir.Path(c.typed))) << c.typed;
  }
  // A path ending in "/" has an empty file name, so it comes back unchanged.
  EXPECT_EQ(dir.Root() + "/", WithProjectExtension(dir.Root() + "/")) << "no file name at all";
}

// The only filter is "*.prj", yet B.PRJ and c.Prj are expected in the listing, so the dialog must
// match the extension in any case; e.prj.bak and d.txt must stay out.
TEST(ProjectFileDialog, ListsProjectFilesInAnyCase) {
  TempDir dir;
  for (const char* name : {"a.prj", "B.PRJ", "c.Prj", "d.txt", "e.prj.bak"})
    dir.WriteFile(name, "");
  std::unique_ptr<QFileDialog> dialog(MakeProjectFileDialog(nullptr));
  EXPECT_EQ(QStringLiteral("プロジェクトの選択"), dialog->windowTitle());
  EXPECT_EQ(QStringList{QStringLiteral("プロジェクトファイル (*.prj)")}, dialog->nameFilters());
  EXPECT_EQ(QFileDialog::AnyFile, dialog->fileMode()) << "the chosen file need not exist";

  // The listing is read from the dialog's QFileSystemModel child. The test stops here if the
  // dialog has no such child.
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(nullptr, model);
  const QString root = ToQString(dir.Root());
  bool loaded = false;
  // QFileSystemModel fills a folder in the background, so rows are counted only after
  // directoryLoaded reports this root. qWaitFor runs the event loop until then or until its
  // timeout.
  QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
    if (path == root) loaded = true;
  });
  dialog->setDirectory(root);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }));
  QStringList listed;
  const QModelIndex folder = model->index(root);
  for (int row = 0; row < model->rowCount(folder); ++row) {
    listed << model->index(row, 0, folder).data().toString();
  }
  // Sorted so that the model's row order does not matter. The case-sensitive sort puts "B.PRJ"
  // before the lower-case names.
  listed.sort();
  EXPECT_EQ(
      (QStringList{QStringLiteral("B.PRJ"), QStringLiteral("a.prj"), QStringLiteral("c.Prj")}),
      listed);
}

// The cases cover the extension's letter case, a project after a non-project file, a file named
// prj with no dot, a remote URL and an empty list.
TEST(DroppedProjectFile, TakesTheFirstLocalProjectFile) {
  const struct {
    QList<QUrl> urls;
    std::optional<std::string> expected;
  } cases[] = {
      {{QUrl::fromLocalFile(QStringLiteral("/p/a.prj"))}, "/p/a.prj"},
      {{QUrl::fromLocalFile(QStringLiteral("/p/A.PRJ"))}, "/p/A.PRJ"},
      {{QUrl::fromLocalFile(QStringLiteral("/p/photo.jpg")),
        QUrl::fromLocalFile(QStringLiteral("/p/旅行.Prj"))},
       "/p/旅行.Prj"},
      {{QUrl::fromLocalFile(QStringLiteral("/p/photo.jpg"))}, std::nullopt},
      {{QUrl::fromLocalFile(QStringLiteral("/p/prj"))}, std::nullopt},
      {{QUrl(QStringLiteral("https://example.org/a.prj"))}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    QMimeData data;
    data.setUrls(c.urls);
    EXPECT_EQ(c.expected, DroppedProjectFile(data)) << c.expected.value_or("(none)");
  }
  // setText gives the data no URLs, so there is nothing to take, even though the text ends in
  // .prj.
  QMimeData text;
  text.setText(QStringLiteral("/p/a.prj"));
  EXPECT_EQ(std::nullopt, DroppedProjectFile(text)) << "plain text is not a file";
}

}  // namespace
}  // namespace vellumix
