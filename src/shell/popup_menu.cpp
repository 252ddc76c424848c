// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <QWidgetAction>

#include "shell/about_items.h"
#include "shell/menu_style.h"
#include "shell/qt_text.h"

namespace vellumix {

namespace {

// Appends a plain action with its caption, then names it by its design name and stores `tag` as
// the "tag" property. Lookups by objectName and reads of "tag" depend on both.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption, int tag) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QLatin1String(name));
  action->setProperty("tag", tag);
  return action;
}

// Separators get a design name and tag 0 as well, so every action in the menu carries both. The
// names N2, N3 and N1 are design names, not positions.
void AddSeparator(QMenu* menu, const char* name) {
  QAction* separator = menu->addSeparator();
  separator->setObjectName(QLatin1String(name));
  separator->setProperty("tag", 0);
}

// The action shows an AboutItemWidget built from `tag` and has no caption of its own. Because the
// widget is given the menu's font, its size hint follows that font. The widget's objectName is the
// item's name followed by "Widget".
QWidgetAction* AddAboutItem(QMenu* menu, const char* name, int tag) {
  auto* action = new QWidgetAction(menu);
  action->setObjectName(QLatin1String(name));
  action->setProperty("tag", tag);
  auto* widget = new AboutItemWidget(tag);
  widget->setObjectName(QLatin1String(name) + QStringLiteral("Widget"));
  widget->setFont(menu->font());
  action->setDefaultWidget(widget);
  menu->addAction(action);
  return action;
}

}  // namespace

// The order of the calls below is the order of the items in the menu. Each object is parented to
// `window` directly or through PopupMenu1.
PopupMenuItems BuildPopupMenu(QWidget& window) {
  PopupMenuItems m;
  m.PopupMenu1 = new QMenu(&window);
  m.PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  m.PopupMenu1->setFont(window.font());
  // One MenuStyle is parented to PopupMenu1 so it is deleted with the menu. The same instance is
  // also set on AboutMenu below.
  auto* style = new MenuStyle();
  style->setParent(m.PopupMenu1);
  m.PopupMenu1->setStyle(style);

  m.NewAlbumItem = AddItem(m.PopupMenu1, "NewAlbumItem", TrQ("新しいアルバム (&N)..."), 0);
  m.SelPrjItem = AddItem(m.PopupMenu1, "SelPrjItem", TrQ("プロジェクトの選択 (&S)..."), 0);
  AddSeparator(m.PopupMenu1, "N2");
  // The index into EditItems equals each item's tag, 0 to 4.
  m.EditItems[0] = AddItem(m.PopupMenu1, "EditPrjItem", TrQ("プロジェクト編集 (&P)"), 0);
  m.EditItems[1] = AddItem(m.PopupMenu1, "EditIndexItem", TrQ("インデックスページ編集(&X)"), 1);
  m.EditItems[2] = AddItem(m.PopupMenu1, "EditImageItem", TrQ("画像ページ編集 (&I)"), 2);
  m.EditItems[3] = AddItem(m.PopupMenu1, "EditMenuItem", TrQ("メニューページ編集(&M)"), 3);
  m.EditItems[4] = AddItem(m.PopupMenu1, "EditBlankItem", TrQ("ブランクページの編集(&B)"), 4);
  AddSeparator(m.PopupMenu1, "N3");
  m.MakeHtmlItem = AddItem(m.PopupMenu1, "MakeHtmlItem", TrQ("HTMLのみ作成(&M)"), 0);
  m.OpenAlbumItem = AddItem(m.PopupMenu1, "OpenAlbumItem", TrQ("アルバムを開く (&O)"), 0);
  m.CheckTemplateItem =
      AddItem(m.PopupMenu1, "CheckTemplateItem", TrQ("テンプレートの検査 (&T)"), 0);
  m.PreviewItem = AddItem(m.PopupMenu1, "PreviewItem", TrQ("プレビュー (&V)"), 0);
  AddSeparator(m.PopupMenu1, "N1");

  // The submenu is a child of PopupMenu1. addMenu returns the action that opens it, and that
  // action's text is the submenu's title.
  m.AboutMenu = new QMenu(TrQ("バージョン情報(&A)"), m.PopupMenu1);
  m.AboutMenu->setObjectName(QStringLiteral("AboutMenu"));
  m.AboutMenu->setFont(window.font());
  m.AboutMenu->setStyle(style);
  m.AboutItem = m.PopupMenu1->addMenu(m.AboutMenu);
  m.AboutItem->setObjectName(QStringLiteral("AboutItem"));
  m.AboutItem->setProperty("tag", 0);
  // The two info items take their tags from the named constants, which the tests expect to be 1001
  // and 1002.
  m.AbautInf1Item = AddAboutItem(m.AboutMenu, "AbautInf1Item", kAboutNameTag);
  m.AboutInf2Item = AddAboutItem(m.AboutMenu, "AboutInf2Item", kAboutVersionTag);
  m.GoWebpageItem = AddItem(m.AboutMenu, "GoWebpageItem", TrQ("Webページへ(&H)"), 0);
  return m;
}

}  // namespace vellumix
