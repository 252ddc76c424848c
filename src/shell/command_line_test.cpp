// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/cli_runner.h"
#include "testing/temp_dir.h"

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
      {{"--help", "--version"}, "", false, false},  // for the program before any window
      {{"-help"}, "", true, true},                  // but this is -H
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

// Only the two exact long forms are claimed: every other argument keeps the meaning it had.
TEST(CommandLine, HelpAndVersionOnlyInTheirExactLongForms) {
  const struct {
    std::vector<std::string> args;
    InformationRequest request;
  } cases[] = {
      {{}, InformationRequest::kNone},
      {{"--help"}, InformationRequest::kHelp},
      {{"--version"}, InformationRequest::kVersion},
      {{"-S", "trip.prj", "--version"}, InformationRequest::kVersion},
      {{"--version", "--help"}, InformationRequest::kVersion},  // the first one counts
      {{"-h"}, InformationRequest::kNone},                      // HTML-only
      {{"-H", "-v", "-V"}, InformationRequest::kNone},
      {{"--HELP", "--Version"}, InformationRequest::kNone},
      {{"--help=1", "--helpme", "--versions"}, InformationRequest::kNone},
      {{" --help", "--help ", "\"--help\""}, InformationRequest::kNone},
      {{"help", "version"}, InformationRequest::kNone},  // project paths
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request, FindInformationRequest(c.args)) << ::testing::PrintToString(c.args);
  }
}

// The program answers --help and --version without a display: it must not even try to open one,
// which fails here, since the display named does not exist.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  testing::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> no_display = {
      {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", ""}};
  const testing::CliResult version =
      testing::RunProgram(VELLUMIX_GUI, dir.Root(), {"-S", "--version"}, no_display);
  EXPECT_EQ(0, version.status) << version.err;
  EXPECT_THAT(version.lines, ::testing::ElementsAre(::testing::MatchesRegex(
                                 R"(vellumix 0\.74 \(build [0-9]+\.[0-9]+\.[0-9]+\))")));
  EXPECT_THAT(version.out, ::testing::EndsWith("\n"));
  EXPECT_EQ("", version.err);

  const testing::CliResult help =
      testing::RunProgram(VELLUMIX_GUI, dir.Root(), {"trip.prj", "--help"}, no_display);
  EXPECT_EQ(0, help.status) << help.err;
  EXPECT_EQ("", help.err);
  ASSERT_FALSE(help.lines.empty());
  EXPECT_EQ("usage: vellumix [-S | -H] [PROJECT]", help.lines[0]);
  for (const char* part : {"  -S ", "  -H ", "  --help ", "  --version ", "vellumix.ini",
                           "vellumix-cli(1)", "/doc/vellumix/guide/"}) {
    EXPECT_THAT(help.out, ::testing::HasSubstr(part));
  }
  EXPECT_FALSE(dir.Exists("trip.prj"));  // no window, so nothing opened or written

  // The same display makes the window's program fail: what the run above proves is real.
  const testing::CliResult window =
      testing::RunProgram(VELLUMIX_GUI, dir.Root(), {"-S"}, no_display);
  EXPECT_NE(0, window.status);
}

}  // namespace
}  // namespace vellumix
