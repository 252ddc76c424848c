// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/reload_script.h"

#include <string>
#include <string_view>

namespace vellumix {

namespace {

// The position is kept per path in sessionStorage: a reload keeps the tab's storage, and two
// pages of the album open side by side keep their own.
constexpr std::string_view kScript =
    "<script>\n"
    "(function () {\n"
    "  var key = \"vellumix-scroll:\" + location.pathname;\n"
    "  try {\n"
    "    var saved = sessionStorage.getItem(key);\n"
    "    if (saved) {\n"
    "      sessionStorage.removeItem(key);\n"
    "      var xy = saved.split(\",\");\n"
    "      window.addEventListener(\"load\", function () {\n"
    "        window.scrollTo(Number(xy[0]), Number(xy[1]));\n"
    "      });\n"
    "    }\n"
    "  } catch (e) {}\n"
    "  var events = new EventSource(\"/.vellumix/events?page=\" +\n"
    "      encodeURIComponent(location.pathname));\n"
    "  events.addEventListener(\"build\", function () {\n"
    "    try {\n"
    "      sessionStorage.setItem(key, window.scrollX + \",\" + window.scrollY);\n"
    "    } catch (e) {}\n"
    "    location.reload();\n"
    "  });\n"
    "})();\n"
    "</script>\n";

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string WithReloadScript(std::string_view html) {
  // "<" and "/" are neither lead nor trail bytes in Shift_JIS: a match is the tag itself.
  constexpr std::string_view kBodyEnd = "</body>";
  size_t insert_at = html.size();
  if (html.size() >= kBodyEnd.size()) {
    for (size_t i = html.size() - kBodyEnd.size() + 1; i-- > 0;) {
      if (EqualsIgnoringAsciiCase(html.substr(i, kBodyEnd.size()), kBodyEnd)) {
        insert_at = i;
        break;
      }
    }
  }
  std::string result;
  result.reserve(html.size() + kScript.size());
  result.append(html.substr(0, insert_at));
  result.append(kScript);
  result.append(html.substr(insert_at));
  return result;
}

}  // namespace vellumix
