// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli on a terminal: the progress line on standard error, and the log beside it. The
// program gets the slave side of a pseudo-terminal; the test reads what it wrote from the master
// side and plays it on a small model of a terminal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "testing/cli_runner.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;

// A pseudo-terminal 60 columns wide.
class Terminal {
 public:
  Terminal() {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 60;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Open() const { return master_ >= 0; }
  int Slave() const { return slave_; }

  // Everything written to the terminal until the program that was given it has ended. Closes the
  // test's own copy of the slave side first: reading ends when no copy is left.
  std::string ReadToEnd() {
    close(slave_);
    slave_ = -1;
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return bytes;  // EIO: the slave side is closed
      }
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// What a terminal shows after `bytes`: its lines joined with "\n", the cursor's line last. It
// knows the carriage return, the line feed and erasing to the end of the line; any other control
// character fails the test. One byte is one column, which is enough to compare lines.
std::string Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t row = 0;
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
      lines[row].resize(std::min(lines[row].size(), column));
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      ADD_FAILURE() << "control character " << int{c} << " at " << i << " of " << bytes;
    } else {
      std::string& line = lines[row];
      if (line.size() < column) line.resize(column, ' ');
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  std::string screen;
  for (size_t i = 0; i < lines.size(); ++i) screen += (i == 0 ? "" : "\n") + lines[i];
  return screen;
}

// `text` as a terminal passes it on by default: each "\n" becomes "\r\n".
std::string WithCarriageReturns(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// Three photos, a.jpg to c.jpg, in src/ of a fresh folder, and a project p.prj that makes an album
// of them in out/.
struct Scenario {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;  // on standard error, also when it is no terminal
  // c.jpg decodes; when false its header reads, so the run gets to it, but the decoder gives up on
  // its picture.
  bool c_is_jpeg = true;
  bool html_only_without_c = false;  // after a full run, out/image/c.jpg is removed
};

void Prepare(const TempDir& dir, const Scenario& scenario) {
  dir.WriteFile("src/a.jpg", MakeTestJpeg(16, 12));
  dir.WriteFile("src/b.jpg", MakeTestJpeg(12, 16));
  dir.WriteFile("src/c.jpg", scenario.c_is_jpeg
                                 ? MakeTestJpeg(8, 8)
                                 : WithRepeatedLastScan(
                                       MakeTestJpeg(8, 8, {Sampling::k420, true}), 600));
  dir.WriteFile("i.htm", "$TOTAL_P$\n");
  ProjectFile()
      .Set("InOut", "ImgSrcDir", "src")
      .Set("InOut", "OutputDir", "out")
      .Set("Template", "IndexPage", "i.htm")
      .Set("Template", "ImagePage", "i.htm")
      .Set("Thumbnail", "Width", "8")
      .WriteTo(dir, "p.prj", LineEnd::kCrLf);
  if (scenario.html_only_without_c) {
    ASSERT_EQ(0, RunCli(dir.Root(), {"p.prj"}).status);
    std::filesystem::remove(dir.Path("out/image/c.jpg"));
  }
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// Where the program's standard output and standard error go in one run.
enum class Sink { kFile, kPipe, kTerminal };
struct Wiring {
  const char* name;
  Sink out;
  Sink err;
  const char* term;  // TERM
};

// Progress shows on a terminal on standard error, and never anywhere else: a file or a pipe
// there gets no byte of it, nor does a terminal on standard output alone or a "dumb" one. Where
// it shows, the log on the same terminal reads exactly as without it, and the line is gone when
// the program ends, however the run ended.
TEST(CliTerminal, ProgressShowsOnlyOnATerminalAndLeavesTheLogAsItIs) {
  const Scenario scenarios[] = {
      {"finished", {"p.prj"}, 0, ""},
      {"failed", {"p.prj"}, 2, "src/c.jpg: JPEG image has more than 500 scans\n", false},
      {"aborted", {"-H", "p.prj"}, 1, "", true, true},
  };
  const Wiring wirings[] = {
      {"standard error on the terminal", Sink::kFile, Sink::kTerminal, "xterm"},
      {"both on the terminal", Sink::kTerminal, Sink::kTerminal, "xterm"},
      {"standard output on the terminal", Sink::kTerminal, Sink::kFile, "xterm"},
      {"both on a dumb terminal", Sink::kTerminal, Sink::kTerminal, "dumb"},
      {"standard error on a pipe", Sink::kFile, Sink::kPipe, "xterm"},
  };
  const std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", "C.UTF-8"}};
  for (const Scenario& scenario : scenarios) {
    TempDir plain_dir;
    Prepare(plain_dir, scenario);
    const CliResult plain = RunCli(plain_dir.Root(), scenario.args, env);
    ASSERT_EQ(scenario.status, plain.status) << scenario.name << ": " << plain.err;
    EXPECT_EQ(scenario.err, plain.err) << scenario.name;
    ASSERT_THAT(plain.out, HasSubstr("c.jpg")) << scenario.name << ": the run got to the end";

    for (const Wiring& wiring : wirings) {
      const std::string where = std::string(scenario.name) + ", " + wiring.name;
      TempDir dir;
      Prepare(dir, scenario);
      Terminal terminal;
      ASSERT_TRUE(terminal.Open());
      int pipe_fds[2];
      ASSERT_EQ(0, pipe2(pipe_fds, O_CLOEXEC));
      TempDir captured;
      const auto descriptor = [&](Sink sink, const char* file) {
        if (sink == Sink::kTerminal) return terminal.Slave();
        if (sink == Sink::kPipe) return pipe_fds[1];
        captured.WriteFile(file, "");
        return open(captured.Path(file).c_str(), O_WRONLY | O_CLOEXEC);
      };
      const int out_fd = descriptor(wiring.out, "out");
      const int err_fd = descriptor(wiring.err, "err");
      std::vector<std::pair<std::string, std::string>> run_env = env;
      run_env.emplace_back("TERM", wiring.term);
      const pid_t pid = StartCli(dir.Root(), scenario.args, out_fd, err_fd, run_env);
      if (wiring.out == Sink::kFile) close(out_fd);
      if (wiring.err == Sink::kFile) close(err_fd);
      close(pipe_fds[1]);
      const std::string shown = terminal.ReadToEnd();
      EXPECT_EQ(scenario.status, WaitForExit(pid)) << where;
      const std::string piped = ReadToEnd(pipe_fds[0]);
      close(pipe_fds[0]);

      const auto received = [&](Sink sink, const char* file) {
        return sink == Sink::kPipe ? piped : captured.ReadFile(file);
      };
      if (wiring.out != Sink::kTerminal) {
        EXPECT_EQ(plain.out, received(wiring.out, "out")) << where;
      }
      if (wiring.err != Sink::kTerminal) {
        EXPECT_EQ(plain.err, received(wiring.err, "err")) << where;
      }
      const std::string on_terminal = (wiring.out == Sink::kTerminal ? plain.out : "") +
                                      (wiring.err == Sink::kTerminal ? plain.err : "");
      if (wiring.err == Sink::kTerminal && std::string(wiring.term) != "dumb") {
        // The bar is 30 columns; two of three images done.
        EXPECT_THAT(shown,
                    HasSubstr("image 3 of 3 [" + std::string(20, '#') + std::string(10, ' ') + "]"))
            << where;
        EXPECT_EQ(on_terminal, Screen(shown)) << where;
      } else {
        EXPECT_EQ(WithCarriageReturns(on_terminal), shown) << where;
      }
    }
  }
}

}  // namespace
}  // namespace vellumix::testing
