// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/for_each_index.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vellumix {

void ForEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t j = next++; j < count; j = next++) work(j);
  };
  std::vector<std::jthread> helpers;
  const size_t wanted = std::min(threads, count);
  // The caller's own worker call is one thread, so only wanted minus one helpers start; jthreads
  // join when helpers is destroyed, so every call finishes before returning.
  for (size_t i = 1; i < wanted; ++i) helpers.emplace_back(worker);
  worker();
}

}  // namespace vellumix
