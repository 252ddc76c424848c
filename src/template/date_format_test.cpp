// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/date_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellumix {
namespace {

CaptureTime Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 std::optional<int> offset = std::nullopt) {
  CaptureTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.utc_offset_minutes = offset;
  return t;
}

TEST(FormatCaptureTime, Conversions) {
  const CaptureTime saturday = Time(2024, 2, 3, 7, 5, 9, 540);  // 2024-02-03 07:05:09 +09:00
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%Y/%m/%d %H:%M", "2024/02/03 07:05"},  // the default DateFormat
      {"%y|%e|%-e|%I|%-I|%p|%S|%-S|%-H|%-M|%j|%-j", "24| 3|3|07|7|AM|09|9|7|5|034|34"},
      {"%-m/%-d/%Y", "2/3/2024"},
      {"%a %A %b %B", "Sat Saturday Feb February"},
      {"%F %T (%R) %z", "2024-02-03 07:05:09 (07:05) +0900"},
      {"100%% %q %-q %-", "100% %q %-q %-"},  // unknown conversions stay as typed
      {"%", "%"},
      {"<time>%Y</time>", "<time>2024</time>"},  // the project's own text is written as it is
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FormatCaptureTime(saturday, c.format, CodePage::kUtf8)) << c.format;
  }
}

TEST(FormatCaptureTime, WeekdayAndDayOfYearComeFromTheDate) {
  const struct {
    CaptureTime time;
    const char* expected;  // "%a %J %j"
  } cases[] = {
      {Time(2024, 2, 3), "Sat 土 034"},
      {Time(2000, 1, 1), "Sat 土 001"},
      {Time(1970, 1, 1), "Thu 木 001"},
      {Time(2024, 2, 29), "Thu 木 060"},
      {Time(2023, 12, 31), "Sun 日 365"},
      {Time(1900, 3, 1), "Thu 木 060"},  // 1900: no leap year
      {Time(2100, 3, 1), "Mon 月 060"},
      {Time(1, 1, 1), "Mon 月 001"},
      {Time(9999, 12, 31), "Fri 金 365"},
      {Time(2024, 9, 4), "Wed 水 248"},
      {Time(2024, 9, 3), "Tue 火 247"},
      // A date that does not exist has no weekday and no day of the year; the numbers stay.
      {Time(2023, 2, 29), "  "},
      {Time(2024, 13, 1), "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FormatCaptureTime(c.time, "%a %J %j", CodePage::kUtf8))
        << c.time.year << "-" << c.time.month << "-" << c.time.day;
  }
  EXPECT_EQ("2023/02/29 February", FormatCaptureTime(Time(2023, 2, 29), "%Y/%m/%d %B"));
  EXPECT_EQ("13 ", FormatCaptureTime(Time(2024, 13, 1), "%m %b"));
}

TEST(FormatCaptureTime, TwelveHourClockAndOffsets) {
  const struct {
    int hour;
    std::optional<int> offset;
    const char* expected;  // "%I %p %z"
  } cases[] = {
      {0, 0, "12 AM +0000"},     {11, -330, "11 AM -0530"},    {12, 345, "12 PM +0545"},
      {13, -600, "01 PM -1000"}, {23, std::nullopt, "11 PM "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FormatCaptureTime(Time(2024, 1, 1, c.hour, 0, 0, c.offset), "%I %p %z",
                                            CodePage::kUtf8))
        << c.hour;
  }
}

TEST(FormatCaptureTime, JapaneseFormatInEitherCodePage) {
  const CaptureTime t = Time(2024, 2, 3, 7, 5);
  EXPECT_EQ("2024年2月3日(土)", FormatCaptureTime(t, "%Y年%-m月%-d日(%J)", CodePage::kUtf8));
  // The same format and the same text in Shift_JIS bytes.
  EXPECT_EQ(
      "2024\x94\x4E"
      "2\x8C\x8E"
      "3\x93\xFA(\x93\x79)",
      FormatCaptureTime(t, "%Y\x94\x4E%-m\x8C\x8E%-d\x93\xFA(%J)", CodePage::kCp932));
}

TEST(FormatCaptureTime, DoubleByteCharactersAreNeverReadAsConversions) {
  const CaptureTime t = Time(2024, 2, 3);
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      // The byte after a lead byte belongs to its character, whatever it is.
      {"\x81%Y", "\x81%Y"},
      {"\x81%%Y", "\x81%2024"},
      // A "%" before a double-byte character is no conversion; the character stays whole, also
      // when its trail byte is a conversion letter (Ｙ is 0x82 0x78, ソ ends in 0x5C).
      {"%\x82\x78%Y",
       "%\x82\x78"
       "2024"},
      {"%-\x83\x5C%d",
       "%-\x83\x5C"
       "03"},
      {"%Y\x83", "2024\x83"},  // a lead byte cut off at the end is copied
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FormatCaptureTime(t, c.format, CodePage::kCp932)) << c.format;
  }
  // Under UTF-8 the same bytes are single bytes, and the "%" after 0x81 converts.
  EXPECT_EQ(
      "\x81"
      "2024",
      FormatCaptureTime(t, "\x81%Y", CodePage::kUtf8));
}

}  // namespace
}  // namespace vellumix
