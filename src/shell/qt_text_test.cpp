// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/qt_text.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

TEST(QtText, DecodesAndEncodesEachCodePage) {
  const struct {
    CodePage cp;
    std::string bytes;
    QString text;
  } cases[] = {
      {CodePage::kUtf8, "Project File = a.prj", QStringLiteral("Project File = a.prj")},
      {CodePage::kUtf8, "作成開始", QStringLiteral("作成開始")},
      {CodePage::kCp932, "\x8D\xEC\x90\xAC\x8A\x4A\x8E\x6E", QStringLiteral("作成開始")},
      // "ソ" ends in 0x5C, the byte of "\": it stays one character.
      {CodePage::kCp932, "\x83\x5C/a", QStringLiteral("ソ/a")},
      {CodePage::kCp932, "\xB1\xB2", QStringLiteral("ｱｲ")},  // half-width katakana
      {CodePage::kCp932, "", QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, ToQString(c.bytes, c.cp)) << c.bytes;
    EXPECT_EQ(c.bytes, FromQString(c.text, c.cp)) << c.bytes;
  }
}

TEST(QtText, UndefinedBytesBecomeReplacementCharacters) {
  const QString replacement(QChar(0xFFFD));
  // 0xA0 is no character in CP932; a lead byte at the very end has lost its trail byte.
  EXPECT_EQ(QStringLiteral("a") + replacement + QStringLiteral("b"), ToQString("a\xA0"
                                                                               "b",
                                                                               CodePage::kCp932));
  EXPECT_EQ(QStringLiteral("ab") + replacement, ToQString("ab\x82", CodePage::kCp932));
  EXPECT_EQ(QStringLiteral("x") + replacement + QStringLiteral("y"),
            ToQString("x\xFFy", CodePage::kUtf8));
}

TEST(QtText, CharactersOutsideCp932BecomeQuestionMarks) {
  EXPECT_EQ("a?b", FromQString(QStringLiteral("a😀b"), CodePage::kCp932));
}

}  // namespace
}  // namespace vellumix
