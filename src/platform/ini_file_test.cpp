// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using ::vellumix::testing::TempDir;
using namespace std::string_literals;

class IniFileTest : public ::testing::Test {
 protected:
  IniFile Open(const std::string& text) {  // writes p.prj in a fresh folder
    dir_.WriteFile("p.prj", text);
    return IniFile(dir_.Path("p.prj"));
  }
  TempDir dir_;  // removed with the fixture, also after a failed ASSERT
};

// A project as Notepad on Windows leaves it, with everything a hand edit brings.
constexpr char kWindowsProject[] =
    "; written by hand\r\n"
    "Orphan=before any section\r\n"
    "[InOut]\r\n"
    "  SubDirName = pages  \r\n"
    "IndexName=\"top\"\r\n"
    "HtmlExt='html'\r\n"
    "ImgNameFormat=\"$ORG_NAME$'\r\n"
    "ImgDirName=\r\n"
    "QuotesOnly=\"\"\r\n"
    "a line without an equals sign\r\n"
    ";OutputDir=/commented/\r\n"
    "subdirname=second\r\n"
    "\tThmNameFormat\t=\t\" padded \"\t\r\n"
    "Formula=a=b\r\n"
    "[ Thumbnail ]\r\n"
    "[inout]\r\n"
    "OutputDir=/from/the/repeated/section/\r\n";

// One hand-edited file serves every case. SubDirName appears twice in [InOut] and the first line
// wins. OutputDir exists only commented out or under the repeated [inout], which is never reached
// because the scan of the first [InOut] stops at the [ Thumbnail ] header.
TEST_F(IniFileTest, ReadStringFollowsProfileRules) {
  IniFile ini = Open(kWindowsProject);
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"InOut", "SubDirName", "pages"},  // blanks around name and value, first key wins
      {"INOUT", "subdirNAME", "pages"},
      {"InOut", "IndexName", "top"},
      {"InOut", "HtmlExt", "html"},
      {"InOut", "ImgNameFormat", "\"$ORG_NAME$'"},  // quotes that do not match stay
      {"InOut", "ImgDirName", ""},                  // present and empty is not the default
      {"InOut", "QuotesOnly", ""},
      {"InOut", "ThmNameFormat", " padded "},  // blanks inside the quotes stay
      {"InOut", "Formula", "a=b"},
      {"InOut", "OutputDir", "DEF"},  // only commented out, or in the repeated section
      {"InOut", "Orphan", "DEF"},
      {"InOut", "a line without an equals sign", "DEF"},
      {"Thumbnail", "Width", "DEF"},
      {"Others", "Text1", "DEF"},
  };
  // All cases share one file, so streaming the section and key after the check names the case that
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ini.ReadString(c.section, c.key, "DEF")) << c.section << "/" << c.key;
  }
}

// Every file is read with section "s" and key "K", so each case also checks that names match
// regardless of case; the mixed text splits into [S], x=1 (lone CR), k=v (CR LF) and y=2 (no
// break).
TEST_F(IniFileTest, ReadsEveryLineEndAndByteOrderMark) {
  const char* const files[] = {
      "[S]\nk=v\n",
      "[S]\rk=v\r",
      "[S]\r\nk=v",                      // no line break at the end
      "\xEF\xBB\xBF[S]\r\nk=v\r\n",      // a UTF-8 byte order mark before the first header
      "\n\n[S]\r\n\r\n\r\n  k  =  v  ",  // blank lines
      "[S]\nx=1\rk=v\r\ny=2",            // mixed
  };
  for (const char* text : files) {
    EXPECT_EQ("v", Open(text).ReadString("s", "K", "DEF")) << ::testing::PrintToString(text);
  }
}

// Each case is a one-line [Thumbnail] section. $FFFFFFFF is 4294967295, within 32 bits, and its
// bit pattern as int32 is -1. -2147483648 passes because the digit loop allows up to INT_MAX + 1
// before the sign is applied, while an unsigned 2147483648 is rejected after it.
TEST_F(IniFileTest, ReadIntegerFollowsProfileRules) {
  const struct {
    const char* line;
    int expected;
  } cases[] = {
      {"Width=120", 120},
      {"Width=+7", 7},
      {"Width=-5", -5},
      {"Width=007", 7},
      {"Width=0xFF", 255},
      {"Width=0X1f", 31},
      {"Width=$ff", 255},
      {"WIDTH= 7 ", 7},
      {"Width=\"42\"", 42},
      {"Width=$FFFFFFFF", -1},  // hexadecimal is a 32-bit pattern
      {"Width=$80000000", INT_MIN},
      {"Width=0x000000010", 16},
      {"Width=2147483647", INT_MAX},
      {"Width=-2147483648", INT_MIN},
      {"Width=", 50},
      {"Width=abc", 50},
      {"Width=12abc", 50},
      {"Width=1 2", 50},
      {"Width=1.5", 50},
      {"Width=$", 50},
      {"Width=0x", 50},
      {"Width=-", 50},
      {"Width=-$10", 50},
      {"Width=$100000000", 50},  // out of range
      {"Width=2147483648", 50},
      {"Width=-2147483649", 50},
      {"Width=99999999999999999999999", 50},
      {"Height=9", 50},  // Width absent
  };
  // Quotes are stripped by the lookup before parsing, so "42" reads as 42. -$10 fails because a
  // sign is only taken before decimal digits, and the long run of nines is rejected at its tenth
  // digit, long before int64 could overflow.
  for (const auto& c : cases) {
    IniFile ini = Open(std::string("[Thumbnail]\n") + c.line + "\n");
    EXPECT_EQ(c.expected, ini.ReadInteger("Thumbnail", "Width", 50)) << c.line;
  }
}

// ReadBool passes its default as 0 or 1 to ReadInteger and tests for non-zero. A word like true
// therefore falls back to the default instead of reading as true, and 0x10 is 16 and so true.
TEST_F(IniFileTest, ReadBoolIsAnInteger) {
  const struct {
    const char* line;
    bool def;
    bool expected;
  } cases[] = {
      {"FillSpace=1", false, true},   {"FillSpace=2", false, true},
      {"FillSpace=-1", false, true},  {"FillSpace=0x10", false, true},
      {"FillSpace=0", true, false},   {"FillSpace=true", false, false},  // a word: the default
      {"FillSpace=true", true, true}, {"FillSpace=", true, true},
      {"FillSpace=", false, false},   {"Other=1", true, true},
  };
  for (const auto& c : cases) {
    IniFile ini = Open(std::string("[Thumbnail]\n") + c.line + "\n");
    EXPECT_EQ(c.expected, ini.ReadBool("Thumbnail", "FillSpace", c.def))
        << c.line << " default " << c.def;
  }
}

// The cut to 2047 bytes comes last. exact plus y is 2048 bytes and loses the y; the quoted value
// is 2049 bytes and becomes exactly 2047 once its quotes go; the padded one is trimmed before it
// is cut.
TEST_F(IniFileTest, StringsReadBackAsAtMost2047Bytes) {
  const std::string exact(2047, 'x');
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {exact, exact},
      {exact + "y", exact},
      {std::string(100000, 'x'), exact},
      {"\"" + exact + "\"", exact},  // quotes are dropped before the cut
      {"  " + exact + "y  ", exact},
  };
  for (const auto& c : cases) {
    IniFile ini = Open("[Others]\r\nText1=" + c.value + "\r\n");
    EXPECT_EQ(c.expected, ini.ReadString("Others", "Text1", "")) << c.value.size();
  }
}

// SectionExists looks up an empty key and asks only whether the first matching section had a key
// line. A bare header, one holding only comments and stray lines, or one whose keys come before it
// all read as false; text after the closing bracket is ignored, so "  [ Thumbnail ]  ; note" still
// names Thumbnail.
TEST_F(IniFileTest, SectionExistsOnlyWithAKey) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"[Thumbnail]\nWidth=1\n", true},
      {"  [ Thumbnail ]  ; note\nWidth=1\n", true},
      {"[thumbnail]\r\n\r\nWidth=\r\n", true},  // an empty value is still a key
      {"[Thumbnail]\n[Others]\nText1=a\n", false},
      {"[Thumbnail]\n; Width=1\nno equals sign\n\n", false},
      {"Width=1\n[Thumbnail]\n", false},
      {"[Thumbnail]\n[Others]\nText1=a\n[Thumbnail]\nWidth=1\n", false},  // the first one wins
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Open(c.text).SectionExists("Thumbnail")) << c.text;
  }
  // A later section is found too, with its name matched regardless of case.
  EXPECT_TRUE(Open("[Thumbnail]\n[Others]\nText1=a\n").SectionExists("OTHERS"));
}

// The IniFile is made before its file exists, and each read opens the file anew, so two rewrites
// and a removal each show up in the next read.
TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {  // catches a cache
  IniFile ini(dir_.Path("p.prj"));
  EXPECT_EQ("htmsub", ini.ReadString("InOut", "SubDirName", "htmsub"));  // no file yet
  EXPECT_FALSE(ini.SectionExists("InOut"));
  dir_.WriteFile("p.prj", "[InOut]\nSubDirName=a\n");
  EXPECT_EQ("a", ini.ReadString("InOut", "SubDirName", "htmsub"));
  dir_.WriteFile("p.prj", "[InOut]\nSubDirName=b\n");
  EXPECT_EQ("b", ini.ReadString("InOut", "SubDirName", "htmsub"));
  std::filesystem::remove(dir_.Path("p.prj"));
  EXPECT_EQ("htmsub", ini.ReadString("InOut", "SubDirName", "htmsub"));
}

// Each case must give the default on every read, say why through ReadFailure, and refuse to write
// with the same reason. The folder, the FIFO and /dev/zero are refused by kind without being read,
// the huge file by its size.
TEST_F(IniFileTest, AnUnreadableFileHasNoKeysAndSaysWhy) {
  dir_.MakeDir("p.prj");  // a folder opens, but does not read
  // A pipe with no writer would hold a reader forever, and a device like /dev/zero never ends.
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe.prj").c_str(), 0600));
  // Each key read reads the whole file: a huge one would take seconds a key. It starts as a good
  // project, and is refused all the same.
  dir_.WriteFile("huge.prj", "[InOut]\nImgSrcDir=/photos/\n[Thumbnail]\nColumn=3\n");
  // This is one byte over the 4 MiB limit. truncate pads the file with zero bytes, so its header
  // and keys are still there and only the size can cause the refusal.
  ASSERT_EQ(0, truncate(dir_.Path("huge.prj").c_str(), (4 << 20) + 1));
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {dir_.Path("p.prj"), dir_.Path("p.prj") + ": Is a directory"},
      {dir_.Path("pipe.prj"), dir_.Path("pipe.prj") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir_.Path("huge.prj"), dir_.Path("huge.prj") + ": larger than 4 MiB"},
  };
  for (const auto& c : cases) {
    IniFile ini(c.path);
    EXPECT_EQ("def", ini.ReadString("InOut", "ImgSrcDir", "def")) << c.path;
    EXPECT_EQ(5, ini.ReadInteger("Thumbnail", "Column", 5)) << c.path;
    EXPECT_FALSE(ini.SectionExists("InOut")) << c.path;
    EXPECT_EQ(c.why, ini.ReadFailure()) << c.path;
    // Rewriting what could not be read would lose its other keys; the refusal says why.
    const std::string reason = c.why.substr(c.path.size() + 2);
    // The expected message is the path, the fixed text and the reason with the path prefix taken
    // off, as the write reports it.
    EXPECT_THAT([&] { ini.WriteString("InOut", "ImgSrcDir", "x"); },
                ::testing::ThrowsMessage<Failure>(c.path + " に書き込めません: " + reason))
        << c.path;
  }
  // A missing file and an empty one both read as files without keys, and neither counts as a read
  // failure.
  EXPECT_EQ(std::nullopt, IniFile(dir_.Path("missing.prj")).ReadFailure());
  dir_.WriteFile("empty.prj", "");
  EXPECT_EQ(std::nullopt, IniFile(dir_.Path("empty.prj")).ReadFailure());
}

// The keys are 29 bytes, so 4194273 semicolons and a CR LF pad the file to exactly 4194304 bytes,
// with the key at the very end; a file of exactly the limit must still be read whole.
TEST_F(IniFileTest, AFileOfTheLargestSizeIsRead) {
  const std::string keys = "[InOut]\r\nImgSrcDir=/photos/\r\n";
  const std::string text = std::string((4 << 20) - keys.size() - 2, ';') + "\r\n" + keys;
  ASSERT_EQ(4u << 20, text.size());
  IniFile ini = Open(text);
  EXPECT_EQ("/photos/", ini.ReadString("InOut", "ImgSrcDir", "def"));
  EXPECT_EQ(std::nullopt, ini.ReadFailure());
}

TEST_F(IniFileTest, SurvivesBinaryGarbage) {
  std::string garbage;
  for (int round = 0; round < 3; ++round) {
    // Multiplying by 7, an odd number, visits each of the 256 byte values once per round, so NUL,
    // CR, LF, brackets and equals signs all appear in odd places.
    for (int byte = 0; byte < 256; ++byte) garbage.push_back(static_cast<char>(byte * 7 + round));
  }
  // This adds broken headers and keys, stray quotes and lone CRs, and a header line over a
  // megabyte long that ends in =].
  garbage += "[\n[]\n=\n[=]\n]\n\r\r\n\"\n'\n" + std::string(1 << 20, '[') + "=]";
  // The s suffix makes a std::string that keeps the embedded NUL bytes; a plain C string would end
  // at k=a.
  IniFile ini = Open(garbage + "\n[S]\nk=a\0b\nq=\"\0\"\n"s);
  EXPECT_EQ("a", ini.ReadString("S", "k", "DEF"));  // a NUL byte ends the value
  // Cutting at the NUL leaves a single quote character, too short to count as a pair of quotes, so
  // it is returned as it is.
  EXPECT_EQ("\"", ini.ReadString("S", "q", "DEF"));
  // An empty section can match a header like [], but every key line has a non-empty name, so an
  // empty key is never found.
  EXPECT_EQ("DEF", ini.ReadString("", "", "DEF"));
  // The value a is no number, so the default comes back.
  EXPECT_EQ(0, ini.ReadInteger("S", "k", 0));

  IniFile plain = Open(garbage);
  plain.WriteString("S", "k", "v");
  EXPECT_EQ("v", plain.ReadString("S", "k", "DEF"));
  // find returning 0 shows the write left the old bytes as the file's exact prefix and added its
  // lines after them.
  EXPECT_EQ(0u, dir_.ReadFile("p.prj").find(garbage));  // the rest kept, byte for byte
}

// Each case compares the whole file byte for byte and then reads the value back. A new key goes
// after the section's last key line, not after trailing blank or stray lines. A key before the
// first section is left alone, and a new one is added to [S]. A value holding a line break is cut
// there, so no new line or section can come from it.
TEST_F(IniFileTest, WriteChangesOnlyWhatItMust) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file yet
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"replaces the key's line, keeping its spelling",
       "; Vellumix project\r\n[InOut]\r\n; source\r\n  imgsrcdir = \"/old/\"  \r\n"
       "OutputDir=/out/\r\n[Template]\r\nIndexPage=index.tpl\r\n",
       "InOut", "ImgSrcDir", "/photos/",
       "; Vellumix project\r\n[InOut]\r\n; source\r\nimgsrcdir=/photos/\r\n"
       "OutputDir=/out/\r\n[Template]\r\nIndexPage=index.tpl\r\n"},
      {"adds after the section's last key, before the next section",
       "[InOut]\nImgSrcDir=/p/\nstray line\n\n; templates\n[Template]\nIndexPage=i\n", "INOUT",
       "OutputDir", "/o/",
       "[InOut]\nImgSrcDir=/p/\nOutputDir=/o/\nstray line\n\n; "
       "templates\n[Template]\nIndexPage=i\n"},
      {"appends the section to a file without a final line break", "[General]\r\nWinWidth=600",
       "Option", "OpenLastPrj", "1", "[General]\r\nWinWidth=600\r\n[Option]\r\nOpenLastPrj=1\r\n"},
      {"adds to the last line of the file", "[InOut]\nA=1", "InOut", "B", "2",
       "[InOut]\nA=1\nB=2\n"},
      {"creates the file with CR LF", nullptr, "InOut", "ImgSrcDir", "/p/",
       "[InOut]\r\nImgSrcDir=/p/\r\n"},
      {"fills an empty file", "", "InOut", "ImgSrcDir", "/p/", "[InOut]\r\nImgSrcDir=/p/\r\n"},
      {"fills a header without keys", "[Thumbnail]\n[Others]\nText1=a\n", "Thumbnail", "Width",
       "80", "[Thumbnail]\nWidth=80\n[Others]\nText1=a\n"},
      {"fills a header at the end without a line break", "[A]\r\nx=1\r\n[Thumbnail]", "Thumbnail",
       "Width", "80", "[A]\r\nx=1\r\n[Thumbnail]\r\nWidth=80\r\n"},
      {"updates the first of repeated keys and sections", "[A]\nk=1\nk=2\n[a]\nk=3\n", "a", "K",
       "9", "[A]\nk=9\nk=2\n[a]\nk=3\n"},
      {"adds to the first of repeated sections", "[A]\n[B]\nx=1\n[A]\nk=3\n", "A", "k", "9",
       "[A]\nk=9\n[B]\nx=1\n[A]\nk=3\n"},
      {"ignores a key before the first section", "K=orphan\n[S]\nx=1\n", "S", "K", "v",
       "K=orphan\n[S]\nx=1\nK=v\n"},
      {"keeps a byte order mark", "\xEF\xBB\xBF[InOut]\r\nX=1\r\n", "InOut", "X", "2",
       "\xEF\xBB\xBF[InOut]\r\nX=2\r\n"},
      {"adds after a lone byte order mark", "\xEF\xBB\xBF", "S", "k", "v",
       "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
      {"keeps lone CR line ends", "[S]\rx=1\r", "S", "y", "2", "[S]\rx=1\ry=2\r"},
      {"keeps an empty value empty", "[S]\nk=old\n", "S", "k", "", "[S]\nk=\n"},
      {"cuts a value at its first line break", "[S]\r\nk=1\r\n", "S", "k", "a b\r\n[X]\ny=1",
       "[S]\r\nk=a b\r\n"},
      {"cuts a value at a lone LF", "[S]\nk=1\n", "S", "k", "a\nk2=b", "[S]\nk=a\n"},
  };
  for (const auto& c : cases) {
    // Removing the file first gives each case its own start, and leaves no file at all for the
    // nullptr case.
    std::filesystem::remove(dir_.Path("p.prj"));
    if (c.before != nullptr) dir_.WriteFile("p.prj", c.before);
    IniFile ini(dir_.Path("p.prj"));
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(c.after, dir_.ReadFile("p.prj")) << c.name;
    const std::string_view value = c.value;
    // The value read back is the written one cut at its first CR or LF, as WriteString cuts it.
    EXPECT_EQ(value.substr(0, value.find_first_of("\r\n")), ini.ReadString(c.section, c.key, "DEF"))
        << c.name;
  }
}

// A new file gets CR LF, and General goes after Option as a new section at the end. INT_MIN is
// written in decimal and reads back, since the decimal parser allows INT_MAX + 1 before the sign.
TEST_F(IniFileTest, WritesIntegersAndBooleansAsDecimal) {
  IniFile ini(dir_.Path("settings.ini"));
  ini.WriteBool("Option", "OpenLastPrj", true);
  ini.WriteBool("Option", "OpenResult", false);
  ini.WriteInteger("General", "WinLeft", -12);
  ini.WriteInteger("General", "WinWidth", INT_MIN);
  EXPECT_EQ(
      "[Option]\r\nOpenLastPrj=1\r\nOpenResult=0\r\n"
      "[General]\r\nWinLeft=-12\r\nWinWidth=-2147483648\r\n",
      dir_.ReadFile("settings.ini"));
  EXPECT_TRUE(ini.ReadBool("Option", "OpenLastPrj", false));
  EXPECT_FALSE(ini.ReadBool("Option", "OpenResult", true));
  EXPECT_EQ(INT_MIN, ini.ReadInteger("General", "WinWidth", 0));
}

// After the write, the mode bits must still be 0640 and the folder must hold p.prj alone, so no
// temporary file from the replacement is left behind.
TEST_F(IniFileTest, WriteReplacesTheFileSafely) {
  IniFile ini = Open("[InOut]\nImgSrcDir=/a/\n");
  ASSERT_EQ(0, chmod(dir_.Path("p.prj").c_str(), 0640));
  ini.WriteString("InOut", "ImgSrcDir", "/b/");
  struct stat st;
  ASSERT_EQ(0, stat(dir_.Path("p.prj").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);  // the permission bits survive the replacement
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Root())) {
    EXPECT_EQ("p.prj", entry.path().filename().string()) << "left behind";
    ++entries;
  }
  EXPECT_EQ(1, entries);
}

// The write must change the file the link points at, and link.prj must stay a symbolic link rather
// than become a regular file.
TEST_F(IniFileTest, WriteGoesThroughASymbolicLink) {
  dir_.WriteFile("real/p.prj", "[InOut]\nImgSrcDir=/a/\n");
  ASSERT_EQ(0, symlink("real/p.prj", dir_.Path("link.prj").c_str()));
  IniFile ini(dir_.Path("link.prj"));
  ini.WriteString("InOut", "OutputDir", "/o/");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path("link.prj")));
  EXPECT_EQ("[InOut]\nImgSrcDir=/a/\nOutputDir=/o/\n", dir_.ReadFile("real/p.prj"));
}

// The folder p.prj is refused at the read, before anything is written. The other two paths read as
// missing and fail in the replacement, each with the system's reason.
TEST_F(IniFileTest, FailedWriteNamesTheFile) {
  dir_.MakeDir("p.prj");  // a folder where the file must go: fails even for root
  dir_.WriteFile("p.prj/inside", "kept");
  dir_.WriteFile("file", "a file, not a folder");
  // The system's reason follows the file: each obstacle calls for another remedy.
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir_.Path("p.prj"), "Is a directory"},
      {dir_.Path("missing/p.prj"), "No such file or directory"},
      {dir_.Path("file/p.prj"), "Not a directory"},
  };
  for (const auto& c : cases) {
    IniFile ini(c.path);
    EXPECT_THAT([&] { ini.WriteString("InOut", "ImgSrcDir", "/photos/"); },
                ::testing::ThrowsMessage<Failure>(
                    ::testing::StrEq(c.path + " に書き込めません: " + c.reason)));
  }
  // The folder in the way keeps its contents, and the missing folder is not created.
  EXPECT_EQ("kept", dir_.ReadFile("p.prj/inside"));
  EXPECT_FALSE(dir_.Exists("missing"));
  int entries = 0;  // no temporary file left behind
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Root())) {
    ++entries;
  }
  // Only the folder p.prj and the file named file remain, with no temporary file and no missing
  // folder.
  EXPECT_EQ(2, entries);
}

}  // namespace
}  // namespace vellumix
