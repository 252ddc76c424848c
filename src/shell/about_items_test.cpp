// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/about_items.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "shell/shell_setup.h"

namespace vellumix {
namespace {

constexpr int kWidth = 170;
constexpr int kItemHeight = 24;

// The two items drawn one above the other, as the submenu shows them, on a red background.
QImage DrawPanel(int first_tag = kAboutNameTag, int second_tag = kAboutVersionTag) {
  QImage image(kWidth, 2 * kItemHeight + 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  AbautInfItemDrawItem(painter, QRect(0, 0, kWidth, kItemHeight), first_tag, WindowFont());
  AbautInfItemDrawItem(painter, QRect(0, kItemHeight, kWidth, kItemHeight), second_tag,
                       WindowFont());
  return image;
}

// Number of near-white pixels in `area`.
int WhitePixels(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) ++count;
    }
  }
  return count;
}

TEST(AboutItems, BlackPanelWithNameVersionAndOneSunkenEdge) {
  const QImage image = DrawPanel();
  const QRgb dark = QGuiApplication::palette().color(QPalette::Dark).rgb();
  const QRgb light = QGuiApplication::palette().color(QPalette::Light).rgb();
  const QRgb black = qRgb(0, 0, 0);
  ASSERT_NE(black, dark);
  const int bottom = 2 * kItemHeight - 1;

  EXPECT_EQ(black, image.pixel(kWidth - 10, 5));
  EXPECT_EQ(black, image.pixel(kWidth - 10, kItemHeight + 5));
  // The edge: dark on the left and top, light on the right and bottom, and none where the two
  // items meet.
  for (int y : {0, kItemHeight - 1, kItemHeight, bottom - 1}) {
    EXPECT_EQ(dark, image.pixel(0, y)) << y;
    EXPECT_EQ(light, image.pixel(kWidth - 1, y)) << y;
  }
  EXPECT_EQ(dark, image.pixel(kWidth / 2, 0));
  EXPECT_EQ(light, image.pixel(kWidth / 2, bottom));
  EXPECT_EQ(black, image.pixel(kWidth - 10, kItemHeight - 1));
  EXPECT_EQ(black, image.pixel(kWidth - 10, kItemHeight));
  // Nothing is drawn outside the two items.
  EXPECT_EQ(qRgb(255, 0, 0), image.pixel(kWidth / 2, bottom + 1));

  // The name beside the icon's upper half, the version beside its lower half.
  EXPECT_GT(WhitePixels(image, QRect(44, 2, kWidth - 60, kItemHeight - 4)), 20);
  EXPECT_GT(WhitePixels(image, QRect(48, kItemHeight + 2, kWidth - 60, kItemHeight - 4)), 20);
  EXPECT_EQ(0, WhitePixels(image, QRect(40, 1, 3, 2 * kItemHeight - 2)))
      << "the gap between icon and text stays black";
}

// The version item's text, right of the icon, is "Version 0.74" in the window's font, white on
// black, and nothing else.
TEST(AboutItems, VersionItemShowsVersion074) {
  const QImage image = DrawPanel();
  const QRect text_area(40, kItemHeight + 1, kWidth - 41, kItemHeight - 2);
  QImage expected(kWidth, kItemHeight, QImage::Format_RGB32);
  expected.fill(Qt::black);
  {
    QPainter painter(&expected);
    painter.setFont(WindowFont());
    painter.setPen(Qt::white);
    painter.drawText(QRect(48, 2, kWidth - 48, kItemHeight - 2),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral("Version 0.74"));
  }
  EXPECT_EQ(expected.copy(text_area.translated(0, -kItemHeight)), image.copy(text_area));
}

TEST(AboutItems, IconIsSplitAcrossTheTwoItems) {
  const QImage image = DrawPanel();
  // Both items place the icon 16 pixels above their common border: together they show it whole.
  QImage expected(32, 32, QImage::Format_RGB32);
  expected.fill(Qt::black);
  QPainter(&expected).drawPixmap(0, 0, WindowIconPixmap());
  EXPECT_EQ(expected, image.copy(4, kItemHeight - 16, 32, 32));

  // Either item alone shows only its half.
  const QImage first_only = DrawPanel(kAboutNameTag, 0);
  EXPECT_EQ(expected.copy(0, 0, 32, 16), first_only.copy(4, kItemHeight - 16, 32, 16));
  QImage black_half(32, 16, QImage::Format_RGB32);
  black_half.fill(Qt::black);
  EXPECT_EQ(black_half, first_only.copy(4, kItemHeight, 32, 16));
}

TEST(AboutItems, OtherTagsAreOnlyFilled) {
  const QImage image = DrawPanel(1000, 0);
  QImage black(kWidth, 2 * kItemHeight, QImage::Format_RGB32);
  black.fill(Qt::black);
  EXPECT_EQ(black, image.copy(0, 0, kWidth, 2 * kItemHeight));
}

TEST(AboutItems, MeasuredWidthFitsTheVersionText) {
  const QFontMetrics metrics(WindowFont());
  const int measured = metrics.horizontalAdvance(QStringLiteral(" Version 0.00")) + 44;
  const struct {
    int tag;
    QSize proposed;
    QSize expected;
  } cases[] = {
      {kAboutNameTag, QSize(20, 22), QSize(measured, 22)},
      {kAboutVersionTag, QSize(measured - 1, 19), QSize(measured, 19)},
      {kAboutVersionTag, QSize(measured + 1, 19), QSize(measured + 1, 19)},  // wider stays
      {1000, QSize(20, 22), QSize(20, 22)},
      {0, QSize(20, 22), QSize(20, 22)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, AbautInfItemMeasureItem(metrics, c.tag, c.proposed)) << c.tag;
  }
}

}  // namespace
}  // namespace vellumix
