// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli in English and in Japanese: the locale chooses, through the catalogue the build
// compiled beside the program, and Japanese stays exactly what it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/cli_runner.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// LC_ALL, LC_MESSAGES and LANGUAGE each take precedence over LANG in locale lookup, so they are
// emptied to let `lang` decide.
Environment Locale(const std::string& lang) {
  return {{"LANG", lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};
}

// The sample's photo lines, the same in every language.
std::vector<std::string> SamplePhotoLines() {
  // These are the sample's ten photos in the order the log lists them. The serial numbers 001 to
  // 010 follow this order.
  const char* photos[] = {"01-dune-grass",        "02-storm-over-road", "03-water-drop",
                          "04-raindrops-on-leaf", "05-ladybird",        "06-marigold",
                          "07-orange-blossom",    "08-yellow-flower",   "09-dandelion-seeds",
                          "10-green-leaf"};
  std::vector<std::string> lines;
  int serial = 0;
  for (const char* photo : photos) {
    char name[16];
    // For the first photo this yields "01-dune-grass.jpg  →photo001.jpg/  →t_photo001.jpg/
    // →photo001.html".
    std::snprintf(name, sizeof name, "photo%03d", ++serial);
    lines.push_back(std::string(photo) + ".jpg  →" + name + ".jpg/  →t_" + name + ".jpg/  →" +
                    name + ".html");
  }
  return lines;
}

// The C locale gives the same Japanese as ja_JP, so Japanese is what the program says when no
// catalogue applies.
TEST(CliLanguage, TheSampleBuildsWithItsLogInTheLocalesLanguage) {
  const struct {
    const char* lang;
    const char* started;
    const char* found;
    const char* finished;
  } cases[] = {
      {"C", "作成開始", "10個の画像ファイルがあります", "終了しました"},
      {"ja_JP.UTF-8", "作成開始", "10個の画像ファイルがあります", "終了しました"},
      {"en_US.UTF-8", "Build started", "10 image files found", "Finished"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::copy(fs::path(VELLUMIX_SOURCE_DIR) / "examples", dir.Path("examples"),
             fs::copy_options::recursive);
    // The copied album is removed so the build starts without one.
    fs::remove_all(dir.Path("examples/album"));
    const CliResult run = RunCli(dir.Path("examples"), {"sample.prj"}, Locale(c.lang));
    ASSERT_EQ(0, run.status) << c.lang << "\n" << run.err;
    // The expected log is the project line, a blank line, the start message, the photo count, one
    // line per photo, the index line and the finish message.
    std::vector<std::string> expected = {"Project File = sample.prj", "", c.started, c.found};
    for (const std::string& line : SamplePhotoLines()) expected.push_back(line);
    expected.push_back("→ index.html");
    expected.push_back(c.finished);
    EXPECT_THAT(run.lines, ElementsAreArray(expected)) << c.lang;
  }
}

// What a failing or refused command says, and where, in each language; the usage is English in
// both.
TEST(CliLanguage, MessagesOfEveryCommandFollowTheLocale) {
  TempDir dir;
  dir.WriteFile("one/a.jpg", MakeTestJpeg(40, 30));
  dir.WriteFile("two/a.jpg", MakeTestJpeg(40, 30));
  dir.WriteFile("two/b.jpg", MakeTestJpeg(30, 40));
  dir.MakeDir("empty");
  // The template uses $TEXT9$ while no project here has an [Others] section, so --check reports
  // it.
  dir.WriteFile("index.tpl", "<!--THUMBNAIL-->\n$INDEX$ $TEXT9$\n<!--THUMBNAIL-->\n");
  dir.WriteFile("nophotos.prj",
                "[InOut]\nImgSrcDir=empty\nOutputDir=out\n[Template]\nIndexPage=index.tpl\n");
  // Percent=-5 is the seventh line of this file, which is where "negative.prj:7" in the expected
  // reports comes from.
  dir.WriteFile("negative.prj",
                "[InOut]\nImgSrcDir=one\nOutputDir=out\n[Template]\nIndexPage=index.tpl\n"
                "[Thumbnail]\nPercent=-5\n");
  const struct {
    const char* lang;
    std::vector<std::string> args;
    int status;
    const char* out;  // the whole of it, or the last two lines of a build's log
    const char* err;
  } cases[] = {
      {"en_US.UTF-8",
       {"--bogus"},
       64,
       "",
       "usage: vellumix-cli [-H] [--full] [--dry-run] [--prune] PROJECT\n"},
      {"en_US.UTF-8",
       {"--new", "n.prj", "--photos", "nothere"},
       2,
       "",
       "The photo folder does not exist: nothere\n"},
      {"C",
       {"--new", "n.prj", "--photos", "nothere"},
       2,
       "",
       "写真のフォルダーがありません: nothere\n"},
      {"en_US.UTF-8",
       {"--new", "n.prj", "--photos", "empty"},
       2,
       "",
       "The photo folder holds no JPEG file: empty\n"},
      {"en_US.UTF-8",
       {"nophotos.prj"},
       1,
       "Error: There are no image files to process\nStopped",
       "Check that the photo folder empty/ holds JPEG files\n"},
      {"C",
       {"nophotos.prj"},
       1,
       "エラー: 対象となる画像ファイルがありません\n中断しました",
       "写真のフォルダー empty/ に JPEG ファイルがあるかを確かめてください\n"},
      {"en_US.UTF-8",
       {"--check", "negative.prj"},
       1,
       "negative.prj:7: [Thumbnail] Percent=-5 is negative, so the thumbnails are 1×1 pixel\n"
       "index.tpl:2: $TEXT9$ has no Text9 in [Others] to put in: it is replaced by an empty "
       "text\n",
       ""},
      {"C",
       {"--check", "negative.prj"},
       1,
       "negative.prj:7: [Thumbnail] Percent=-5 は負の値のため、サムネイルは 1×1 "
       "ピクセルになります\n"
       "index.tpl:2: $TEXT9$ に入る [Others] の Text9 がありません: 空の文字列に置き換えられます\n",
       ""},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(dir.Root(), c.args, Locale(c.lang));
    std::string context = std::string(c.lang) + ":";
    for (const std::string& arg : c.args) context += " " + arg;
    EXPECT_EQ(c.status, r.status) << context;
    EXPECT_EQ(c.err, r.err) << context;
    // For a build that fails, only the log's last two lines are compared, because the lines before
    // them list the project and photos. A --check run or a refusal is compared whole.
    if (c.status == 1 && c.args.front() != "--check") {
      ASSERT_GE(r.lines.size(), 2u) << context;
      // The two lines are joined with one "\n" and no trailing one, matching the case strings.
      EXPECT_EQ(c.out, r.lines[r.lines.size() - 2] + "\n" + r.lines.back()) << context;
    } else {
      EXPECT_EQ(c.out, r.out) << context;
    }
  }
}

// The photo count of a new album by the catalogue's plural rule, for one photo and for more.
TEST(CliLanguage, NewAlbumCountsPhotosInTheLanguagesPluralForms) {
  // English has a singular and a plural form here, while Japanese uses one form for both counts.
  const struct {
    const char* lang;
    const char* folder;
    const char* count;
  } cases[] = {
      {"en_US.UTF-8", "one", "Photos: 1 photo"},
      {"en_US.UTF-8", "two", "Photos: 2 photos"},
      {"C", "one", "写真: 1 枚"},
      {"C", "two", "写真: 2 枚"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("one/a.jpg", MakeTestJpeg(40, 30));
    dir.WriteFile("two/a.jpg", MakeTestJpeg(40, 30));
    dir.WriteFile("two/b.jpg", MakeTestJpeg(30, 40));
    const CliResult r =
        RunCli(dir.Root(), {"--new", "n.prj", "--photos", c.folder}, Locale(c.lang));
    ASSERT_EQ(0, r.status) << c.lang << " " << c.folder << "\n" << r.err;
    // The count line may sit anywhere in the output.
    EXPECT_THAT(r.lines, ::testing::Contains(c.count)) << c.lang << " " << c.folder;
  }
}

// Under CP932 an English text with a character beyond ASCII reaches the output converted once.
TEST(CliLanguage, EnglishUnderCodePage932IsConvertedOnce) {
  TempDir dir;
  dir.WriteFile("one/a.jpg", MakeTestJpeg(40, 30));
  dir.WriteFile("index.tpl", "<!--THUMBNAIL-->\n$INDEX$\n<!--THUMBNAIL-->\n");
  dir.WriteFile("negative.prj",
                "[InOut]\nImgSrcDir=one\nOutputDir=out\n[Template]\nIndexPage=index.tpl\n"
                "[Thumbnail]\nPercent=-5\n");
  Environment env = Locale("en_US.UTF-8");
  // The code page is added after the locale, so the program reads its English catalogue but writes
  // in CP932.
  env.emplace_back("VELLUMIX_CODEPAGE", "932");
  const CliResult r = RunCli(dir.Root(), {"--check", "negative.prj"}, env);
  EXPECT_EQ(1, r.status);
  // The two escaped bytes stand where the UTF-8 × of "1×1" would be. They are the sign in the code
  // page's encoding, which a second conversion would change.
  EXPECT_EQ(
      "negative.prj:7: [Thumbnail] Percent=-5 is negative, so the thumbnails are 1\x81\x7E"
      "1 pixel\n",
      r.out);
}

}  // namespace
}  // namespace vellumix::testing
