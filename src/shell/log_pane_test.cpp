// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/log_pane.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

namespace vellumix {
namespace {

// AppendToLastLine on an empty log becomes line one, and the empty AddLine that follows makes line
// two, so the plain text has an empty line between "a" and "01.jpg". The two appends only extend
// line three, which is why the count stays at 3.
TEST(LogPane, LinesAndAppending) {
  LogPane pane;
  pane.AppendToLastLine(QStringLiteral("a"));  // an empty log takes it as a line
  pane.AddLine(QString());
  pane.AddLine(QStringLiteral("01.jpg"));
  pane.AppendToLastLine(QStringLiteral("  →p1.jpg"));
  pane.AppendToLastLine(QStringLiteral("/  →p1.htm"));
  EXPECT_EQ(QStringLiteral("a\n\n01.jpg  →p1.jpg/  →p1.htm"), pane.toPlainText());
  EXPECT_EQ(3u, pane.LineCount());

  pane.Clear();
  // After Clear the count is 0, so the empty string goes into the document's existing block and
  // "x" then opens a second block, giving "\nx".
  pane.AddLine(QString());  // an empty first line is a line of its own
  pane.AddLine(QStringLiteral("x"));
  EXPECT_EQ(QStringLiteral("\nx"), pane.toPlainText());
}

TEST(LogPane, FollowsTheEndUnlessScrolledUp) {
  LogPane pane;
  pane.resize(300, 120);
  pane.show();
  // The scroll bar only gets a range once the pane is laid out and shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  QScrollBar* bar = pane.verticalScrollBar();
  for (int i = 0; i < 100; ++i) pane.AddLine(QStringLiteral("line %1").arg(i));
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->maximum(), bar->value()) << "the last line is in view";
  pane.AppendToLastLine(QStringLiteral(" and more"));
  EXPECT_EQ(bar->maximum(), bar->value());

  // A value below the maximum makes AtEnd false, so KeepEndInView leaves the bar alone for every
  // later add or append.
  bar->setValue(10);  // the user reads an earlier line
  for (int i = 0; i < 20; ++i) pane.AddLine(QStringLiteral("later %1").arg(i));
  pane.AppendToLastLine(QStringLiteral(" appended"));
  EXPECT_EQ(10, bar->value()) << "a scrolled-up view stays where the user left it";

  bar->setValue(bar->maximum());
  pane.AddLine(QStringLiteral("last"));
  EXPECT_EQ(bar->maximum(), bar->value()) << "back at the end, it follows again";
}

}  // namespace
}  // namespace vellumix
