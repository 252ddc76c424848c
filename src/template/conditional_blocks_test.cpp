// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/conditional_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "platform/line_list.h"
#include "template/field_values.h"

namespace vellumix {
namespace {

using Lines = std::vector<std::string>;

const std::string F = "<!--IF_FIRST-->";
const std::string L = "<!--IF_LAST-->";
const std::string E = "<!--ELSE-->";
const std::string N = "<!--ENDIF-->";

// A template and the page it gives for the first, a middle and the last image of an album of
// three, and for the image of an album of one.
struct BlockCase {
  const char* name;
  Lines template_lines;
  Lines first;
  Lines middle;
  Lines last;
  Lines only;
};

Lines Apply(const Lines& template_lines, bool first, bool last) {
  LineList lines(template_lines);
  ApplyConditionalBlocks(lines, first, last);
  return lines.Lines();
}

void ExpectPages(const BlockCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(c.first, Apply(c.template_lines, true, false)) << "first of three";
  EXPECT_EQ(c.middle, Apply(c.template_lines, false, false)) << "middle of three";
  EXPECT_EQ(c.last, Apply(c.template_lines, false, true)) << "last of three";
  EXPECT_EQ(c.only, Apply(c.template_lines, true, true)) << "album of one";
}

TEST(ApplyConditionalBlocks, FirstAndLastBlocksWithElseParts) {
  const BlockCase cases[] = {
      {"IF_FIRST with ELSE",
       {"A", F, "B", E, "C", N, "D"},
       {"A", "B", "D"},
       {"A", "C", "D"},
       {"A", "C", "D"},
       {"A", "B", "D"}},
      {"IF_LAST with ELSE",
       {"A", L, "B", E, "C", N},
       {"A", "C"},
       {"A", "C"},
       {"A", "B"},
       {"A", "B"}},
      {"IF_FIRST without ELSE", {F, "B", N, "D"}, {"B", "D"}, {"D"}, {"D"}, {"B", "D"}},
      {"IF_LAST without ELSE", {L, "B", N, "D"}, {"D"}, {"D"}, {"B", "D"}, {"B", "D"}},
      {"two blocks in a row",
       {F, "A", N, L, "B", N, "C"},
       {"A", "C"},
       {"C"},
       {"B", "C"},
       {"A", "B", "C"}},
      {"several lines in each part",
       {"<a>", F, "1", "2", E, "3", "4", N, "</a>"},
       {"<a>", "1", "2", "</a>"},
       {"<a>", "3", "4", "</a>"},
       {"<a>", "3", "4", "</a>"},
       {"<a>", "1", "2", "</a>"}},
      {"empty lines belong to their part", {F, "", E, "", "", N}, {""}, {"", ""}, {"", ""}, {""}},
      {"empty block", {F, E, N, L, N}, {}, {}, {}, {}},
      {"empty template", {}, {}, {}, {}, {}},
  };
  for (const BlockCase& c : cases) ExpectPages(c);
}

TEST(ApplyConditionalBlocks, MarkersWhereNoBlockExpectsThem) {
  const BlockCase cases[] = {
      // Blocks do not nest: an opening marker inside a block is an ordinary line of it, and the
      // first ENDIF closes the block.
      {"IF_LAST inside IF_FIRST",
       {F, L, "X", N, "Y", N},
       {L, "X", "Y", N},
       {"Y", N},
       {"Y", N},
       {L, "X", "Y", N}},
      {"IF_FIRST inside IF_LAST",
       {L, F, "X", N, "Y", N},
       {"Y", N},
       {"Y", N},
       {F, "X", "Y", N},
       {F, "X", "Y", N}},
      {"IF_LAST inside an ELSE part",
       {F, "A", E, L, "B", N, "C"},
       {"A", "C"},
       {L, "B", "C"},
       {L, "B", "C"},
       {"A", "C"}},
      {"IF_FIRST inside an ELSE part",
       {L, "A", E, F, "B", N, "C"},
       {F, "B", "C"},
       {F, "B", "C"},
       {"A", "C"},
       {"A", "C"}},
      // ELSE and ENDIF outside a block are ordinary lines.
      {"stray ENDIF", {"A", N, "B"}, {"A", N, "B"}, {"A", N, "B"}, {"A", N, "B"}, {"A", N, "B"}},
      {"stray ELSE", {E, "A", E}, {E, "A", E}, {E, "A", E}, {E, "A", E}, {E, "A", E}},
      {"ENDIF after a closed block", {F, "A", N, N}, {"A", N}, {N}, {N}, {"A", N}},
      // Only the first ELSE switches; a second one is a line of the ELSE part.
      {"second ELSE in IF_FIRST",
       {F, "A", E, "B", E, "C", N},
       {"A"},
       {"B", E, "C"},
       {"B", E, "C"},
       {"A"}},
      {"second ELSE in IF_LAST",
       {L, "A", E, "B", E, "C", N},
       {"B", E, "C"},
       {"B", E, "C"},
       {"A"},
       {"A"}},
  };
  for (const BlockCase& c : cases) ExpectPages(c);
}

TEST(ApplyConditionalBlocks, BlockWithoutEndifRunsToTheEnd) {
  const BlockCase cases[] = {
      {"IF_LAST", {L, "A"}, {}, {}, {"A"}, {"A"}},
      {"IF_FIRST", {"X", F, "A", "B"}, {"X", "A", "B"}, {"X"}, {"X"}, {"X", "A", "B"}},
      {"ELSE part of IF_FIRST", {F, "A", E, "B"}, {"A"}, {"B"}, {"B"}, {"A"}},
      {"ELSE part of IF_LAST", {L, "A", E, "B"}, {"B"}, {"B"}, {"A"}, {"A"}},
      // A page left without lines is one the image page stage does not write.
      {"only one IF_FIRST block", {F, "A", N}, {"A"}, {}, {}, {"A"}},
  };
  for (const BlockCase& c : cases) ExpectPages(c);
}

TEST(ApplyConditionalBlocks, OnlyExactWholeLinesAreMarkers) {
  const Lines lines = {"<!--if_first-->",     "A", " <!--IF_FIRST-->", "<!--IF_LAST--> ",
                       "<!--IF_FIRST--><br>", "B", "\t<!--ELSE-->",    "<!--Endif-->"};
  ExpectPages({"look-alikes", lines, lines, lines, lines, lines});

  // Look-alikes inside a block are ordinary lines of it and do not end it.
  const Lines inside = {F, "<!--endif-->", " <!--ELSE-->", "<!--ENDIF--> ", N, "Z"};
  ExpectPages({"look-alikes inside a block",
               inside,
               {"<!--endif-->", " <!--ELSE-->", "<!--ENDIF--> ", "Z"},
               {"Z"},
               {"Z"},
               {"<!--endif-->", " <!--ELSE-->", "<!--ENDIF--> ", "Z"}});
}

// IF $NAME$ blocks, tested with a title and no caption.
const std::string T = "<!--IF $TITLE$-->";
const std::string C = "<!--IF $CAPTION$-->";
const FieldValues kFields = {{"$TITLE$", "A title"}, {"$CAPTION$", ""}};

Lines ApplyFields(const Lines& template_lines, bool first, bool last) {
  LineList lines(template_lines);
  ApplyConditionalBlocks(lines, first, last, kFields);
  return lines.Lines();
}

// A template and what it gives on the page of the first and of a middle image.
struct FieldBlockCase {
  const char* name;
  Lines template_lines;
  Lines first;
  Lines middle;
};

void ExpectFieldPages(const FieldBlockCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(c.first, ApplyFields(c.template_lines, true, false)) << "first";
  EXPECT_EQ(c.middle, ApplyFields(c.template_lines, false, false)) << "middle";
}

TEST(ApplyConditionalBlocks, FieldBlocksKeepTheirPartWhenTheValueIsThere) {
  const FieldBlockCase cases[] = {
      {"set", {"A", T, "B", N, "D"}, {"A", "B", "D"}, {"A", "B", "D"}},
      {"empty", {"A", C, "B", N, "D"}, {"A", "D"}, {"A", "D"}},
      {"set, with ELSE", {T, "B", E, "X", N}, {"B"}, {"B"}},
      {"empty, with ELSE", {C, "B", E, "X", N}, {"X"}, {"X"}},
      {"nested in a set block",
       {T, "a", C, "b", E, "c", N, "d", N},
       {"a", "c", "d"},
       {"a", "c", "d"}},
      {"nested in an empty block", {C, "a", T, "b", E, "c", N, "d", E, "e", N}, {"e"}, {"e"}},
      {"without ENDIF", {C, "a", "b"}, {}, {}},
      {"ELSE without ENDIF", {T, "a", E, "b"}, {"a"}, {"a"}},
      {"second ELSE is a line of the ELSE part",
       {C, "a", E, "b", E, "c", N},
       {"b", E, "c"},
       {"b", E, "c"}},
      {"stray ELSE and ENDIF after the block", {T, "a", N, E, N}, {"a", E, N}, {"a", E, N}},
  };
  for (const FieldBlockCase& c : cases) ExpectFieldPages(c);
}

TEST(ApplyConditionalBlocks, FieldBlocksNestWithFirstAndLastBlocks) {
  const FieldBlockCase cases[] = {
      {"set field block in IF_FIRST", {F, T, "a", E, "b", N, "c", E, "d", N}, {"a", "c"}, {"d"}},
      {"empty field block in IF_FIRST", {F, C, "a", E, "b", N, "c", E, "d", N}, {"b", "c"}, {"d"}},
      {"field block in the ELSE part",
       {F, "x", E, C, "a", E, "b", N, N, "z"},
       {"x", "z"},
       {"b", "z"}},
      {"IF_FIRST in a set field block", {T, F, "a", E, "b", N, "c", N}, {"a", "c"}, {"b", "c"}},
      {"IF_FIRST in an empty field block", {C, F, "a", E, "b", N, "c", E, "x", N}, {"x"}, {"x"}},
      // The positional blocks still do not nest among themselves, whatever lies between.
      {"IF_LAST in IF_FIRST in a field block", {T, F, L, "a", N, "b", N}, {L, "a", "b"}, {"b"}},
      {"IF_LAST in a field block in IF_FIRST", {F, T, L, "a", N, "b", N}, {L, "a", "b"}, {}},
      {"IF_FIRST after a field block closed inside IF_FIRST",
       {F, T, "a", N, N, F, "b", N},
       {"a", "b"},
       {}},
  };
  for (const FieldBlockCase& c : cases) ExpectFieldPages(c);
}

TEST(ApplyConditionalBlocks, OnlyKnownPlaceholdersOpenFieldBlocks) {
  // Names that no value is given for, and look-alikes of the marker, are ordinary lines; an
  // ENDIF after them is then stray, or closes the block around them.
  const Lines look_alikes = {"<!--IF $UNKNOWN$-->", "<!--IF $TEXT1$-->",  "<!--IF $title$-->",
                             "<!--IF  $TITLE$-->",  " <!--IF $TITLE$-->", "<!--IF $TITLE$--> ",
                             "<!-- IF $TITLE$ -->", "<!--IF $TITLE-->",   "<!--IF TITLE$-->",
                             "<!--IF $TI TLE$-->",  "<!--IF $$-->",       "<!--IF $TITLE$$-->",
                             "<!--if $TITLE$-->",   "<!--IF $CAPTION$--"};
  for (const std::string& line : look_alikes) {
    ExpectFieldPages({line.c_str(), {line, "a", N}, {line, "a", N}, {line, "a", N}});
    ExpectFieldPages({line.c_str(), {F, line, "a", N, "b", N}, {line, "a", "b", N}, {"b", N}});
  }
}

TEST(ApplyFieldBlocks, CellTemplatesWithoutTheMarkerStayByteForByte) {
  for (const char* cell :
       {"", "<td>$SRC$</td>", "\r\n", "a\r\n\r\nb\r\n",
        "<!--IF_FIRST-->\r\nx\r\n<!--ENDIF-->\r\n<!--ELSE-->", "<!--IF $TITLE-->\r\ny"}) {
    EXPECT_EQ(cell, ApplyFieldBlocks(cell, kFields)) << cell;
  }
}

TEST(ApplyFieldBlocks, ResolvesBlocksForOneCell) {
  const struct {
    const char* cell;
    const char* expected;
  } cases[] = {
      {"<td>\r\n<!--IF $TITLE$-->\r\n<b>$TITLE$</b>\r\n<!--ENDIF-->\r\n</td>",
       "<td>\r\n<b>$TITLE$</b>\r\n</td>"},
      {"<td>\r\n<!--IF $CAPTION$-->\r\n<i>$CAPTION$</i>\r\n<!--ELSE-->\r\n-\r\n<!--ENDIF-->\r\n"
       "</td>",
       "<td>\r\n-\r\n</td>"},
      // Empty lines keep their places, also first and last.
      {"<!--IF $CAPTION$-->\r\nx\r\n<!--ENDIF-->\r\n\r\ny\r\n", "\r\ny\r\n"},
      {"<!--IF $CAPTION$-->\r\nx\r\n<!--ENDIF-->", ""},
      // IF_FIRST has no meaning in a cell: its lines are text around the field block.
      {"<!--IF_FIRST-->\r\n<!--IF $TITLE$-->\r\na\r\n<!--ENDIF-->\r\n<!--ENDIF-->",
       "<!--IF_FIRST-->\r\na\r\n<!--ENDIF-->"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ApplyFieldBlocks(c.cell, kFields)) << c.cell;
}

// The plain way, one line at a time, deleting each removed line where it stands: slow on
// long templates, but plainly right, which makes it the yardstick for the one-pass version.
Lines Reference(Lines lines, bool first, bool last) {
  enum { kOutside, kInFirst, kInFirstElse, kInLast, kInLastElse } state = kOutside;
  size_t k = 0;
  while (k < lines.size()) {
    const std::string& line = lines[k];
    bool keep = true;
    if (state == kOutside) {
      if (line == F) {
        keep = false;
        state = kInFirst;
      } else if (line == L) {
        keep = false;
        state = kInLast;
      }
    } else if (line == N) {
      keep = false;
      state = kOutside;
    } else if (state == kInFirst && line == E) {
      keep = false;
      state = kInFirstElse;
    } else if (state == kInLast && line == E) {
      keep = false;
      state = kInLastElse;
    } else if (state == kInFirst) {
      keep = first;
    } else if (state == kInFirstElse) {
      keep = !first;
    } else if (state == kInLast) {
      keep = last;
    } else {
      keep = !last;
    }
    if (keep) {
      ++k;
    } else {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  return lines;
}

void ExpectSameAsReference(const Lines& template_lines) {
  // Values for IF $NAME$ blocks change nothing in a template without such a marker.
  const FieldValues fields = {{"$TITLE$", ""}, {"$CAMERA$", "x"}};
  for (const bool first : {false, true}) {
    for (const bool last : {false, true}) {
      const Lines expected = Reference(template_lines, first, last);
      ASSERT_EQ(expected, Apply(template_lines, first, last))
          << "first " << first << ", last " << last << ", template "
          << ::testing::PrintToString(template_lines);
      LineList with_fields(template_lines);
      ApplyConditionalBlocks(with_fields, first, last, fields);
      ASSERT_EQ(expected, with_fields.Lines())
          << "with fields; first " << first << ", last " << last << ", template "
          << ::testing::PrintToString(template_lines);
    }
  }
}

TEST(ApplyConditionalBlocks, SameAsLineByLineDeletionForEveryShortTemplate) {
  // Every template of up to five lines made of the markers, a text line and an empty line: blocks
  // at the start and the end, nested, unclosed, stray and repeated markers.
  const Lines alphabet = {F, L, E, N, "A", ""};
  std::vector<size_t> digits;
  for (size_t length = 0; length <= 5; ++length) {
    digits.assign(length, 0);
    for (;;) {
      Lines template_lines;
      for (size_t d : digits) template_lines.push_back(alphabet[d]);
      ExpectSameAsReference(template_lines);
      if (::testing::Test::HasFatalFailure()) return;
      size_t i = 0;
      while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
      if (i == length) break;
    }
  }
}

TEST(ApplyConditionalBlocks, SameAsLineByLineDeletionForGeneratedTemplates) {
  // Markers among look-alikes that must stay ordinary lines: other letter case, blanks, a CR or
  // NUL byte stuck to the marker, double-byte characters whose trail byte is a backslash.
  const Lines pieces = {F, L, E, N, F, L, E, N, "A", "", ""};
  const Lines look_alikes = {"<!--if_first-->",
                             "<!--If_Last-->",
                             "<!--else-->",
                             "<!--EndIf-->",
                             " " + F,
                             L + " ",
                             "\t" + E,
                             N + "\r",
                             "\r",
                             "\n",
                             "\r\n",
                             std::string(1, '\0'),
                             N + std::string(1, '\0'),
                             std::string(1, '\0') + E,
                             "\x83\x5C",
                             "\x83\x5C" + N,
                             "\x83",
                             N.substr(0, N.size() - 1)};
  std::mt19937 random(20240601);
  std::uniform_int_distribution<size_t> length_of(0, 40);
  std::uniform_int_distribution<size_t> piece_of(0, pieces.size() + look_alikes.size() - 1);
  for (int round = 0; round < 3000; ++round) {
    Lines template_lines(length_of(random));
    for (std::string& line : template_lines) {
      const size_t piece = piece_of(random);
      line = piece < pieces.size() ? pieces[piece] : look_alikes[piece - pieces.size()];
    }
    ExpectSameAsReference(template_lines);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// An IF_FIRST and an IF_LAST block of 200,000 lines each. One pass over the lines takes about a
// second even under the sanitizers; deleting the removed lines one by one takes minutes, which
// the CTest timeout on *AtScale suites turns into a failure.
TEST(ApplyConditionalBlocksAtScale, BlocksOfTwoHundredThousandLines) {
  constexpr size_t kBlockLines = 200000;
  Lines template_lines = {"<html>", F};
  for (size_t i = 0; i < kBlockLines; ++i) template_lines.push_back("first " + std::to_string(i));
  template_lines.insert(template_lines.end(), {E, "prev", N, L});
  for (size_t i = 0; i < kBlockLines; ++i) template_lines.push_back("last " + std::to_string(i));
  template_lines.insert(template_lines.end(), {E, "next", N, "</html>"});

  EXPECT_EQ((Lines{"<html>", "prev", "next", "</html>"}), Apply(template_lines, false, false));

  const Lines first_page = Apply(template_lines, true, false);
  ASSERT_EQ(kBlockLines + 3, first_page.size());
  EXPECT_EQ("first 0", first_page[1]);
  EXPECT_EQ("first 199999", first_page[kBlockLines]);
  EXPECT_EQ("next", first_page[kBlockLines + 1]);

  const Lines last_page = Apply(template_lines, false, true);
  ASSERT_EQ(kBlockLines + 3, last_page.size());
  EXPECT_EQ("prev", last_page[1]);
  EXPECT_EQ("last 0", last_page[2]);
  EXPECT_EQ("last 199999", last_page[kBlockLines + 1]);
  EXPECT_EQ("</html>", last_page.back());
}

}  // namespace
}  // namespace vellumix
