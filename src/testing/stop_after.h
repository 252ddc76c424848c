// SPDX-License-Identifier: GPL-2.0-or-later
// StopAfter is a stop flag that sets itself once a time limit has passed, from a thread of its
// own: a failure limit for tests that wait on something blocking (a watcher's Wait, a watch
// loop), so that a missing answer fails the test instead of hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vellumix::testing {

class StopAfter {
 public:
  explicit StopAfter(std::chrono::milliseconds limit)
      : timer_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) flag = true;
        }) {}
  ~StopAfter() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    timer_.join();
  }
  StopAfter(const StopAfter&) = delete;
  StopAfter& operator=(const StopAfter&) = delete;

  std::atomic<bool> flag{false};

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread timer_;  // last: started once the members it uses exist
};

}  // namespace vellumix::testing
