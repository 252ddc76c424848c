// SPDX-License-Identifier: GPL-2.0-or-later
// The popup menu behind the menu button, with its items as designed. Each QAction's objectName is
// the item's design name and its "tag" property the item's tag.
#pragma once

#include <array>

class QAction;
class QMenu;
class QWidget;
class QWidgetAction;

namespace vellumix {

struct PopupMenuItems {
  QMenu* PopupMenu1 = nullptr;
  QAction* NewAlbumItem = nullptr;
  QAction* SelPrjItem = nullptr;
  // EditPrjItem, EditIndexItem, EditImageItem, EditMenuItem, EditBlankItem: tags 0 to 4.
  std::array<QAction*, 5> EditItems{};
  QAction* MakeHtmlItem = nullptr;
  QAction* OpenAlbumItem = nullptr;      // the album's index page in the browser
  QAction* CheckTemplateItem = nullptr;  // the template checker, its report in the log
  QAction* PreviewItem = nullptr;        // starts the live preview, and stops it while it runs
  QAction* AboutItem = nullptr;  // opens the about submenu
  QMenu* AboutMenu = nullptr;
  QWidgetAction* AbautInf1Item = nullptr;
  QWidgetAction* AboutInf2Item = nullptr;
  QAction* GoWebpageItem = nullptr;
};

// Makes PopupMenu1 and its items, owned by `window`, in the window's font. Accelerator letters
// are the ones written in the captions; none is added.
PopupMenuItems BuildPopupMenu(QWidget& window);

}  // namespace vellumix
