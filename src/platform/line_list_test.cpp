// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using Lines = std::vector<std::string>;
using vellumix::testing::TempDir;

// A literal's bytes, NULs included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N - 1 drops the literal's terminating NUL, while NULs inside it stay because the length is
  // passed explicitly; Bytes("\0a"), for example, has size 2.
  return std::string(literal, N - 1);
}

TEST(LineList, SetTextSplitsAtEveryKindOfLineBreak) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},    // LF CR is two breaks
      {"a\r\r\nb", {"a", "", "b"}},  // a lone CR, then CR LF
      {" a \t", {" a \t"}},          // blanks are kept
      {Bytes("a\r\nb\0c\r\nd"), {"a", "b"}},
      {Bytes("\0a"), {}},
      {"\x83\x5C\r\n\x82\x61", {"\x83\x5C", "\x82\x61"}},
  };
  for (const auto& c : cases) {
    // Starting each case from {"old"} checks that SetText replaces the lines rather than appending
    // to them, so "" must leave an empty list.
    LineList list({"old"});
    list.SetText(c.text);
    // PrintToString shows the input with its CR, LF and NUL bytes escaped when a case fails.
    EXPECT_EQ(c.lines, list.Lines()) << ::testing::PrintToString(c.text);
  }
}

TEST(LineList, TextEndsEveryLineWithCrLf) {
  EXPECT_EQ("", LineList().Text());
  EXPECT_EQ("\r\n", LineList({""}).Text());
  // The empty middle line still gets its own CR LF, so three lines give three breaks.
  EXPECT_EQ("a\r\n\r\nb\r\n", LineList({"a", "", "b"}).Text());
}

TEST(LineList, SortIgnoresCaseAndComparesDigitsAsCharacters) {
  LineList list({"img2.jpg", "b.jpg", "IMG1.jpg", "img10.jpg", "A.jpg"});
  list.Sort();
  // "img10.jpg" comes before "img2.jpg" because '1' < '2' at the fourth character; the digits are
  // never read as numbers.
  EXPECT_EQ((Lines{"A.jpg", "b.jpg", "IMG1.jpg", "img10.jpg", "img2.jpg"}), list.Lines());
}

class LineListFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(LineListFileTest, SaveWritesTheTextFormAndReplacesTheFile) {
  // The older content is longer than the new text, so the expectation below also checks that
  // saving truncates instead of overwriting only the start.
  dir_.WriteFile("t.html", "an older and much longer content that must not survive");
  LineList({"<p>\x83\x5C</p>", "", "end"}).SaveToFile(dir_.Path("t.html"));
  EXPECT_EQ("<p>\x83\x5C</p>\r\n\r\nend\r\n", dir_.ReadFile("t.html"));  // no byte-order mark

  // An empty list still leaves a file behind, of zero bytes.
  LineList().SaveToFile(dir_.Path("t.html"));
  EXPECT_TRUE(dir_.Exists("t.html"));
  EXPECT_EQ("", dir_.ReadFile("t.html"));
}

TEST_F(LineListFileTest, LoadReadsBytesAsTheyAre) {
  // The byte-order mark's bytes stay part of the first line, and the NUL ends the text, so "after"
  // never becomes a line.
  dir_.WriteFile("t.html", Bytes("\xEF\xBB\xBFone\n\x83\x5C\rthree\r\n\0after"));
  LineList list;
  list.LoadFromFile(dir_.Path("t.html"));
  EXPECT_EQ((Lines{"\xEF\xBB\xBFone", "\x83\x5C", "three"}), list.Lines());
}

TEST_F(LineListFileTest, LoadAndSaveFailuresNameThePath) {
  LineList list({"kept"});
  const std::string missing = dir_.Path("missing.html");
  EXPECT_THAT([&] { list.LoadFromFile(missing); },
              ::testing::ThrowsMessage<Failure>(::testing::StartsWith(missing + ": ")));
  // A failed load leaves the list unchanged, because ReadFileBytes throws before SetText gets to
  // clear it.
  EXPECT_EQ((Lines{"kept"}), list.Lines());

  // A template path may name anything: what is no file, or too large to be a page, is refused
  // unread.
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe.html").c_str(), 0600));
  dir_.WriteFile("huge.html", "<p>a page</p>\n");
  // One byte over kMaxFileBytes, the smallest size that must be refused.
  ASSERT_EQ(0, truncate(dir_.Path("huge.html").c_str(), (64 << 20) + 1));
  const struct {
    std::string path;
    std::string message;
  } refused[] = {
      {dir_.Path("pipe.html"), dir_.Path("pipe.html") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir_.Root(), dir_.Root() + ": Is a directory"},
      {dir_.Path("huge.html"), dir_.Path("huge.html") + ": larger than 64 MiB"},
  };
  for (const auto& c : refused) {
    // Given a plain string, ThrowsMessage requires the whole message to match exactly, not just a
    // prefix.
    EXPECT_THAT([&] { list.LoadFromFile(c.path); }, ::testing::ThrowsMessage<Failure>(c.message));
    EXPECT_EQ((Lines{"kept"}), list.Lines()) << c.path;
  }

  const std::string in_missing_folder = dir_.Path("nowhere/t.html");
  // The write fails because the folder does not exist; only the leading path is checked, the rest
  // of the message is not fixed here.
  EXPECT_THAT([&] { list.SaveToFile(in_missing_folder); },
              ::testing::ThrowsMessage<Failure>(::testing::StartsWith(in_missing_folder + ": ")));
}

}  // namespace
}  // namespace vellumix
