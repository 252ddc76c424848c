// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli's contract: its arguments, its exit statuses, and the log on standard output.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kUsage = "usage: vellumix-cli [-H] [--full] [--dry-run] [--prune] PROJECT\n";

TEST(CliUsage, BadArgumentsExitWith64AndOneLine) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-H"},
      {"-x", "p.prj"},
      {"a.prj", "b.prj"},
      {"-S", "p.prj"},
      {""},
      {"--full"},
      {"--full=1", "p.prj"},
      {"-full", "p.prj"},
      {"--prune"},
      {"--check", "--prune", "p.prj"},
  };
  for (const auto& args : cases) {
    const CliResult r = RunCli(dir.Root(), args);
    EXPECT_EQ(64, r.status) << ::testing::PrintToString(args);
    EXPECT_EQ(kUsage, r.err) << ::testing::PrintToString(args);
    EXPECT_EQ("", r.out) << ::testing::PrintToString(args);
  }
}

// --help and --version answer whatever else the command line holds after them, and write to
// standard output only.
TEST(CliUsage, HelpAndVersion) {
  TempDir dir;
  const std::string version_pattern = R"(vellumix-cli 0\.74 \(build [0-9]+\.[0-9]+\.[0-9]+\))";
  const struct {
    std::vector<std::string> args;
    bool help;  // else the version
  } cases[] = {
      {{"--help"}, true},       {{"-h"}, true},
      {{"-H", "--help"}, true}, {{"--help", "p.prj", "-x"}, true},
      {{"--version"}, false},   {{"p.prj", "--version", "--help"}, false},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(dir.Root(), c.args);
    EXPECT_EQ(0, r.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ("", r.err) << ::testing::PrintToString(c.args);
    ASSERT_FALSE(r.lines.empty()) << ::testing::PrintToString(c.args);
    EXPECT_EQ('\n', r.out.back());
    if (c.help) {
      EXPECT_EQ("usage: vellumix-cli [-H] [--full] [--dry-run] [--prune] PROJECT", r.lines[0]);
    } else {
      EXPECT_THAT(r.lines, ElementsAre(::testing::MatchesRegex(version_pattern)));
    }
  }
  // What the help must tell: every option, every exit status, the environment, where to read on.
  const CliResult help = RunCli(dir.Root(), {"--help"});
  for (const char* part :
       {"  -H ", "  --full ", "  --prune ", "  --check ", "  -h, --help ", "  --version ", "  0 ",
        "  1 ", "  2 ", "  64 ", "XDG_CACHE_HOME", "$XDG_CACHE_HOME/vellumix/", "VELLUMIX_CODEPAGE",
        "utf-8 or 932", "vellumix(1)", "/doc/vellumix/guide/"}) {
    EXPECT_THAT(help.out, HasSubstr(part));
  }
  for (const unsigned char byte : help.out) {
    ASSERT_LT(byte, 0x80) << "the help reads the same in every code page";
  }
}

// A project p.prj in a temp folder: photos in src/, the album in out/, templates beside the
// project. It is written with CR LF line ends, as a project saved on Windows has them.
class CliRunTest : public ::testing::Test {
 protected:
  // A project with the two folders and nothing else.
  static ProjectFile Folders() {
    ProjectFile project;
    project.Set("InOut", "ImgSrcDir", "src").Set("InOut", "OutputDir", "out");
    return project;
  }
  void WriteProject() { project_.WriteTo(dir_, "p.prj", LineEnd::kCrLf); }
  void Photo(const std::string& name) { dir_.WriteFile("src/" + name, MakeTestJpeg(16, 12)); }
  CliResult Run(const std::vector<std::string>& args = {"p.prj"}) {
    return RunCli(dir_.Root(), args);
  }

  TempDir dir_;
  ProjectFile project_ = Folders();
};

// A dry run prints the plan and writes nothing, and ends with the status the run would end with
// up to its first write: a script can ask "would this build go through?" and trust the answer.
TEST_F(CliRunTest, DryRunWritesNothingAndEndsAsTheRunWould) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> in_out;  // keys set besides the folders
    const char* c_bytes;                                      // src/c.jpg; null for a photo
    std::vector<std::string> options;
    int status;
    std::string last_line;
    std::string err;
  } cases[] = {
      {"fine", {}, nullptr, {}, 0, "ドライランを終了しました: 何も書き込んでいません", ""},
      {"fine, all written", {}, nullptr, {"--full"}, 0,
       "ドライランを終了しました: 何も書き込んでいません", ""},
      {"one name for every copy", {{"ImgNameFormat", "same"}}, nullptr, {}, 1, "中断しました",
       "テンプレートの検査（vellumix-cli --check p.prj）で原因の箇所が分かります\n"},
      {"no copies for the pages", {}, nullptr, {"-H"}, 1, "中断しました", ""},
      {"a file that is no JPEG", {}, "text", {}, 2, "3個の画像ファイルがあります",
       "src/c.jpg: Not a JPEG file: starts with 0x74 0x65\n"},
  };
  const Environment cache = {{"XDG_CACHE_HOME", dir_.Path("cache")}};
  for (const auto& c : cases) {
    project_ = Folders();
    project_.Set("Template", "IndexPage", "i.htm").Set("Thumbnail", "Width", "8");
    for (const auto& [key, value] : c.in_out) project_.Set("InOut", key, value);
    WriteProject();
    dir_.WriteFile("i.htm", "x\n");
    Photo("a.jpg");
    Photo("b.jpg");
    if (c.c_bytes != nullptr) {
      dir_.WriteFile("src/c.jpg", c.c_bytes);
    } else {
      Photo("c.jpg");
    }
    const auto before = TreeSnapshot(dir_.Root());
    std::vector<std::string> args = c.options;
    args.push_back("--dry-run");
    args.push_back("p.prj");
    const CliResult r = RunCli(dir_.Root(), args, cache);
    EXPECT_EQ(c.status, r.status) << c.name << ": " << r.err;
    EXPECT_EQ(c.err, r.err) << c.name;
    ASSERT_FALSE(r.lines.empty()) << c.name;
    EXPECT_EQ(c.last_line, r.lines.back()) << c.name;
    EXPECT_EQ(before, TreeSnapshot(dir_.Root())) << c.name << ": no folder, file or record";
    // The run itself ends the same way.
    args.erase(args.end() - 2);
    EXPECT_EQ(c.status, RunCli(dir_.Root(), args, cache).status) << c.name;
    std::filesystem::remove_all(dir_.Path("out"));
    std::filesystem::remove_all(dir_.Path("cache"));
  }
}

TEST_F(CliRunTest, AbortsExitWith1AndEndTheLog) {
  struct Key {
    const char* section;
    const char* key;
    const char* value;
  };
  // What to do next goes to standard error, beside the log's fixed texts.
  const std::string no_template =
      "がありません。新しいアルバム...（vellumix-cli --new）でテーマから作れます\n";
  const struct {
    std::vector<Key> keys;  // set besides the folders
    bool with_photo;
    const char* message;
    std::string next;
  } cases[] = {
      {{{"InOut", "SubDirName", ""}}, true, "サブディレクトリが無指定です",
       "プロジェクトの [InOut] の SubDirName に名前を書くか、その行を消してください\n"},
      {{{"InOut", "ImgDirName", ""}}, true, "画像サブディレクトリが無指定です",
       "プロジェクトの [InOut] の ImgDirName に名前を書くか、その行を消してください\n"},
      {{}, false, "対象となる画像ファイルがありません",
       "写真のフォルダー src/ に JPEG ファイルがあるかを確かめてください\n"},
      {{}, true, "インデックスページのテンプレートが指定されていません", "テンプレート" + no_template},
      {{{"Template", "IndexPage", "none.htm"}},
       true,
       "インデックスページのテンプレートが見つかりません",
       "テンプレート none.htm " + no_template},
      {{{"Template", "IndexPage", "i.htm"}, {"Template", "ImagePage", "none.htm"}},
       true,
       "画像ページのテンプレートが見つかりません",
       "テンプレート none.htm " + no_template},
      {{{"Template", "IndexPage", "i.htm"}, {"Template", "MenuPage", "none.htm"}},
       true,
       "メニューページのテンプレートが見つかりません",
       "テンプレート none.htm " + no_template},
      {{{"Template", "IndexPage", "i.htm"}, {"Template", "BlankPage", "none.htm"}},
       true,
       "ブランクページのテンプレートが見つかりません",
       "テンプレート none.htm " + no_template},
      // A template path that names a folder is no template.
      {{{"Template", "IndexPage", "src"}},
       true,
       "インデックスページのテンプレートが見つかりません",
       "テンプレート src " + no_template},
  };
  for (const auto& c : cases) {
    dir_.WriteFile("i.htm", "x\n");
    project_ = Folders();
    for (const Key& k : c.keys) project_.Set(k.section, k.key, k.value);
    WriteProject();
    if (c.with_photo) Photo("a.jpg");
    const CliResult r = Run();
    EXPECT_EQ(1, r.status) << c.message;
    EXPECT_EQ(c.next, r.err) << c.message;
    ASSERT_GE(r.lines.size(), 5u) << r.out;
    EXPECT_THAT(std::vector(r.lines.begin(), r.lines.begin() + 3),
                ElementsAre("Project File = p.prj", "", "作成開始"));
    EXPECT_THAT(std::vector(r.lines.end() - 2, r.lines.end()),
                ElementsAre(std::string("エラー: ") + c.message, "中断しました"));
    EXPECT_EQ('\n', r.out.back());
    EXPECT_FALSE(dir_.Exists("out/index.htm"));
    std::filesystem::remove_all(dir_.Path("src"));
  }
}

// A project file that is missing or cannot be read fails before the run, naming it and why: a
// missing one would otherwise read as a project without keys, a mistyped name as a run without
// images. Nothing is started, so nothing is written. A pipe with no writer would hold a reader
// forever, /dev/zero never ends, and a file of many megabytes is no project (each key read reads
// it whole). The system's texts are asked for in English.
TEST_F(CliRunTest, ProjectFileThatCannotBeReadFailsBeforeTheRun) {
  Photo("a.jpg");
  dir_.WriteFile("i.htm", "x\n");
  project_.Set("Template", "IndexPage", "i.htm");
  WriteProject();
  dir_.WriteFile("big.prj", Folders().Text(LineEnd::kCrLf));
  ASSERT_EQ(0, truncate(dir_.Path("big.prj").c_str(), (4 << 20) + 1));
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe.prj").c_str(), 0600));
  dir_.MakeDir("folder.prj");
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"nowhere.prj"}, "nowhere.prj: No such file or directory\n"},
      {{"-H", "src/nowhere.prj"}, "src/nowhere.prj: No such file or directory\n"},
      {{"nowhere/p.prj"}, "nowhere/p.prj: No such file or directory\n"},
      {{"folder.prj"}, "folder.prj: Is a directory\n"},
      {{"--full", "pipe.prj"}, "pipe.prj: not a regular file\n"},
      {{"/dev/zero"}, "/dev/zero: not a regular file\n"},
      {{"big.prj"}, "big.prj: larger than 4 MiB\n"},
      // Write-only, and not readable even for root: permission is denied to anyone.
      {{"/proc/sys/vm/drop_caches"}, "/proc/sys/vm/drop_caches: Permission denied\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(dir_.Root(), c.args, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(2, r.status) << c.err;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out) << c.err;
    EXPECT_FALSE(dir_.Exists("out")) << c.err;
  }
  EXPECT_EQ(0, Run().status) << "the project itself is fine";
}

// An HTML-only run only sizes the copies it finds: a pipe in place of one, with no writer, is no
// copy, and must not hold the run.
TEST_F(CliRunTest, HtmlOnlyRunDoesNotWaitOnAPipeInPlaceOfACopy) {
  Photo("a.jpg");
  dir_.WriteFile("i.htm", "x\n");
  project_.Set("Template", "IndexPage", "i.htm");
  WriteProject();
  ASSERT_EQ(0, Run().status);
  ASSERT_EQ(0, unlink(dir_.Path("out/image/a.jpg").c_str()));
  ASSERT_EQ(0, mkfifo(dir_.Path("out/image/a.jpg").c_str(), 0600));
  const CliResult r = Run({"-H", "p.prj"});
  EXPECT_EQ(1, r.status);
  EXPECT_THAT(std::vector(r.lines.end() - 3, r.lines.end()),
              ElementsAre("a.jpg", "エラー: 画像ファイルがありません", "中断しました"));
}

// A shell starts a script's background jobs with SIGINT ignored, so that Ctrl+C stops the script
// and not what it left running: a build started so goes on through SIGINT, and still stops for
// SIGTERM.
TEST_F(CliRunTest, SigintIgnoredAtStartStaysIgnored) {
  const std::string photo = MakeTestJpeg(1600, 1200);
  for (int i = 0; i < 30; ++i) dir_.WriteFile("src/p" + std::to_string(100 + i) + ".jpg", photo);
  dir_.WriteFile("i.htm", "x\n");
  project_.Set("Template", "IndexPage", "i.htm").Set("Thumbnail", "Width", "8");
  WriteProject();
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  ASSERT_EQ(0, sigaction(SIGINT, &ignore, &before));
  CliProcess cli(dir_.Root(), {"p.prj"});  // inherits the ignored SIGINT, as a job would
  sigaction(SIGINT, &before, nullptr);
  std::vector<std::string> lines;
  while (const auto line = cli.ReadLine()) {
    lines.push_back(*line);
    if (line->starts_with("p100.jpg")) break;
  }
  cli.Signal(SIGINT);
  EXPECT_EQ(0, cli.Wait(&lines));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("終了しました", lines.back());
}

// SIGINT (Ctrl+C) and SIGTERM stop a run between two images, as an abort: the images finished
// before it keep their files, and nothing after them is written.
TEST_F(CliRunTest, StopSignalEndsTheRunBetweenImages) {
  const std::string photo = MakeTestJpeg(1600, 1200);  // slow enough to decode to stop midway
  for (int i = 0; i < 60; ++i) dir_.WriteFile("src/p" + std::to_string(100 + i) + ".jpg", photo);
  dir_.WriteFile("i.htm", "x\n");
  project_.Set("Template", "IndexPage", "i.htm")
      .Set("Template", "ImagePage", "i.htm")
      .Set("Thumbnail", "Width", "8");
  WriteProject();
  for (const int signal_number : {SIGINT, SIGTERM}) {
    std::filesystem::remove_all(dir_.Path("out"));
    CliProcess cli(dir_.Root(), {"p.prj"});
    std::vector<std::string> lines;
    while (const auto line = cli.ReadLine()) {
      lines.push_back(*line);
      if (line->starts_with("p100.jpg")) break;  // the first image is done: stop now
    }
    cli.Signal(signal_number);
    EXPECT_EQ(1, cli.Wait(&lines)) << signal_number;
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(std::vector(lines.end() - 2, lines.end()),
                ElementsAre("エラー: 中止しました", "中断しました"))
        << signal_number;
    const size_t finished = lines.size() - 6;  // after 4 opening lines, before the 2 closing
    EXPECT_LT(finished, 60u) << "the run went on to the end";
    for (size_t i = 0; i < 60; ++i) {
      const std::string name = "p" + std::to_string(100 + i);
      EXPECT_EQ(i < finished, dir_.Exists("out/image/" + name + ".jpg")) << name;
      EXPECT_EQ(i < finished, dir_.Exists("out/htmsub/" + name + ".htm")) << name;
    }
    // Thumbnails made ahead wait beside their place under temporary names: none is left.
    for (const char* folder : {"out/image", "out/htmsub"}) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(folder))) {
        EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
      }
    }
    EXPECT_FALSE(dir_.Exists("out/index.htm"));
  }
}

TEST_F(CliRunTest, FinishedRunExitsWith0) {
  Photo("b.jpg");
  Photo("a.jpg");
  dir_.WriteFile("i.htm", "$TOTAL_P$\n");
  project_.Set("Template", "IndexPage", "i.htm").Set("Thumbnail", "Width", "8");
  WriteProject();
  const CliResult r = Run();
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_THAT(r.lines, ElementsAre("Project File = p.prj", "", "作成開始",
                                   "2個の画像ファイルがあります", "a.jpg  →a.jpg/  →a.jpg",
                                   "b.jpg  →b.jpg/  →b.jpg", "→ index.htm", "終了しました"));
}

TEST_F(CliRunTest, HtmlOnlyRunNeedsAnEarlierRun) {
  Photo("a.jpg");
  dir_.WriteFile("i.htm", "x\n");
  project_.Set("Template", "IndexPage", "i.htm");
  WriteProject();
  const CliResult first = Run({"-H", "p.prj"});
  EXPECT_EQ(1, first.status);
  EXPECT_THAT(std::vector(first.lines.end() - 3, first.lines.end()),
              ElementsAre("a.jpg", "エラー: 画像ファイルがありません", "中断しました"));
  ASSERT_EQ(0, Run().status);
  const CliResult again = Run({"p.prj", "-H"});
  EXPECT_EQ(0, again.status) << again.out;
  EXPECT_THAT(std::vector(again.lines.end() - 3, again.lines.end()),
              ElementsAre("a.jpg", "→ index.htm", "終了しました"));
}

TEST_F(CliRunTest, OtherFailuresExitWith2AndNameTheCause) {
  const struct {
    const char* name;
    const char* bytes;  // of src/a.jpg
    const char* index_page;
    const char* message;
  } cases[] = {
      {"not a JPEG", "plain text, not a picture", "i.htm",
       "src/a.jpg: Not a JPEG file: starts with 0x70 0x6c"},
      {"zero bytes", "", "i.htm", ""},
      // Readable by name but not by read(2), even for root: a real unreadable template.
      {"unreadable template", nullptr, "/proc/self/mem", "/proc/self/mem"},
  };
  for (const auto& c : cases) {
    if (c.bytes != nullptr) {
      dir_.WriteFile("src/a.jpg", c.bytes);
    } else {
      Photo("a.jpg");
    }
    dir_.WriteFile("i.htm", "x\n");
    project_.Set("Template", "IndexPage", c.index_page);
    WriteProject();
    const CliResult r = Run();
    EXPECT_EQ(2, r.status) << c.name;
    EXPECT_THAT(r.err, StartsWith(c.message)) << c.name;
    EXPECT_NE("", r.err) << c.name;
    EXPECT_EQ('\n', r.err.back()) << c.name;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("中断しました"))) << c.name;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("終了しました"))) << c.name;
  }
}

// Standard output that cannot be written is a failure, whatever the run did: a script must never
// take a lost log for a finished run. The system's texts are asked for in English.
TEST_F(CliRunTest, StandardOutputThatCannotBeWrittenIsAFailure) {
  Photo("a.jpg");
  dir_.WriteFile("i.htm", "x\n");
  project_.Set("Template", "IndexPage", "i.htm");
  WriteProject();
  ASSERT_EQ(0, Run().status) << "the project itself is fine";
  dir_.WriteFile("empty.prj", "");  // a run that aborts
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int pipe_fds[2];
  ASSERT_EQ(0, pipe2(pipe_fds, O_CLOEXEC));
  close(pipe_fds[0]);  // nobody will ever read
  const struct {
    const char* name;
    int fd;
    const char* err;
  } outputs[] = {
      {"/dev/full", full, "standard output: No space left on device\n"},
      {"a pipe without a reader", pipe_fds[1], "standard output: Broken pipe\n"},
      {"closed", CliOutput::kClosed, "standard output: Bad file descriptor\n"},
  };
  const std::vector<std::vector<std::string>> runs = {
      {"p.prj"}, {"-H", "p.prj"}, {"empty.prj"}, {"--help"}, {"--version"}};
  for (const auto& output : outputs) {
    for (const auto& args : runs) {
      const CliResult r = RunCliWithOutput(dir_.Root(), args, {output.fd}, {{"LC_ALL", "C.UTF-8"}});
      EXPECT_EQ(2, r.status) << output.name << " " << ::testing::PrintToString(args);
      EXPECT_EQ(output.err, r.err) << output.name << " " << ::testing::PrintToString(args);
    }
  }
  // A usage error needs no standard output: it stays a usage error.
  const CliResult usage = RunCliWithOutput(dir_.Root(), {"-x"}, {CliOutput::kClosed});
  EXPECT_EQ(64, usage.status);
  EXPECT_EQ(kUsage, usage.err);
  close(full);
  close(pipe_fds[1]);
}

TEST_F(CliRunTest, LogIsWrittenInTheActiveCodePage) {
  WriteProject();
  const CliResult r = RunCli(dir_.Root(), {"p.prj"}, {{"VELLUMIX_CODEPAGE", "932"}});
  EXPECT_EQ(1, r.status);
  EXPECT_THAT(r.lines,
              ElementsAre("Project File = p.prj", "", "\x8D\xEC\x90\xAC\x8A\x4A\x8E\x6E",
                          "\x83\x47\x83\x89\x81\x5B\x3A\x20\x91\xCE\x8F\xDB\x82\xC6\x82\xC8\x82\xE9"
                          "\x89\xE6\x91\x9C\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8"
                          "\x82\xDC\x82\xB9\x82\xF1",
                          "\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD"));
}

}  // namespace
}  // namespace vellumix::testing
