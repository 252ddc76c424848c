// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/date_format.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace vellumix {

namespace {

constexpr const char* kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
// 日 月 火 水 木 金 土 in UTF-8, escaped: calendar data, where a Japanese literal would read as one
// of the program's messages.
constexpr const char* kJapaneseWeekdays[] = {"\u65E5", "\u6708", "\u706B", "\u6C34",
                                             "\u6728", "\u91D1", "\u571F"};

// `value` in decimal, at least `width` characters wide, filled in front with `fill`.
std::string Padded(int value, size_t width, char fill) {
  std::string digits = std::to_string(std::abs(value));
  if (digits.size() < width) digits.insert(0, width - digits.size(), fill);
  return value < 0 ? "-" + digits : digits;
}

class Conversions {
 public:
  Conversions(const CaptureTime& time, CodePage cp) : time_(time), cp_(cp) {
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    // A month or day out of range gives no date: the weekday is left empty rather than guessed.
    if (date.ok()) {
      weekday_ = static_cast<int>(weekday{sys_days{date}}.c_encoding());
      day_of_year_ =
          static_cast<int>((sys_days{date} - sys_days{date.year() / January / 1}).count()) + 1;
    }
  }

  // The text of conversion `c`, or nothing when `c` is no conversion.
  std::optional<std::string> Of(char c, bool unpadded) const {
    const auto number = [&](int value, size_t width, char fill = '0') {
      return unpadded ? std::to_string(value) : Padded(value, width, fill);
    };
    const bool has_month = time_.month >= 1 && time_.month <= 12;
    switch (c) {
      case 'Y':
        return std::to_string(time_.year);
      case 'y':
        return number(time_.year % 100, 2);
      case 'm':
        return number(time_.month, 2);
      case 'd':
        return number(time_.day, 2);
      case 'e':
        return number(time_.day, 2, ' ');
      case 'H':
        return number(time_.hour, 2);
      case 'I':
        return number(time_.hour % 12 == 0 ? 12 : time_.hour % 12, 2);
      case 'p':
        return std::string(time_.hour < 12 ? "AM" : "PM");
      case 'M':
        return number(time_.minute, 2);
      case 'S':
        return number(time_.second, 2);
      case 'j':
        return day_of_year_ ? number(*day_of_year_, 3) : std::string();
      case 'a':
        return weekday_ ? std::string(kWeekdayNames[*weekday_], 3) : std::string();
      case 'A':
        return weekday_ ? std::string(kWeekdayNames[*weekday_]) : std::string();
      case 'b':
        return has_month ? std::string(kMonthNames[time_.month - 1], 3) : std::string();
      case 'B':
        return has_month ? std::string(kMonthNames[time_.month - 1]) : std::string();
      case 'J':
        return weekday_ ? Native(kJapaneseWeekdays[*weekday_], cp_) : std::string();
      case 'z':
        return Offset();
      case 'F':
        return *Of('Y', false) + "-" + *Of('m', false) + "-" + *Of('d', false);
      case 'T':
        return *Of('H', false) + ":" + *Of('M', false) + ":" + *Of('S', false);
      case 'R':
        return *Of('H', false) + ":" + *Of('M', false);
      case '%':
        return std::string("%");
      default:
        return std::nullopt;
    }
  }

 private:
  std::string Offset() const {
    if (!time_.utc_offset_minutes) return "";
    const int minutes = *time_.utc_offset_minutes;
    const int magnitude = std::abs(minutes);
    return (minutes < 0 ? "-" : "+") + Padded(magnitude / 60, 2, '0') +
           Padded(magnitude % 60, 2, '0');
  }

  const CaptureTime& time_;
  CodePage cp_;
  std::optional<int> weekday_;  // 0 for Sunday
  std::optional<int> day_of_year_;
};

}  // namespace

std::string FormatCaptureTime(const CaptureTime& time, std::string_view format, CodePage cp) {
  const Conversions conversions(time, cp);
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    const char byte = format[i];
    if (IsLeadByte(static_cast<unsigned char>(byte), cp)) {
      out.append(format.substr(i, 2));
      i += 2;
      continue;
    }
    if (byte != '%') {
      out += byte;
      ++i;
      continue;
    }
    size_t next = i + 1;
    const bool unpadded = next < format.size() && format[next] == '-';
    if (unpadded) ++next;
    const std::optional<std::string> text =
        next < format.size() ? conversions.Of(format[next], unpadded) : std::nullopt;
    if (text) {
      out += *text;
      i = next + 1;
    } else {
      // The "%" (and "-") as typed; what follows is read as ordinary text, so a double-byte
      // character after them stays whole.
      out.append(format.substr(i, next - i));
      i = next;
    }
  }
  return out;
}

}  // namespace vellumix
