// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "builder/image_collection.h"
#include "builder/output_layout.h"
#include "platform/errors.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"
#include "userfunc/userfunc.h"

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using vellumix::testing::RecordingLog;
using vellumix::testing::TempDir;

// Two runs into one fresh album: each finds some folder made by the other between its test and
// its creation, and must take it as made.
TEST(MakeOutputFolders, RunsAtOnceIntoAFreshAlbumAllSucceed) {
  TempDir dir;
  NameSettings names;
  names.SubDirName = "htmsub";
  names.ImgDirName = "image";
  constexpr int kRuns = 8;
  for (int round = 0; round < 20; ++round) {
    const OutputLayout layout(dir.Path("out" + std::to_string(round)) + "/", names);
    std::latch start(kRuns);
    std::atomic<int> failed{0};
    std::vector<std::thread> runs;
    runs.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&] {
        start.arrive_and_wait();
        try {
          MakeOutputFolders(layout);
        } catch (const Abort&) {
          ++failed;
        }
      });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(0, failed.load()) << round;
    EXPECT_TRUE(DirectoryExists(layout.SubFolder())) << round;
  }
}

}  // namespace
}  // namespace vellumix
