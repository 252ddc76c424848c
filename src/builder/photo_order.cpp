// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/photo_order.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace vellumix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of `count` digits at `pos`, or -1 when they are not all digits.
int DigitsAt(std::string_view text, size_t pos, size_t count) {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsSeparator(char c) { return c == '-' || c == '_' || c == '.' || c == ' ' || c == 'T'; }

// Past the one "-", "_" or "." at `pos` between the parts of a time, when there is one.
size_t SkipSeparator(std::string_view text, size_t pos) {
  return pos < text.size() && (text[pos] == '-' || text[pos] == '_' || text[pos] == '.') ? pos + 1
                                                                                        : pos;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The date starting at `pos`, and where it ends.
std::optional<std::pair<CaptureTime, size_t>> DateAt(std::string_view text, size_t pos) {
  CaptureTime t;
  t.year = DigitsAt(text, pos, 4);
  if (t.year < 1900 || t.year > 2099) return std::nullopt;
  size_t at = pos + 4;
  const bool separated = at < text.size() && (text[at] == '-' || text[at] == '_' || text[at] == '.');
  if (separated) ++at;
  t.month = DigitsAt(text, at, 2);
  at += 2;
  if (separated) {
    if (at >= text.size() || text[at] != text[pos + 4]) return std::nullopt;
    ++at;
  }
  t.day = DigitsAt(text, at, 2);
  at += 2;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) {
    return std::nullopt;
  }
  // The time, when six digits follow at once or after one separator, themselves maybe
  // separated; digits running on from the date that make no time make it no date either.
  const bool digit_follows = at < text.size() && IsDigit(text[at]);
  const size_t time_at = at < text.size() && IsSeparator(text[at]) ? at + 1 : at;
  {
    const int hour = DigitsAt(text, time_at, 2);
    size_t m = SkipSeparator(text, time_at + 2);
    const int minute = DigitsAt(text, m, 2);
    size_t s = SkipSeparator(text, m + 2);
    const int second = DigitsAt(text, s, 2);
    if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60) {
      t.hour = hour;
      t.minute = minute;
      t.second = second;
      at = s + 2;
    } else if (digit_follows) {
      return std::nullopt;
    }
  }
  return std::make_pair(t, at);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A clock time as a number that orders as time does.
int64_t ClockSeconds(const CaptureTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
         int64_t{t.minute} * 60 + t.second;
}

// A file time as local clock time, comparable with the cameras' clock times.
int64_t LocalClockSeconds(std::time_t time) {
  struct tm local = {};
  if (localtime_r(&time, &local) == nullptr) return static_cast<int64_t>(time);
  CaptureTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return ClockSeconds(t);
}

constexpr int64_t kNoDate = std::numeric_limits<int64_t>::max();

int64_t SortKey(const OrderFacts& photo, PhotoOrder order) {
  if (order == PhotoOrder::kDate) {
    if (photo.taken) return ClockSeconds(*photo.taken);
    if (const std::optional<CaptureTime> named = DateInFileName(photo.file_name)) {
      return ClockSeconds(*named);
    }
  }
  return photo.modified ? LocalClockSeconds(*photo.modified) : kNoDate;
}

}  // namespace

std::optional<CaptureTime> DateInFileName(std::string_view file_name) {
  for (size_t pos = 0; pos + 8 <= file_name.size(); ++pos) {
    if (pos > 0 && IsDigit(file_name[pos - 1])) continue;
    if (auto date = DateAt(file_name, pos)) return date->first;
  }
  return std::nullopt;
}

std::vector<size_t> OrderOfPhotos(const std::vector<OrderFacts>& photos, PhotoOrder order,
                                  bool reverse) {
  std::vector<size_t> positions(photos.size());
  std::iota(positions.begin(), positions.end(), size_t{0});
  if (order != PhotoOrder::kName) {
    std::vector<int64_t> keys(photos.size());
    for (size_t i = 0; i < photos.size(); ++i) keys[i] = SortKey(photos[i], order);
    std::stable_sort(positions.begin(), positions.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  }
  if (reverse) std::reverse(positions.begin(), positions.end());
  return positions;
}

}  // namespace vellumix
