// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vellumix {
namespace {

TEST(ProgressLine, TextFitsTheTerminal) {
  const struct {
    size_t done;
    size_t total;
    int columns;
    std::string text;
  } cases[] = {
      {0, 3, 80, "image 1 of 3 [" + std::string(30, ' ') + "]"},
      {1, 3, 80, "image 2 of 3 [" + std::string(10, '#') + std::string(20, ' ') + "]"},
      {3, 3, 80, "image 3 of 3 [" + std::string(30, '#') + "]"},
      {4, 3, 80, "image 3 of 3 [" + std::string(30, '#') + "]"},
      {999, 1000, 80, "image 1000 of 1000 [" + std::string(29, '#') + " ]"},
      // Narrower: the bar shrinks, then goes, then the text is cut, always short of the edge.
      {1, 4, 25, "image 2 of 4 [##       ]"},
      {1, 4, 21, "image 2 of 4 [#    ]"},
      {1, 4, 20, "image 2 of 4"},
      {1, 4, 10, "image 2 o"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, ProgressLine::Text(c.done, c.total, c.columns))
        << c.done << " of " << c.total << " in " << c.columns;
  }
}

// What reaches the terminal: a line is written only when its text changes, taken away around a
// log line only when the log shares the terminal, and nothing follows Clear.
TEST(ProgressLine, WritesOnlyWhatChanges) {
  const std::string first =
      "\r\x1b[Kimage 2 of 3 [" + std::string(10, '#') + std::string(20, ' ') + "]";
  const std::string erase = "\r\x1b[K";
  for (const bool shared : {true, false}) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC | O_NONBLOCK));
    {
      ProgressLine line(fds[1], 80, shared);
      line.Show(0, 0);  // no images: nothing to show
      line.Show(1, 3);
      line.Show(1, 3);
      line.BeforeOutput();
      line.AfterOutput();
      line.Clear();
      line.BeforeOutput();
      line.AfterOutput();
    }
    close(fds[1]);
    std::string written(4096, '\0');
    const ssize_t n = read(fds[0], written.data(), written.size());
    close(fds[0]);
    written.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Shared with stdout, the line is erased before the output and drawn again after it; either
    // way the clear erases it once, and output after the clear leaves it alone.
    std::string expected = first;
    if (shared) expected.append(erase).append(first);
    expected += erase;
    EXPECT_EQ(expected, written) << shared;
  }
}

}  // namespace
}  // namespace vellumix
