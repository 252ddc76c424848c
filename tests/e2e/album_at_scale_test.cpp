// SPDX-License-Identifier: GPL-2.0-or-later
// An album made from templates far beyond the usual size, in linear time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/album_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

// Templates of 200,000 lines: a long IF_LAST block on the image pages, and a thumbnail section
// that is never closed on the index page. The build takes seconds; deleting the removed lines one
// by one took over half a minute for each page but the last and for the index page, which the
// CTest timeout on *AtScale suites turns into a failure.
class AlbumAtScale : public AlbumTest {};

TEST_F(AlbumAtScale, TemplatesOfTwoHundredThousandLines) {
  constexpr int kLines = 200000;
  constexpr int kImages = 8;
  std::string image_template = "<html>$CUR_P$\n<!--IF_LAST-->\n";
  std::string index_template = "<p>$THUMB_COL$</p>\n<!--THUMBNAIL-->\n<td>$INDEX$</td>\n";
  std::string last_page = "<html>8\r\n";
  for (int i = 0; i < kLines; ++i) {
    image_template += "<p>" + std::to_string(i) + " $IMG_FNAME$</p>\n";
    index_template += "<p>" + std::to_string(i) + " $TOTAL_P$</p>\n";
    last_page += "<p>" + std::to_string(i) + " p8.jpg</p>\r\n";
  }
  image_template += "<!--ELSE-->\n<a href=\"$NEXT_PAGE$\">next</a>\n<!--ENDIF-->\n</html>\n";
  last_page += "</html>\r\n";
  temp_.WriteFile("image.tpl", image_template);
  temp_.WriteFile("index.tpl", index_template);
  for (int n = 1; n <= kImages; ++n) {
    AddSource("p" + std::to_string(n) + ".jpg", testing::MakeSolidJpeg(16, 16, 90, 90, 90));
  }
  const CliResult result = Run();

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(Read("out/sub/p1.htm"),
            PageText({"<html>1", "<a href=\"p2.htm\">next</a>", "</html>"}));
  EXPECT_EQ(Read("out/sub/p7.htm"),
            PageText({"<html>7", "<a href=\"p8.htm\">next</a>", "</html>"}));
  EXPECT_TRUE(Read("out/sub/p8.htm") == last_page) << "the last page differs";
  // Without a closing marker the section runs to the end of the template and is removed.
  EXPECT_EQ(Read("out/index.htm"), PageText({"<p>2</p>"}));
}

}  // namespace
}  // namespace vellumix::testing
