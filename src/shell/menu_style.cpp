// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/menu_style.h"

#include <QFontMetrics>
#include <QStyleOptionMenuItem>

namespace vellumix {

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  // Only menu items are widened; every other kind of contents keeps the base style's size.
  if (type != CT_MenuItem) return result;
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  // A caption without "&" keeps its measured width. Otherwise one "&" width in the item's own font
  // is added, even if the caption holds several.
  if (item != nullptr && item->text.contains(QLatin1Char('&'))) {
    result.rwidth() += QFontMetrics(item->font).horizontalAdvance(QLatin1Char('&'));
  }
  return result;
}

}  // namespace vellumix
