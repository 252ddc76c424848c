// SPDX-License-Identifier: GPL-2.0-or-later
// The style of the popup menus: the application's style, with room for every caption.
#pragma once

#include <QProxyStyle>

namespace vellumix {

// Qt 6.4's Fusion style sizes a menu item by its caption without the "&" of the accelerator
// letter but elides the caption measured with it, so the widest item of a Japanese menu loses
// characters in the middle ("インデックス…編集"). This style gives such items the width of
// the "&" on top.
class MenuStyle : public QProxyStyle {
  Q_OBJECT

 public:
  using QProxyStyle::QProxyStyle;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
};

}  // namespace vellumix
