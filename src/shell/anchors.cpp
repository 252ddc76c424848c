// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/anchors.h"

#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace vellumix {

namespace {

// One axis: the position and length of a control between a near and a far anchor.
void PlaceOnAxis(int design_pos, int design_len, bool near, bool far, int design_parent, int parent,
                 int& pos, int& len) {
  // far_gap is the design distance from the control's far side to the parent's far side, and a far
  // anchor keeps it. Example: design parent 300, pos 10, len 100 give far_gap 190; in a parent of
  // 400, both anchors give len 200 and far alone gives pos 110.
  const int far_gap = design_parent - (design_pos + design_len);
  // With the near anchor alone, or with neither, the design position and length stand.
  pos = design_pos;
  len = design_len;
  if (near && far) {
    // The clamp turns a parent smaller than the two design gaps into zero length instead of a
    // negative one.
    len = std::max(0, parent - far_gap - design_pos);
  } else if (far) {
    pos = parent - far_gap - design_len;
  }
}

}  // namespace

// The names always come in the order left, top, right, bottom, whatever order the flags were set
// in.
QString AnchorsText(Anchors anchors) {
  QStringList names;
  if (anchors & Anchor::kLeft) names << QStringLiteral("left");
  if (anchors & Anchor::kTop) names << QStringLiteral("top");
  if (anchors & Anchor::kRight) names << QStringLiteral("right");
  if (anchors & Anchor::kBottom) names << QStringLiteral("bottom");
  return names.join(QLatin1Char(','));
}

QRect AnchoredRect(const QRect& design, Anchors anchors, const QSize& design_parent,
                   const QSize& parent) {
  int x = 0, width = 0, y = 0, height = 0;
  PlaceOnAxis(design.x(), design.width(), anchors.testFlag(Anchor::kLeft),
              anchors.testFlag(Anchor::kRight), design_parent.width(), parent.width(), x, width);
  PlaceOnAxis(design.y(), design.height(), anchors.testFlag(Anchor::kTop),
              anchors.testFlag(Anchor::kBottom), design_parent.height(), parent.height(), y,
              height);
  return QRect(x, y, width, height);
}

AnchorLayout::AnchorLayout(QWidget* parent, QSize design_size)
    : QObject(parent), parent_(parent), design_size_(design_size) {
  // The filter on the parent makes each of its resizes lay out every child again.
  parent->installEventFilter(this);
}

void AnchorLayout::Add(QWidget* child, const QRect& design, Anchors anchors) {
  child->setProperty("anchors", AnchorsText(anchors));
  entries_.push_back({child, design, anchors});
  // The child is placed against the parent's current size at once, so a child added after a resize
  // does not wait for the next resize.
  child->setGeometry(AnchoredRect(design, anchors, design_size_, parent_->size()));
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) Apply();
  // Returning the base result passes the event on, so the parent still gets its resize.
  return QObject::eventFilter(watched, event);
}

void AnchorLayout::Apply() {
  // Each child is placed from its design rectangle, not its current geometry, so the result
  // depends only on the parent's present size.
  for (const Entry& e : entries_) {
    e.child->setGeometry(AnchoredRect(e.design, e.anchors, design_size_, parent_->size()));
  }
}

}  // namespace vellumix
