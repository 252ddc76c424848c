// SPDX-License-Identifier: GPL-2.0-or-later
// The one crossing between the program's byte strings (in the active code page) and Qt's
// QString. Every text the window shows or takes from a dialog passes through here, so the code
// page rules live in one place.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace vellumix {

// `bytes` decoded from `cp`. A byte sequence the code page does not define becomes U+FFFD, and
// decoding goes on with the next byte, so a damaged file name still shows the rest of its text.
QString ToQString(std::string_view bytes, CodePage cp = ActiveCodePage());

// `text` encoded in `cp`. A character the code page cannot hold becomes "?".
std::string FromQString(const QString& text, CodePage cp = ActiveCodePage());

// The window's own texts: `japanese` in the chosen language (Tr, TrN), straight from the
// catalogue's UTF-8 with no trip through the code page, which only the program's byte strings
// are in. Texts with a number take it with QString::arg.
QString TrQ(const char* japanese);
QString TrNQ(const char* japanese, const char* japanese_plural, long n);

}  // namespace vellumix
