// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli --watch and --serve as a user runs them: the build, the builds each change makes
// with the line that names it, the album served with its reload script while the files on disk
// stay as a build wrote them, the end on SIGTERM, and the command lines it refuses.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/cli_runner.h"
#include "testing/http_client.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const Environment kUtf8 = {{"VELLUMIX_CODEPAGE", "utf-8"}};

// Only a failure limit: a build of two tiny photos takes milliseconds even under a sanitizer.
constexpr std::chrono::seconds kLimit(60);

// vellumix-cli started with both its outputs read as they come.
class Watching {
 public:
  Watching(const std::string& cwd, const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = StartCli(cwd, args, out[1], err[1], kUtf8);
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  ~Watching() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      WaitForExit(pid_);
    }
    close(out_fd_);
    close(err_fd_);
  }

  // Reads until `needle` has come `times` times on standard output (or on standard error);
  // false when the program ended or the limit passed first.
  bool WaitForOut(const std::string& needle, int times = 1) { return WaitFor(out_, needle, times); }
  bool WaitForErr(const std::string& needle) { return WaitFor(err_, needle, 1); }

  // Stops it as Ctrl+C in its terminal would (a terminal's SIGINT, or the SIGTERM of a session
  // that ends): its exit status once it has ended.
  int Stop(int signal_number = SIGTERM) {
    kill(pid_, signal_number);
    while (ReadSome()) {
    }
    const int status = WaitForExit(pid_, "vellumix-cli", kLimit);
    pid_ = -1;
    return status;
  }

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

  // The port in the "http://127.0.0.1:PORT/" the program printed.
  uint16_t Port() const {
    const size_t at = err_.find("http://127.0.0.1:");
    return at == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(err_.c_str() + at + 17));
  }

 private:
  static size_t Count(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }

  bool WaitFor(const std::string& text, const std::string& needle, int times) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (Count(text, needle) < static_cast<size_t>(times)) {
      if (std::chrono::steady_clock::now() > end || !ReadSome()) return false;
    }
    return true;
  }

  // Whatever either output has now, waiting a little for it; false once both have ended.
  bool ReadSome() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0) return false;
    bool open = false;
    for (int i = 0; i < 2; ++i) {
      std::string& into = i == 0 ? out_ : err_;
      if (fds[i].revents == 0) {
        open = open || !(i == 0 ? out_done_ : err_done_);
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
        open = true;
      } else {
        (i == 0 ? out_done_ : err_done_) = true;
        fds[i].fd = -1;
      }
    }
    return open || !(out_done_ && err_done_);
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool out_done_ = false;
  bool err_done_ = false;
  std::string out_;
  std::string err_;
};

class CliWatchTest : public ::testing::Test {
 protected:
  CliWatchTest() {
    dir_.WriteFile("photos/a.jpg", MakeTestJpeg(40, 30));
    dir_.WriteFile("photos/b.jpg", MakeTestJpeg(30, 40));
    dir_.WriteFile("p.prj",
                   "[InOut]\nImgSrcDir=photos/\nOutputDir=album/\n[Thumbnail]\nColumn=3\n"
                   "[Template]\nIndexPage=index.tpl\nImagePage=image.tpl\n");
    dir_.WriteFile("index.tpl",
                   "<html><body>\n<!--THUMBNAIL-->\n<a href=\"$HREF$\">$INDEX$</a>\n"
                   "<!--THUMBNAIL-->\n</body></html>\n");
    dir_.WriteFile("image.tpl", "<html><body><p>first</p></body></html>\n");
  }

  TempDir dir_;
};

// A template saved makes the pages again, a photo added the album; each build's log follows a
// line that names what changed, and SIGTERM ends the watch with status 0.
TEST_F(CliWatchTest, EachChangeMakesOneBuildAfterALineNamingIt) {
  Watching watching(dir_.Root(), {"--watch", "p.prj"});
  ASSERT_TRUE(watching.WaitForOut("終了しました\n")) << watching.Out() << watching.Err();

  dir_.WriteFile("image.tpl", "<html><body><p>second</p></body></html>\n");
  ASSERT_TRUE(watching.WaitForOut("終了しました\n", 2)) << watching.Out() << watching.Err();
  EXPECT_THAT(watching.Out(),
              HasSubstr("終了しました\n==== 変更: image.tpl ====\nProject File = "));
  EXPECT_EQ(dir_.ReadFile("album/htmsub/a.htm"), "<html><body><p>second</p></body></html>\r\n");

  dir_.WriteFile("photos/c.jpg", MakeTestJpeg(20, 20));
  ASSERT_TRUE(watching.WaitForOut("終了しました\n", 3)) << watching.Out() << watching.Err();
  EXPECT_THAT(watching.Out(), HasSubstr("==== 変更: c.jpg ====\n"));
  EXPECT_TRUE(dir_.Exists("album/htmsub/c.jpg"));

  EXPECT_EQ(watching.Stop(), 0) << watching.Err();
  EXPECT_EQ(watching.Err(), "");
}

// The album over HTTP: pages carry the reload script, the files on disk do not, and every page
// open in a browser hears of each build.
TEST_F(CliWatchTest, ServedPagesReloadAfterEachBuild) {
  Watching watching(dir_.Root(), {"--watch", "--serve", "0", "p.prj"});
  ASSERT_TRUE(watching.WaitForOut("終了しました\n")) << watching.Out() << watching.Err();
  ASSERT_THAT(watching.Err(), HasSubstr("プレビュー: http://127.0.0.1:"));
  const uint16_t port = watching.Port();
  ASSERT_NE(port, 0) << watching.Err();

  const Reply page = HttpGet(port, "/htmsub/a.htm");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("EventSource"));
  EXPECT_THAT(dir_.ReadFile("album/htmsub/a.htm"), Not(HasSubstr("EventSource")));
  EXPECT_EQ(HttpGet(port, "/../p.prj").status, 403);

  RawClient stream(port);
  stream.Send("GET /.vellumix/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\n\r\n");
  ASSERT_TRUE(stream.ReadUntil(": connected"));
  dir_.WriteFile("image.tpl", "<html><body><p>second</p></body></html>\n");
  EXPECT_TRUE(stream.ReadUntil("event: build")) << stream.Received();
  EXPECT_THAT(HttpGet(port, "/htmsub/a.htm").body, HasSubstr("second"));

  EXPECT_EQ(watching.Stop(SIGINT), 0) << watching.Err();
}

TEST_F(CliWatchTest, AnAddressOtherMachinesReachIsSaidAloud) {
  Watching watching(dir_.Root(), {"--watch", "--serve", "0.0.0.0:0", "p.prj"});
  ASSERT_TRUE(watching.WaitForErr("注意: このアルバムはネットワーク上のほかの機器からも見えます"))
      << watching.Err();
  EXPECT_EQ(watching.Stop(), 0);
}

TEST_F(CliWatchTest, APortThatIsTakenEndsWithStatus2) {
  Watching first(dir_.Root(), {"--watch", "--serve", "0", "p.prj"});
  ASSERT_TRUE(first.WaitForErr("\n"));
  const std::string taken = std::to_string(first.Port());
  const CliResult second = RunCli(dir_.Root(), {"--watch", "--serve", taken, "p.prj"}, kUtf8);
  EXPECT_EQ(second.status, 2);
  EXPECT_THAT(second.err, HasSubstr("127.0.0.1:" + taken));
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(first.Stop(), 0);
}

TEST(CliWatchUsage, WatchGoesWithWritingBuildsOnly) {
  TempDir dir;
  dir.WriteFile("p.prj", "");
  const std::vector<std::string> refused[] = {
      {"--watch", "-H", "p.prj"},
      {"--watch", "--dry-run", "p.prj"},
      {"--serve", "0", "p.prj"},
      {"--watch", "--serve", "p.prj"},
      {"--watch", "--serve", "70000", "p.prj"},
      {"--watch", "--serve", "host.example:80", "p.prj"},
      {"--watch", "--serve", "0", "--serve", "1", "p.prj"},
      {"--watch", "--check", "p.prj"},
      {"--watch"},
  };
  for (const auto& args : refused) {
    const CliResult r = RunCli(dir.Root(), args, kUtf8);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("--watch [--serve [ADDRESS:]PORT]"))
        << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace vellumix::testing
