// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_list.h"
#include "platform/photo_metadata.h"
#include "template/photo_fields.h"

namespace vellumix {
namespace {

using Lines = std::vector<std::string>;

// The pages link as a.htm, b.htm, c.htm, so page 0's next link and page 2's back link are both
// "b.htm".
std::vector<ImageJob> ThreeJobs() {
  std::vector<ImageJob> jobs(3);
  const char* names[] = {"a", "b", "c"};
  for (size_t j = 0; j < jobs.size(); ++j) {
    jobs[j].index = j;
    jobs[j].image_name = std::string(names[j]) + ".jpg";
    jobs[j].page_name = std::string(names[j]) + ".htm";
  }
  return jobs;
}

// The page of job `j` of three, made the way the pass makes it.
Lines MakePage(const Lines& image_template, size_t j, const PhotoMetadata& metadata) {
  const std::vector<ImageJob> jobs = ThreeJobs();
  NameSettings names;
  names.ImgDirName = "img";
  names.IndexName = "index";
  names.HtmlExt = ".htm";
  ImageFacts facts;
  facts.width = 640;
  facts.height = 480;
  facts.file_size = 2048;
  // The date format gives "[2024/02/03 07:05]" in the expected lines; the image folder "img" gives
  // "../img/a.jpg".
  const FieldValues photo = PhotoFields(metadata, "%Y/%m/%d %H:%M", false, CodePage::kUtf8);
  LineList page;
  StartImagePage(LineList(image_template), j, jobs.size(), jobs[j].image_name, photo, page,
                 CodePage::kUtf8);
  // As in the pass, an empty page is not finished; it comes back as no lines.
  if (!page.Empty()) {
    FinishImagePage(page, jobs, j, facts, names, photo, CodePage::kUtf8);
  }
  return page.Lines();
}

// The template has an IF with ELSE on a photo value, an IF nested in IF_FIRST, and every kind of
// placeholder on its last line.
const Lines kTemplate = {
    "<h1>$TITLE$</h1>",
    "<!--IF $CAPTION$-->",
    "<p title=\"$CAPTION$\">$CAPTION$</p>",
    "<!--ELSE-->",
    "<p>No caption</p>",
    "<!--ENDIF-->",
    "<!--IF_FIRST-->",
    "<!--IF $CAMERA$-->",
    "First, with a $CAMERA$",
    "<!--ENDIF-->",
    "<!--ELSE-->",
    "<a href=\"$PREV_PAGE$\">back</a>",
    "<!--ENDIF-->",
    "$CUR_P$/$TOTAL_P$ $IMG_FNAME$ $IMG_SRC$ $APERTURE$ [$TAKEN$] $NEXT_PAGE$",
};

// Photo values come out escaped, "$" as "&#36;" and a newline as "&#10;". So "$NEXT_PAGE$" inside
// a caption stays text, while the template's own "$NEXT_PAGE$" becomes "b.htm".
TEST(ImagePage, PhotoValuesAreEscapedAndNeverExpandedAgain) {
  PhotoMetadata m;
  m.title = "<script>alert(1)</script>&\"";
  m.caption = "$NEXT_PAGE$, $CAPTION$ or $TITLE$\n<b>";
  m.camera = "X100V";
  m.f_number = 8;
  m.taken = CaptureTime{2024, 2, 3, 7, 5, 0, std::nullopt};
  const std::string caption =
      "&#36;NEXT_PAGE&#36;, &#36;CAPTION&#36; or &#36;TITLE&#36;&#10;&lt;b&gt;";
  EXPECT_EQ((Lines{
                "<h1>&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;</h1>",
                "<p title=\"" + caption + "\">" + caption + "</p>",
                "First, with a X100V",
                "1/3 a.jpg ../img/a.jpg f/8 [2024/02/03 07:05] b.htm",
            }),
            MakePage(kTemplate, 0, m));
  // On the last page, the ELSE of IF_FIRST gives the back link, and "$NEXT_PAGE$" stays as written
  // because no next job exists.
  EXPECT_EQ((Lines{
                "<h1>&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;</h1>",
                "<p title=\"" + caption + "\">" + caption + "</p>",
                "<a href=\"b.htm\">back</a>",
                "3/3 c.jpg ../img/c.jpg f/8 [2024/02/03 07:05] $NEXT_PAGE$",
            }),
            MakePage(kTemplate, 2, m));
}

// With no metadata, the title, aperture and time become empty, IF $CAPTION$ takes its ELSE, and
// the camera block inside IF_FIRST leaves no line.
TEST(ImagePage, UnknownFactsGiveEmptyPlaceholdersAndTheElseParts) {
  EXPECT_EQ((Lines{
                "<h1></h1>",
                "<p>No caption</p>",
                "1/3 a.jpg ../img/a.jpg  [] b.htm",
            }),
            MakePage(kTemplate, 0, PhotoMetadata()));
}

TEST(ImagePage, BlocksCanLeaveAPhotoWithoutPage) {
  // A page left without lines is one the pass does not write.
  const Lines only_titled = {"<!--IF $TITLE$-->", "<h1>$TITLE$</h1>", "<!--ENDIF-->"};
  PhotoMetadata titled;
  titled.title = "Dawn";
  // Job 1 is neither first nor last, so only the title block decides what the page holds.
  EXPECT_EQ((Lines{"<h1>Dawn</h1>"}), MakePage(only_titled, 1, titled));
  // Without a title, every line sits inside the failed block, so the page is empty and would not
  // be written.
  EXPECT_EQ(Lines{}, MakePage(only_titled, 1, PhotoMetadata()));
}

}  // namespace
}  // namespace vellumix
