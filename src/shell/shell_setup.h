// SPDX-License-Identifier: GPL-2.0-or-later
// What the application needs before its window is made: its name, the font substitution that
// gives the window's Japanese font a face on this system, the icon and the compiled-in
// resources. The program and the GUI tests both start here.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace vellumix {

// The window's font family, inherited by every control.
inline constexpr char16_t kWindowFontFamily[] = u"ＭＳ Ｐゴシック";
inline constexpr int kWindowFontPixels = 15;

// Sets the application name ("Vellumix"), registers the resources, maps the window's font family
// onto a Japanese proportional Gothic face present here (IPAPGothic, then Noto Sans CJK JP) and
// sets the application icon. REQUIRES: a QApplication exists; call once, before any window.
void SetUpApplication();

// The window font: kWindowFontFamily at 15 pixels.
QFont WindowFont();

// The application icon in every size that is built in, and its 32 x 32 picture, which is the
// window's icon and is drawn in the about items.
QIcon ApplicationIcon();
QPixmap WindowIconPixmap();

}  // namespace vellumix
