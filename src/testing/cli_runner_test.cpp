// SPDX-License-Identifier: GPL-2.0-or-later
// The limits a test puts on a run reach the program: a test that leans on them to stay bounded
// must not hang or exhaust the machine because they were lost on the way.
#include "testing/cli_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

#include "testing/temp_dir.h"

namespace vellumix::testing {
namespace {

using namespace std::chrono_literals;

TEST(CliRunner, ProgramPastItsDeadlineIsKilledAndFailsTheTest) {
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  CliResult result;
  EXPECT_NONFATAL_FAILURE(
      result = RunProgram("/bin/sh", dir.Root(), {"-c", "exec sleep 60"}, {}, {.deadline = 1s}),
      "/bin/sh was still running after 1 s and was killed");
  EXPECT_EQ(-1, result.status);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(CliRunner, AddressSpaceLimitAppliesToTheProgram) {
  TempDir dir;
  const CliResult result =
      RunProgram("/bin/sh", dir.Root(), {"-c", "ulimit -v"}, {}, {.address_space_mib = 512});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ("524288\n", result.out);  // in KiB
}

}  // namespace
}  // namespace vellumix::testing
