// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests of the JPEG units share: an exact comparison of two pictures that names the
// first differing pixel, and the process's peak memory for checking that pictures are streamed.
// For tests only.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/rgb_image.h"

namespace vellumix::testing {

// Names the first differing pixel instead of dumping two whole pictures.
inline ::testing::AssertionResult SamePixels(const RgbImage& expected, const RgbImage& actual) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure()
           << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
           << "x" << expected.height;
  }
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width * 3; ++x) {
      if (expected.Row(y)[x] != actual.Row(y)[x]) {
        return ::testing::AssertionFailure()
               << "pixel (" << x / 3 << ", " << y << ") channel " << x % 3 << " is "
               << int{actual.Row(y)[x]} << ", expected " << int{expected.Row(y)[x]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace vellumix::testing
