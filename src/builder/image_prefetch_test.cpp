// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/image_prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vellumix {
namespace {

// The images below carry their index in the message of a failure, and have work only when a
// thumbnail was attempted: `side` x `side` pixels of it. Side 0: nothing was made.
PreparedImage Prepared(size_t index, int side) {
  PreparedImage prepared;
  prepared.failure = std::make_exception_ptr(std::runtime_error(std::to_string(index)));
  prepared.work = int64_t{side} * side;
  return prepared;
}

size_t MarkOf(const PreparedImage& prepared) {
  try {
    std::rethrow_exception(prepared.failure);
  } catch (const std::runtime_error& mark) {
    return std::stoul(mark.what());
  }
}

// Lets a prepare call wait until the test lets it go on.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(ImagePrefetcher, DeliversEveryImageInOrderWhateverTheThreadsAndTheWindow) {
  // Work of every size, one image alone far beyond every window, images only read.
  const std::vector<int> sides = {10, 0, 10, 3000, 0, 1, 10, 3000, 3000, 0, 0, 0, 20, 1};
  const PrefetchWindow windows[] = {{1, 1}, {3, 250}, {100, 250}, {3, 1'000'000'000}};
  for (const PrefetchWindow& window : windows) {
    for (size_t threads : {0, 1, 2, 5}) {
      ImagePrefetcher prefetcher(sides.size(), threads, window,
                                 [&](size_t index) { return Prepared(index, sides[index]); });
      for (size_t i = 0; i < sides.size(); ++i) {
        EXPECT_EQ(i, MarkOf(prefetcher.Take(i)))
            << threads << " threads, window " << window.images << "/" << window.pixels;
      }
    }
  }
}

TEST(ImagePrefetcher, KeepsFailuresForTheirImage) {
  ImagePrefetcher prefetcher(3, 2, {2, 100}, [](size_t index) {
    PreparedImage prepared;
    if (index == 1) prepared.failure = std::make_exception_ptr(std::runtime_error("bad"));
    return prepared;
  });
  EXPECT_FALSE(prefetcher.Take(0).failure);
  EXPECT_TRUE(prefetcher.Take(1).failure);
  EXPECT_FALSE(prefetcher.Take(2).failure);
}

// Image 0 takes long; the other worker goes on behind it until the window is full.
TEST(ImagePrefetcher, GoesOnBehindASlowImageAsFarAsTheWindow) {
  struct Case {
    PrefetchWindow window;
    int side;                // of images 1 and on
    size_t prepared_behind;  // while image 0 is in progress
  } cases[] = {
      // 100 pixels each: started while less than 350 wait, so images 1 to 4.
      {{100, 350}, 10, 4},
      {{100, 400}, 10, 4},
      {{100, 401}, 10, 5},
      // One of any size starts when none waits.
      {{100, 1}, 3000, 1},
      // Images with nothing made have no work: the number of images bounds them (0 to 5 started).
      {{6, 1}, 0, 5},
      // Whichever bound is met first.
      {{3, 1'000'000}, 10, 2},
  };
  for (const Case& c : cases) {
    Gate slow;
    std::mutex mutex;
    std::condition_variable changed;
    size_t behind = 0;
    ImagePrefetcher prefetcher(50, 2, c.window, [&](size_t index) {
      if (index == 0) {
        slow.Pass();
      } else {
        std::lock_guard lock(mutex);
        ++behind;
        changed.notify_all();
      }
      return Prepared(index, c.side);
    });
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return behind >= c.prepared_behind; });
    }
    // A worker that did not stop where it should has had time to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(c.prepared_behind, behind) << c.window.images << "/" << c.window.pixels;
    }
    slow.Open();
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(i, MarkOf(prefetcher.Take(i)));
  }
}

TEST(ImagePrefetcher, StopsWithoutWaitingForImagesNeverTaken) {
  struct Case {
    PrefetchWindow window;
    int side;
    int most_prepared;
  } cases[] = {
      // Images 1 to 4 once image 0 is taken.
      {{4, 1'000'000'000}, 0, 5},
      // Two waiting (less than 250 pixels) and two in progress, once image 0 is taken.
      {{1000, 250}, 10, 5},
      // None waiting: image 2 may start once image 0 is taken, while image 1 is in progress.
      {{1000, 250}, 3000, 3},
  };
  for (const Case& c : cases) {
    std::atomic<int> prepared{0};
    {
      ImagePrefetcher prefetcher(1000, 2, c.window, [&](size_t index) {
        ++prepared;
        return Prepared(index, c.side);
      });
      prefetcher.Take(0);
    }  // a run that ends early, by an abort or a failure
    EXPECT_LE(prepared.load(), c.most_prepared) << c.window.images << "/" << c.window.pixels;
  }
}

TEST(ImagePrefetcher, StopsWhileASlowImageHoldsTheWindow) {
  Gate slow;
  std::atomic<int> prepared{0};
  {
    ImagePrefetcher prefetcher(1000, 2, {1000, 250}, [&](size_t index) {
      if (index == 0) slow.Pass();
      ++prepared;
      return Prepared(index, 10);
    });
    slow.Open();
  }                               // image 0 may be in progress, the others waiting to be taken
  EXPECT_LE(prepared.load(), 4);  // images 1 to 3 behind image 0
}

}  // namespace
}  // namespace vellumix
