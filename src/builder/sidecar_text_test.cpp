// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/sidecar_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

// One ParseSidecar input with the title and caption it must give, as UTF-8.
struct SidecarCase {
  const char* name;
  std::string bytes;
  const char* title;
  const char* caption;
};

// Covers each rule of ParseSidecar: a title only when an empty or space-only line follows the
// first line, line-end and byte-order-mark handling, encoding fallback, and white-space-only or
// empty input leaving both fields empty.
TEST(ParseSidecar, TitleOnlyWhenAnEmptyLineFollowsTheFirst) {
  const SidecarCase cases[] = {
      {"one line", "Sunset over the bay\n", "", "Sunset over the bay"},
      {"title and caption", "Harbour\n\nBoats at dawn.\nSecond line.", "Harbour",
       "Boats at dawn.\nSecond line."},
      {"two lines are one caption", "Boats at dawn.\nSecond line.", "",
       "Boats at dawn.\nSecond line."},
      {"Windows line ends", "Harbour\r\n\r\nBoats\r\nat dawn\r\n", "Harbour", "Boats\nat dawn"},
      {"blank line of spaces", "Harbour\n  \nBoats", "Harbour", "Boats"},
      {"byte order mark", "\xEF\xBB\xBF港\n\n朝の船", "港", "朝の船"},
      {"CP932 from a Windows editor", "\x8D\x60\n\n\x92\xA9\x82\xCC\x91\x44", "港", "朝の船"},
      {"only white space", " \n\t\n", "", ""},
      {"empty", "", "", ""},
  };
  for (const SidecarCase& c : cases) {
    const SidecarText text = ParseSidecar(c.bytes);
    EXPECT_EQ(text.title, c.title) << c.name;
    EXPECT_EQ(text.caption, c.caption) << c.name;
  }
}

TEST(ReadSidecar, PrefersTheFileNamedAfterThePhotoWithItsExtension) {
  testing::TempDir dir;
  const std::string photo = dir.Path("a.jpg");
  // Neither candidate file exists yet, so there is no sidecar.
  EXPECT_FALSE(ReadSidecar(photo).has_value());

  // Only the name with its extension replaced exists, so it is the one read.
  WriteFileBytes(dir.Path("a.txt"), "plain");
  ASSERT_TRUE(ReadSidecar(photo).has_value());
  EXPECT_EQ(ReadSidecar(photo)->caption, "plain");

  // With both present, "a.jpg.txt" wins because it is the first candidate tried.
  WriteFileBytes(dir.Path("a.jpg.txt"), "full");
  EXPECT_EQ(ReadSidecar(photo)->caption, "full");
}

TEST(ReadSidecar, LeavesAloneWhatIsNoSmallTextFile) {
  testing::TempDir dir;
  // The first candidate is a folder and the second is one byte over kMaxSidecarBytes; neither
  // counts, so the result is nullopt rather than an error.
  ASSERT_TRUE(CreateOneDirectory(dir.Path("a.jpg.txt")));  // a folder where the file would be
  WriteFileBytes(dir.Path("a.txt"), std::string(kMaxSidecarBytes + 1, 'x'));
  EXPECT_FALSE(ReadSidecar(dir.Path("a.jpg")).has_value());
}

}  // namespace
}  // namespace vellumix
