// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/field_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_list.h"

namespace vellumix {
namespace {

TEST(ReplaceFields, InsertedValuesAreNeverSearchedAgain) {
  const FieldValues values = {
      {"$TITLE$", "$CAPTION$"},
      {"$CAPTION$", "[$TITLE$]"},
      {"$FOCAL$", "50mm"},
      {"$FOCAL35$", "75mm"},
      {"$ISO$", ""},
  };
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$TITLE$ / $CAPTION$", "$CAPTION$ / [$TITLE$]"},
      {"$TITLE$$TITLE$", "$CAPTION$$CAPTION$"},
      {"$FOCAL$ ($FOCAL35$)", "50mm (75mm)"},  // neither name is a prefix of the other
      {"ISO $ISO$!", "ISO !"},                 // an empty value removes its placeholder
      {"$$ISO$$", "$$"},
      {"$TITLE", "$TITLE"},                            // no closing "$": text
      {"$title$ $NEXT_PAGE$", "$title$ $NEXT_PAGE$"},  // other names are left to other steps
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ReplaceFields(c.text, values)) << c.text;
}

TEST(ReplaceFields, LeftmostPlaceholderWinsAsInOneReplaceAll) {
  // "$A$B$" holds "$A$" at 0 and "$B$" at 2; the one starting first is taken.
  EXPECT_EQ("1B$", ReplaceFields("$A$B$", {{"$B$", "2"}, {"$A$", "1"}}));
}

TEST(ReplaceFields, NoMatchStartsOnATrailByte) {
  // A made-up placeholder that starts with the backslash byte, as the trail byte of ソ does.
  const FieldValues values = {{"\\X\\", "v"}};
  EXPECT_EQ("\x83\x5CX\\ v", ReplaceFields("\x83\x5CX\\ \\X\\", values, CodePage::kCp932));
  EXPECT_EQ("\x83v v", ReplaceFields("\x83\x5CX\\ \\X\\", values, CodePage::kUtf8));
}

TEST(ReplaceFields, InLinesEveryLine) {
  LineList lines(std::vector<std::string>{"<b>$ISO$</b>", "", "$ISO$ $ISO$"});
  ReplaceFieldsInLines(lines, {{"$ISO$", "200"}});
  EXPECT_EQ((std::vector<std::string>{"<b>200</b>", "", "200 200"}), lines.Lines());
}

}  // namespace
}  // namespace vellumix
