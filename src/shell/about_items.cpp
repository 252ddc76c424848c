// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/about_items.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "builder/program_version.h"
#include "shell/qt_text.h"
#include "shell/shell_setup.h"

namespace vellumix {

namespace {

// Tags up to and including this value keep the size the menu proposes in AbautInfItemMeasureItem;
// both about tags lie above it.
constexpr int kAboutTagFloor = 1000;

// Bit flags, so one call can draw any set of sides; each item leaves out the side where it meets
// the other, and the two items show one edge between them.
enum EdgeSide { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8 };

// A sunken outer edge, one pixel wide, as the Windows look has it: the left and top sides in the
// palette's dark shade, the right and bottom sides in its light one.
void DrawSunkenOuterEdge(QPainter& painter, const QRect& rect, int sides) {
  const QPalette palette = QGuiApplication::palette();
  const QColor dark = palette.color(QPalette::Dark);
  const QColor light = palette.color(QPalette::Light);
  if (sides & kEdgeLeft) painter.fillRect(rect.left(), rect.top(), 1, rect.height(), dark);
  if (sides & kEdgeTop) painter.fillRect(rect.left(), rect.top(), rect.width(), 1, dark);
  // rect.right() and rect.bottom() are the last column and row inside rect, so the light lines
  // stay inside the item and inside the clip its caller set.
  if (sides & kEdgeRight) painter.fillRect(rect.right(), rect.top(), 1, rect.height(), light);
  if (sides & kEdgeBottom) painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, light);
}

// The text is laid out from (left + dx, top + dy) in whatever is left of rect; both sizes clamp at
// zero, so a rect narrower than dx gives an empty area, not a negative one.
void DrawTextAt(QPainter& painter, const QRect& rect, int dx, int dy, const QString& text) {
  const QRect area(rect.left() + dx, rect.top() + dy, std::max(0, rect.width() - dx),
                   std::max(0, rect.height() - dy));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace

void AbautInfItemDrawItem(QPainter& painter, const QRect& rect, int tag, const QFont& font) {
  painter.save();
  // Without the clip, the half of the icon that lies outside this item would paint over its
  // neighbour; save and restore keep the clip, font and pen from reaching the caller.
  painter.setClipRect(rect);
  painter.fillRect(rect, Qt::black);
  // QRect::bottom() is the last row inside; the rectangle's end is one row further.
  const int end_y = rect.top() + rect.height();
  if (tag == kAboutNameTag) {
    // The icon starts 16 rows above the item's end: with a 32-pixel icon in a 24-pixel item at top
    // 0, it covers rows 8 to 39, and only rows 8 to 23 show here.
    painter.drawPixmap(rect.left() + 4, end_y - 16, WindowIconPixmap());
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    DrawTextAt(painter, rect, 44, 2, QStringLiteral("Vellumix"));
    DrawSunkenOuterEdge(painter, rect, kEdgeLeft | kEdgeTop | kEdgeRight);
  } else if (tag == kAboutVersionTag) {
    // The icon starts 16 rows above this item's top, so the clip shows only its lower rows, the
    // same rows the item above cut off.
    painter.drawPixmap(rect.left() + 4, rect.top() - 16, WindowIconPixmap());
    painter.setFont(font);
    painter.setPen(Qt::white);
    DrawTextAt(painter, rect, 48, 2, QStringLiteral("Version ") + ToQString(kProgramVersion));
    DrawSunkenOuterEdge(painter, rect, kEdgeLeft | kEdgeRight | kEdgeBottom);
  }
  painter.restore();
}

QSize AbautInfItemMeasureItem(const QFontMetrics& metrics, int tag, QSize proposed) {
  // Example: a proposed width of 20 and a text width plus 44 of 110 give 110; a proposed width of
  // 120 stays 120.
  if (tag <= kAboutTagFloor) return proposed;
  const int measured = metrics.horizontalAdvance(QStringLiteral(" Version 0.00")) + 44;
  return QSize(std::max(proposed.width(), measured), proposed.height());
}

AboutItemWidget::AboutItemWidget(int tag, QWidget* parent) : QWidget(parent), tag_(tag) {
  // The tag is also kept as a dynamic property, so it can be read by name from the widget.
  setProperty("tag", tag);
}

QSize AboutItemWidget::sizeHint() const {
  // What the style would make of a plain item with no caption in this font.
  QStyleOptionMenuItem option;
  option.initFrom(this);
  option.menuItemType = QStyleOptionMenuItem::Normal;
  option.fontMetrics = fontMetrics();
  const QSize proposed = style()->sizeFromContents(QStyle::CT_MenuItem, &option,
                                                   QSize(0, fontMetrics().height()), this);
  return AbautInfItemMeasureItem(fontMetrics(), tag_, proposed);
}

void AboutItemWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  AbautInfItemDrawItem(painter, rect(), tag_, font());
}

}  // namespace vellumix
