// SPDX-License-Identifier: GPL-2.0-or-later
// Naming and dropping project files.
#include "shell/project_drop.h"
#include "shell/project_file_name.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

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
      {"lower", "lower.prj"},
      {"upper", "upper.PRJ"},
      {"mixed", "mixed.Prj"},
      {"both", "both.prj"},
      {"named", "named.prj"},    // file names are case-sensitive: Named.prj is another file
      {"folder", "folder.prj"},  // a folder is no project file
      {"new", "new.prj"},
      {"trip.txt", "trip.txt"},  // a name with an extension is kept
      {"v1.2", "v1.2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dir.Path(c.expected), WithProjectExtension(dir.Path(c.typed))) << c.typed;
  }
  EXPECT_EQ(dir.Root() + "/", WithProjectExtension(dir.Root() + "/")) << "no file name at all";
}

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
  QMimeData text;
  text.setText(QStringLiteral("/p/a.prj"));
  EXPECT_EQ(std::nullopt, DroppedProjectFile(text)) << "plain text is not a file";
}

}  // namespace
}  // namespace vellumix
