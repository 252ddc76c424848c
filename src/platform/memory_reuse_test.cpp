// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/memory_reuse.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace vellumix {
namespace {

// The sanitizers bring an allocator of their own, which glibc's settings do not reach.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELLUMIX_SANITIZER_ALLOCATOR
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLUMIX_SANITIZER_ALLOCATOR
#endif
#ifdef VELLUMIX_SANITIZER_ALLOCATOR
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

void* volatile escaped;  // keeps the compiler from dropping the allocations below

long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The blocks a progressive photo of 2560 x 1600 at 4:4:4 takes for its coefficients, one a
// component, filled and freed as a decode does, several photos in a row on one worker thread.
// Returns the page faults of every photo but the first.
long FaultsAfterFirstPhoto() {
  long faults = 0;
  std::thread worker([&faults] {
    constexpr size_t kBlock = 8'192'000;
    long before = 0;
    for (int photo = 0; photo < 5; ++photo) {
      if (photo == 1) before = ThreadPageFaults();
      void* blocks[3];
      for (void*& block : blocks) {
        block = std::malloc(kBlock);
        escaped = block;
        std::memset(block, photo + 1, kBlock);
      }
      for (void* block : blocks) std::free(block);
    }
    faults = ThreadPageFaults() - before;
  });
  worker.join();
  return faults;
}

TEST(MemoryReuse, NextPhotoReusesThePagesOfThePreviousOne) {
  if (kOwnAllocator) GTEST_SKIP() << "built with a sanitizer's allocator";
  SetUpMemoryReuse();
  // Given back to the kernel, the four photos would fault in about 24,000 pages.
  EXPECT_LT(FaultsAfterFirstPhoto(), 100);
}

}  // namespace
}  // namespace vellumix
