// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/anchors.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

// Every case moves the same 60x48 button, designed at x 318 in a 413x65 parent. Anchored top and
// right in 600x100, it keeps its right gap 413 - 378 = 35, so x = 600 - 35 - 60 = 505. Anchored
// left and right, it stretches to 600 - 318 - 35 = 247. Anchored bottom in a parent 100 high, it
// keeps its bottom gap of 7, so y = 100 - 7 - 48 = 45.
TEST(AnchoredRect, KeepsDistancesToTheAnchoredEdges) {
  const QSize design(413, 65);
  const QRect button(318, 10, 60, 48);
  const struct {
    Anchors anchors;
    QSize parent;
    QRect expected;
  } cases[] = {
      {Anchor::kLeft | Anchor::kTop, QSize(600, 100), button},
      {Anchor::kTop | Anchor::kRight, QSize(413, 65), button},
      {Anchor::kTop | Anchor::kRight, QSize(600, 100), QRect(505, 10, 60, 48)},
      {Anchor::kTop | Anchor::kRight, QSize(300, 65), QRect(205, 10, 60, 48)},
      {Anchor::kLeft | Anchor::kTop | Anchor::kRight, QSize(600, 100), QRect(318, 10, 247, 48)},
      // Shrunk below the design: a stretched control never gets a negative width.
      {Anchor::kLeft | Anchor::kRight, QSize(100, 65), QRect(318, 10, 0, 48)},
      {Anchor::kLeft | Anchor::kTop | Anchor::kRight | Anchor::kBottom, QSize(500, 200),
       QRect(318, 10, 147, 183)},
      {Anchor::kBottom, QSize(413, 100), QRect(318, 45, 60, 48)},
  };
  // All cases share one button, so the failure message names the anchors and the parent size to
  // tell the cases apart.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, AnchoredRect(button, c.anchors, design, c.parent))
        << AnchorsText(c.anchors).toStdString() << " in " << c.parent.width() << "x"
        << c.parent.height();
  }
}

}  // namespace
}  // namespace vellumix
