// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/reload_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vellumix {
namespace {

// The script alone, as appended to a page without a body end.
std::string Script() { return WithReloadScript(""); }

TEST(ReloadScriptTest, ScriptListensForBuildsAndKeepsTheScroll) {
  const std::string script = Script();
  EXPECT_TRUE(script.starts_with("<script>")) << script;
  EXPECT_TRUE(script.ends_with("</script>\n")) << script;
  // The stream names the page, so that a saved template writes it first.
  constexpr std::string_view kOpen =
      "new EventSource(\"/.vellumix/events?page=\" +\n      "
      "encodeURIComponent(location.pathname))";
  const std::string_view parts[] = {kOpen,
                                    "\"build\"",
                                    "location.reload()",
                                    "sessionStorage.setItem",
                                    "sessionStorage.removeItem",
                                    "location.pathname",
                                    "window.scrollX",
                                    "window.scrollY",
                                    "scrollTo"};
  for (std::string_view part : parts) {
    EXPECT_NE(std::string::npos, script.find(part)) << part;
  }
  // Shift_JIS pages get it too: only ASCII reads the same in both.
  EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(ReloadScriptTest, GoesBeforeTheLastBodyEnd) {
  const std::string script = Script();
  const struct {
    std::string_view page;
    std::string_view before;  // the page's bytes before the script; the rest follows it
  } cases[] = {
      {"<html><body>x</body></html>", "<html><body>x"},
      {"<HTML><BODY>x</BODY></HTML>\n", "<HTML><BODY>x"},
      {"<body>x</Body >", "<body>x</Body >"},  // not a body end as written
      {"<p>&lt;/body&gt;</p><!-- </body> --></body>", "<p>&lt;/body&gt;</p><!-- </body> -->"},
      {"<p>no body end", "<p>no body end"},
      {"", ""},
      {"\x93\xfa\x96\x7b</body>", "\x93\xfa\x96\x7b"},  // Shift_JIS text before it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string result = WithReloadScript(c.page);
    ASSERT_EQ(c.page.size() + script.size(), result.size());
    EXPECT_EQ(c.before, std::string_view(result).substr(0, c.before.size()));
    EXPECT_EQ(script, result.substr(c.before.size(), script.size()));
    EXPECT_EQ(c.page.substr(c.before.size()), result.substr(c.before.size() + script.size()));
  }
}

}  // namespace
}  // namespace vellumix
