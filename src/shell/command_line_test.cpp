// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

TEST(CommandLine, SwitchesAndPathsInOrder) {
  const struct {
    std::vector<std::string> args;
    std::string path;
    bool auto_run;
    bool html_only;
  } cases[] = {
      {{}, "", false, false},
      {{"trip.prj"}, "trip.prj", false, false},
      {{"-S", "trip.prj"}, "trip.prj", true, false},
      {{"trip.prj", "-s"}, "trip.prj", true, false},  // either order, either case
      {{"-H", "trip.prj"}, "trip.prj", true, true},
      {{"-h"}, "", true, true},
      {{"-Sx"}, "", true, false},        // characters after the second are ignored
      {{"-silent"}, "", true, false},    // so any word starting with s counts
      {{"-"}, "", false, false},         // a lone dash does nothing
      {{"-X", "-1"}, "", false, false},  // nor does any other letter
      {{"--S"}, "", false, false},
      {{"a.prj", "b.prj"}, "b.prj", false, false},   // a later path wins
      {{"a.prj", "", "  "}, "a.prj", false, false},  // empty arguments are none
      {{"  \t a.prj \n"}, "a.prj", false, false},    // blanks and control characters trimmed
      {{"\"my photos/trip.prj\""}, "my photos/trip.prj", false, false},
      {{"\" spaced.prj \""}, "spaced.prj", false, false},  // blanks inside the quotes too
      {{"\"\""}, "", false, false},                        // empty quotes: no argument
      {{"a.prj", "\"\""}, "a.prj", false, false},
      {{"\"-S\""}, "", true, false},
      {{"\""}, "\"", false, false},  // a lone quote is not a pair
      {{"dir/\"x\".prj"}, "dir/\"x\".prj", false, false},
      {{" -s ", "relative/p.prj"}, "relative/p.prj", true, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(c.path, parsed.project_path) << shown;
    EXPECT_EQ(c.auto_run, parsed.auto_run) << shown;
    EXPECT_EQ(c.html_only, parsed.html_only) << shown;
  }
}

}  // namespace
}  // namespace vellumix
