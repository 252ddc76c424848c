// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>

namespace vellumix {
namespace {

// The handler itself does nothing but wake the event loop: the work is done there, and the
// signals are handled as before once the bridge is gone.
TEST(TerminationSignals, ReachTheEventLoopAndAreGivenBackAfterwards) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  ASSERT_EQ(0, sigaction(SIGHUP, &ignore, &before));
  {
    int calls = 0;
    const TerminationSignals bridge([&] { ++calls; });
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      const int expected = calls + 1;
      ASSERT_EQ(0, raise(signal_number));
      EXPECT_EQ(expected - 1, calls) << "not from inside the handler";
      EXPECT_TRUE(QTest::qWaitFor([&] { return calls == expected; })) << signal_number;
    }
  }
  struct sigaction after = {};
  ASSERT_EQ(0, sigaction(SIGHUP, nullptr, &after));
  EXPECT_EQ(SIG_IGN, after.sa_handler);
  ASSERT_EQ(0, sigaction(SIGHUP, &before, nullptr));
}

}  // namespace
}  // namespace vellumix
