// SPDX-License-Identifier: GPL-2.0-or-later
// A photo's capture time written the way the project's DateFormat says, strftime-style, but
// independent of the process locale: names are English, and "%J" gives the Japanese weekday.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/photo_metadata.h"

namespace vellumix {

// `format` with each conversion replaced by a part of `time`; every other byte is copied, and a
// double-byte character of `cp` is copied whole, so its trail byte is never read as "%".
//   %Y year (2024)           %y year in two digits (24)   %m month (02)      %d day (03)
//   %e day, blank-padded     %H hour, 00-23               %I hour, 01-12     %p AM or PM
//   %M minute                %S second                    %j day of the year (034)
//   %a Sat                   %A Saturday                  %b Feb             %B February
//   %J 土 (日月火水木金土, in `cp`)                       %z +0900 from the UTC offset
//   %F %Y-%m-%d              %T %H:%M:%S                  %R %H:%M           %% a "%"
// A "-" after the "%" drops the padding of a number ("%-m" gives 2, "%-e" 3). The weekday and
// the day of the year come from the date itself (proleptic Gregorian calendar). Parts that
// cannot be known give "": %z without an offset, the weekday and %j for a date that does not
// exist (February 30), the month's name for a month beyond 1 .. 12. An unknown conversion, and
// a "%" at the end, stay as typed.
std::string FormatCaptureTime(const CaptureTime& time, std::string_view format,
                              CodePage cp = ActiveCodePage());

}  // namespace vellumix
