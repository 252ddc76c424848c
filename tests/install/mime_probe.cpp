// SPDX-License-Identifier: GPL-2.0-or-later
// mime_probe FILE...: prints the MIME type a Qt program gives each file (by name and content,
// as file managers and open dialogs do), one "FILE TYPE" line each.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QMimeDatabase db;
  for (int i = 1; i < argc; ++i) {
    const QString type = db.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name();
    std::printf("%s %s\n", argv[i], type.toLocal8Bit().constData());
  }
  return 0;
}
