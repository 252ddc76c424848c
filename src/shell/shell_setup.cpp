// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/shell_setup.h"

#include <QApplication>
#include <QString>
#include <QStringList>

// Outside any namespace, as the resource macro requires. The resources live in a static
// library, whose object file the linker would drop unless something refers to it.
static void InitResources() { Q_INIT_RESOURCE(vellumix); }

namespace vellumix {

namespace {

QString WindowFontFamily() { return QString::fromUtf16(kWindowFontFamily); }

}  // namespace

void SetUpApplication() {
  InitResources();
  QApplication::setApplicationName(QStringLiteral("Vellumix"));
  // Wayland desktops find the window's icon and name through the installed desktop file.
  QGuiApplication::setDesktopFileName(QStringLiteral(VELLUMIX_APP_ID));
  // No font here carries the window font's name: without the substitution, fontconfig's
  // fallback picks a fixed-width face.
  QFont::insertSubstitutions(WindowFontFamily(),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  QApplication::setWindowIcon(ApplicationIcon());
}

QFont WindowFont() {
  QFont font(WindowFontFamily());
  font.setPixelSize(kWindowFontPixels);
  return font;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {32, 48, 128, 256}) {
    icon.addFile(QStringLiteral(":/vellumix/vellumix-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

QPixmap WindowIconPixmap() { return QPixmap(QStringLiteral(":/vellumix/vellumix-32.png")); }

}  // namespace vellumix
