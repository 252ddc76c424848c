// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/project_drop.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

#include "shell/qt_text.h"

namespace vellumix {

// URLs are checked in drop order and non-local ones are skipped. For "a.txt" followed by "B.PRJ",
// the result is the converted "B.PRJ" path.
std::optional<std::string> DroppedProjectFile(const QMimeData& data) {
  if (!data.hasUrls()) return std::nullopt;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.endsWith(QStringLiteral(".prj"), Qt::CaseInsensitive)) return FromQString(path);
  }
  return std::nullopt;
}

}  // namespace vellumix
