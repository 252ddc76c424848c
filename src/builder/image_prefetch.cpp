// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/image_prefetch.h"

#include <algorithm>
#include <utility>

namespace vellumix {

ImagePrefetcher::ImagePrefetcher(size_t count, size_t threads, PrefetchWindow window,
                                 Prepare prepare)
    : count_(count),
      window_{std::max<size_t>(window.images, 1), std::max<int64_t>(window.pixels, 1)},
      prepare_(std::move(prepare)) {
  threads = std::min(threads, count);
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ImagePrefetcher::~ImagePrefetcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ImagePrefetcher::Work() {
  while (true) {
    size_t index;
    {
      std::unique_lock lock(mutex_);
      // The image being waited for is never held back: it is either started already, or
      // nothing is in flight and nothing waits, which the window always lets through.
      changed_.wait(lock, [this] {
        return stopping_ || next_ >= count_ ||
               (next_ - taken_ < window_.images && waiting_work_ < window_.pixels);
      });
      if (stopping_ || next_ >= count_) return;
      index = next_++;
    }
    PreparedImage prepared = prepare_(index);
    const int64_t work = prepared.work;
    {
      std::lock_guard lock(mutex_);
      ready_.insert_or_assign(index, std::move(prepared));
      waiting_work_ += work;
    }
    changed_.notify_all();
  }
}

PreparedImage ImagePrefetcher::Take(size_t index) {
  std::unique_lock lock(mutex_);
  if (workers_.empty() && ready_.count(index) == 0) {
    next_ = index + 1;
    lock.unlock();
    PreparedImage prepared = prepare_(index);
    lock.lock();
    waiting_work_ += prepared.work;
    ready_.insert_or_assign(index, std::move(prepared));
  }
  changed_.wait(lock, [&] { return ready_.count(index) != 0; });
  const auto found = ready_.find(index);
  PreparedImage prepared = std::move(found->second);
  ready_.erase(found);  // nothing of an image stays once it is taken
  waiting_work_ -= prepared.work;
  taken_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  return prepared;
}

}  // namespace vellumix
