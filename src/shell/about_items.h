// SPDX-License-Identifier: GPL-2.0-or-later
// The two items of the about submenu that show the program's icon, name and version. They lie
// one above the other and together make one black panel inside one sunken edge: the first holds
// the icon's upper half and the bold name, the second its lower half and the version.
#pragma once

#include <QSize>
#include <QWidget>

class QFont;
class QFontMetrics;
class QPainter;
class QRect;

namespace vellumix {

inline constexpr int kAboutNameTag = 1001;     // AbautInf1Item
inline constexpr int kAboutVersionTag = 1002;  // AboutInf2Item

// Draws the item with `tag` into `rect`: a black fill; for 1001 the icon's top-left corner at
// (left + 4, bottom - 16), "Vellumix" in bold white at (left + 44, top + 2) and a sunken edge
// along the left, top and right sides; for 1002 the icon at (left + 4, top - 16), "Version 0.74"
// in white at (left + 48, top + 2) and the edge along the left, right and bottom sides; for any
// other tag the fill only. Drawing stays inside `rect`. `font` is the menu's font.
void AbautInfItemDrawItem(QPainter& painter, const QRect& rect, int tag, const QFont& font);

// The size of the item with `tag` when the menu proposes `proposed`: for a tag above 1000 the
// width grows to the width of " Version 0.00" in the menu font plus 44 when that is larger;
// the height and every other item keep the proposed size.
QSize AbautInfItemMeasureItem(const QFontMetrics& metrics, int tag, QSize proposed);

// An about item as a menu widget (for a QWidgetAction): it draws itself with
// AbautInfItemDrawItem in its menu's font and is sized by AbautInfItemMeasureItem from the size
// the menu's style gives an item without a caption. Highlighting is not shown.
class AboutItemWidget : public QWidget {
  Q_OBJECT

 public:
  AboutItemWidget(int tag, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int tag_;
};

}  // namespace vellumix
