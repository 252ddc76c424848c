// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/thumbnail_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/photo_metadata.h"
#include "template/photo_fields.h"

namespace vellumix {
namespace {

// Gives cell values holding only a 1-based index, so image j shows as j + 1 wherever the cell
// template has $INDEX$.
CellValues Image(size_t j) {
  CellValues v;
  v.index = j + 1;
  return v;
}

// Runs a table through the call order the tests rely on: construct, call AddCells once per image
// in order, call CloseRows with the filler text, then read IndexRows. With table tags the cell is
// a <td> holding the index, otherwise the index in brackets; the menu template is empty.
std::string Rows(int column, size_t images, bool is_table, const std::string& blank = "-") {
  ThumbnailTable table(column, is_table ? "<td>$INDEX$</td>" : "[$INDEX$]", is_table, "", false);
  for (size_t j = 0; j < images; ++j) table.AddCells(j, Image(j));
  table.CloseRows(blank);
  return table.IndexRows();
}

TEST(ThumbnailTable, RowsAndFillerCells) {
  const struct {
    int column;
    size_t images;
    const char* expected;
  } cases[] = {
      {3, 7,
       "<tr>\r\n<td>1</td>\r\n<td>2</td>\r\n<td>3</td>\r\n</tr>\r\n"
       "<tr>\r\n<td>4</td>\r\n<td>5</td>\r\n<td>6</td>\r\n</tr>\r\n"
       "<tr>\r\n<td>7</td>\r\n<td>-</td>\r\n<td>-</td>\r\n</tr>\r\n"},
      {3, 6,
       "<tr>\r\n<td>1</td>\r\n<td>2</td>\r\n<td>3</td>\r\n</tr>\r\n"
       "<tr>\r\n<td>4</td>\r\n<td>5</td>\r\n<td>6</td>\r\n</tr>\r\n"},
      {1, 2, "<tr>\r\n<td>1</td>\r\n</tr>\r\n<tr>\r\n<td>2</td>\r\n</tr>\r\n"},
      {5, 2,
       "<tr>\r\n<td>1</td>\r\n<td>2</td>\r\n<td>-</td>\r\n<td>-</td>\r\n<td>-</td>\r\n"
       "</tr>\r\n"},
  };
  // Seven images in three columns make two full rows and a third with one cell and 3 - 1 = 2
  // fillers. Six make exactly two rows and no filler. One column gives a row per image. Two images
  // in five columns leave three fillers.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Rows(c.column, c.images, true)) << c.column << " " << c.images;
  }
}

TEST(ThumbnailTable, CellsWithoutTableTagsJustFollowOneAnother) {
  // Without table tags there are no <tr> lines and no fillers, even though three images leave the
  // second row of two one cell short; each cell is just followed by CRLF.
  EXPECT_EQ("[1]\r\n[2]\r\n[3]\r\n", Rows(2, 3, false));
}

TEST(ThumbnailTable, EmptyBlankCellAndBothTablesShareTheRowCount) {
  // The menu table gets a line for its one image and no filler, while the index row is padded. An
  // empty blank text still makes a filler, "<td></td>".
  ThumbnailTable table(2, "<td>i</td>", true, "<li>m</li>", false);
  table.AddCells(0, Image(0));
  table.CloseRows("");
  EXPECT_EQ("<tr>\r\n<td>i</td>\r\n<td></td>\r\n</tr>\r\n", table.IndexRows());
  EXPECT_EQ("<li>m</li>\r\n", table.MenuRows());
}

TEST(FillCell, ReplacesEveryCellPlaceholderInOrder) {
  CellValues v;
  v.href = "htmsub/a.htm";
  v.src = "htmsub/t.jpg";
  v.cell_width = 50;
  v.cell_height = 37;
  v.index = 12;
  v.image_name = "a.jpg";
  v.file_size = 1536;
  v.pixel_width = 640;
  v.pixel_height = 480;
  // The 1536 bytes become "2" because Kilobytes rounds half up. $CUR_P$ is not a cell placeholder,
  // so it passes through unchanged.
  EXPECT_EQ("htmsub/a.htm htmsub/t.jpg 50x37 #12 a.jpg 2KB 640x480 $CUR_P$",
            FillCell("$HREF$ $SRC$ $WIDTH$x$HEIGHT$ #$INDEX$ $IMG_FNAME$ $IMG_FSIZE$KB "
                     "$IMG_WIDTH$x$IMG_HEIGHT$ $CUR_P$",
                     v));
  // Later passes search what earlier ones inserted.
  v.href = "$WIDTH$";
  // $HREF$ is replaced first, and the "$WIDTH$" it inserts is then found by the width pass, giving
  // "50".
  EXPECT_EQ("50", FillCell("$HREF$", v));
}

TEST(FillCell, PhotoValuesComeLastEscapedAndBlocksGoPerCell) {
  const std::string cell_template =
      "<td>\r\n"
      "<!--IF $TITLE$-->\r\n"
      "<img alt=\"$TITLE$\" src=\"$SRC$\">\r\n"
      "<!--ELSE-->\r\n"
      "<img alt=\"$IMG_FNAME$\" src=\"$SRC$\">\r\n"
      "<!--ENDIF-->\r\n"
      "$ISO$</td>";
  PhotoMetadata titled;
  // The title holds markup and a placeholder. The expected output has <, >, &, " and $ escaped, so
  // the $SRC$ it carries is never filled in.
  titled.title = "<script>&\"$SRC$";
  titled.iso = 400;
  CellValues v;
  v.src = "htmsub/a.jpg";
  v.image_name = "a.jpg";
  v.photo = PhotoFields(titled, "%Y", false, CodePage::kUtf8);
  // A non-empty title keeps the IF branch. The IF, ELSE and ENDIF marker lines vanish along with
  // the ELSE branch.
  EXPECT_EQ(
      "<td>\r\n<img alt=\"&lt;script&gt;&amp;&quot;&#36;SRC&#36;\" src=\"htmsub/a.jpg\">\r\n"
      "400</td>",
      FillCell(cell_template, v, CodePage::kUtf8));
  // With empty metadata the title is empty, so the ELSE branch is kept, and $ISO$ becomes nothing.
  v.photo = PhotoFields(PhotoMetadata(), "%Y", false, CodePage::kUtf8);
  EXPECT_EQ("<td>\r\n<img alt=\"a.jpg\" src=\"htmsub/a.jpg\">\r\n</td>",
            FillCell(cell_template, v, CodePage::kUtf8));
}

TEST(ThumbnailTable, EachCellResolvesItsOwnBlocks) {
  const std::string cell =
      "<td>\r\n<!--IF $CAPTION$-->\r\n$CAPTION$\r\n<!--ELSE-->\r\n#$INDEX$\r\n"
      "<!--ENDIF-->\r\n</td>";
  ThumbnailTable table(2, cell, true, "<li>\r\n<!--IF $CAPTION$-->\r\nc\r\n<!--ENDIF-->\r\n</li>",
                       false);
  for (size_t j = 0; j < 3; ++j) {
    PhotoMetadata m;
    // Only the second image has a caption, so only its cell and menu line take the IF branch.
    if (j == 1) m.caption = "Two";
    CellValues v = Image(j);
    v.photo = PhotoFields(m, "%Y", false, CodePage::kUtf8);
    table.AddCells(j, v, CodePage::kUtf8);
  }
  table.CloseRows("");
  // Each cell resolves its block by itself: "#1", "Two", "#3". The filler in the fourth place is a
  // bare empty cell, not the template.
  EXPECT_EQ(
      "<tr>\r\n<td>\r\n#1\r\n</td>\r\n<td>\r\nTwo\r\n</td>\r\n</tr>\r\n"
      "<tr>\r\n<td>\r\n#3\r\n</td>\r\n<td></td>\r\n</tr>\r\n",
      table.IndexRows());
  // The menu block has no ELSE, so captionless lines keep only <li> and </li>.
  EXPECT_EQ("<li>\r\n</li>\r\n<li>\r\nc\r\n</li>\r\n<li>\r\n</li>\r\n", table.MenuRows());
}

TEST(Kilobytes, RoundsHalvesUp) {
  const struct {
    int64_t bytes;
    const char* kb;
  } cases[] = {{0, "0"}, {511, "0"}, {512, "1"}, {1535, "1"}, {1536, "2"}, {10485760, "10240"}};
  for (const auto& c : cases) EXPECT_EQ(c.kb, Kilobytes(c.bytes)) << c.bytes;
}

TEST(PutRowsIntoTemplate, ReplacesTheMarkedSection) {
  const struct {
    std::vector<std::string> lines;
    std::vector<std::string> expected;
  } cases[] = {
      {{"a", "<!--THUMBNAIL-->", "cell", "<!--THUMBNAIL-->", "b"}, {"a", "ROWS", "b"}},
      {{"a", "<!--THUMBNAIL-->", "<!--THUMBNAIL-->"}, {"a", "ROWS"}},
      {{"a", " <!--THUMBNAIL-->", "b"}, {"a", " <!--THUMBNAIL-->", "b"}},  // not a marker
      {{"a", "<!--THUMBNAIL-->", "c", "d"}, {"a"}},  // no closing marker: rows are lost
      {{"<!--THUMBNAIL-->", "x", "<!--THUMBNAIL-->", "y", "<!--THUMBNAIL-->"},
       {"ROWS", "y", "<!--THUMBNAIL-->"}},
  };
  // A marker counts only when it is the whole line. Lines from the opening marker to the closing
  // one become a single rows line. With no closing marker, everything from the opening marker on
  // is dropped. A third marker after the section is left as an ordinary line.
  for (const auto& c : cases) {
    LineList page(c.lines);
    PutRowsIntoTemplate(page, "ROWS");
    EXPECT_EQ(c.expected, page.Lines()) << LineList(c.lines).Text();
  }
}

TEST(PutRowsIntoTemplate, EmptyLineFollowsTheRowsInTheWrittenText) {
  LineList page({"<table>", "<!--THUMBNAIL-->", "x", "<!--THUMBNAIL-->", "</table>"});
  PutRowsIntoTemplate(page, "<tr>\r\n</tr>\r\n");
  // The rows text already ends with CRLF and Text adds another after that line, so an empty line
  // follows the rows.
  EXPECT_EQ("<table>\r\n<tr>\r\n</tr>\r\n\r\n</table>\r\n", page.Text());
}

using Lines = std::vector<std::string>;

const std::string M = "<!--THUMBNAIL-->";

// The plain way, deleting the section line by line where it stands: slow on long
// templates, but plainly right, which makes it the yardstick for the one-pass version.
Lines ReferencePutRows(Lines page, const std::string& rows) {
  // This finds the first marker line and returns the page unchanged if there is none.
  size_t k = 0;
  while (k < page.size() && page[k] != M) ++k;
  if (k == page.size()) return page;
  page.erase(page.begin() + static_cast<std::ptrdiff_t>(k));
  // Lines after the opening marker are deleted until the next marker, which is overwritten with
  // the rows. If the end is reached first, the rows are never placed.
  while (k < page.size()) {
    if (page[k] == M) {
      page[k] = rows;
      return page;
    }
    page.erase(page.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return page;
}

Lines PutRows(const Lines& lines, const std::string& rows) {
  LineList page(lines);
  PutRowsIntoTemplate(page, rows);
  return page.Lines();
}

TEST(PutRowsIntoTemplate, SameAsLineByLineDeletionForEveryShortTemplate) {
  // Every template of up to five lines made of the marker, look-alikes that are ordinary lines
  // (other case, a blank, a CR or NUL byte stuck to it), a text line and an empty line.
  const Lines alphabet = {
      M, "x", "", " " + M, "<!--thumbnail-->", M + "\r", M + std::string(1, '\0'), "\x83\x5C"};
  // Rows equal to the marker check that inserted rows are not taken for a later marker; empty rows
  // check that an empty line still stands in the section's place.
  const std::string rows_variants[] = {"", "<tr>\r\n<td>1</td>\r\n</tr>\r\n", M};
  // The digits act as a base-8 counter over the alphabet, least significant first. A length n
  // yields all 8^n templates, 37449 in all for lengths 0 to 5.
  std::vector<size_t> digits;
  for (size_t length = 0; length <= 5; ++length) {
    digits.assign(length, 0);
    for (;;) {
      Lines lines;
      for (size_t d : digits) lines.push_back(alphabet[d]);
      for (const std::string& rows : rows_variants) {
        ASSERT_EQ(ReferencePutRows(lines, rows), PutRows(lines, rows))
            << ::testing::PrintToString(lines) << " rows " << ::testing::PrintToString(rows);
      }
      size_t i = 0;
      while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
      if (i == length) break;
    }
  }
}

// One pass over the lines takes about a second even under the sanitizers; deleting the section
// line by line takes minutes, which the CTest timeout on *AtScale suites turns into a failure.
TEST(PutRowsIntoTemplateAtScale, SectionsOfTwoHundredThousandLines) {
  constexpr size_t kLines = 200000;
  Lines closed = {"<table>", M};
  for (size_t i = 0; i < kLines; ++i) closed.push_back("cell " + std::to_string(i));
  closed.push_back(M);
  for (size_t i = 0; i < kLines; ++i) closed.push_back("after " + std::to_string(i));

  const Lines page = PutRows(closed, "ROWS");
  // The expected lines are "<table>", the rows line, and the 200000 "after" lines. The section and
  // both markers are gone.
  ASSERT_EQ(kLines + 2, page.size());
  EXPECT_EQ("<table>", page[0]);
  EXPECT_EQ("ROWS", page[1]);
  EXPECT_EQ("after 0", page[2]);
  EXPECT_EQ("after 199999", page.back());

  // Without a closing marker everything after the opening one goes, and the rows with it.
  const Lines unclosed(closed.begin(), closed.begin() + kLines + 2);
  EXPECT_EQ((Lines{"<table>"}), PutRows(unclosed, "ROWS"));
}

}  // namespace
}  // namespace vellumix
