// SPDX-License-Identifier: GPL-2.0-or-later
// Anchored placement of child widgets, as the window's layout is designed: every control has a
// rectangle in design coordinates inside a parent of a design size, and the sides it is anchored
// to. When the parent is resized, a control anchored right keeps its distance from the parent's
// right edge, one anchored left and right stretches with it, and the same holds for the top and
// bottom edges.
#pragma once

#include <QFlags>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QWidget;

namespace vellumix {

enum class Anchor { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

// The anchors as written in the layout property "anchors", e.g. "left,top,right".
QString AnchorsText(Anchors anchors);

// The rectangle a control designed at `design` inside a parent of `design_parent` takes inside a
// parent of `parent`.
QRect AnchoredRect(const QRect& design, Anchors anchors, const QSize& design_parent,
                   const QSize& parent);

// Keeps the anchored children of one parent in place. It watches the parent's resize events and
// is owned by the parent.
class AnchorLayout : public QObject {
  Q_OBJECT

 public:
  // `parent` is the widget whose client area the design coordinates refer to.
  AnchorLayout(QWidget* parent, QSize design_size);

  // Places `child` (a child of the parent) at `design` and records its anchors, also as the
  // child's property "anchors" so that they can be read back.
  void Add(QWidget* child, const QRect& design, Anchors anchors);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QWidget* child;
    QRect design;
    Anchors anchors;
  };
  void Apply();

  QWidget* parent_;
  QSize design_size_;
  std::vector<Entry> entries_;
};

}  // namespace vellumix
