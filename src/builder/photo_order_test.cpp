// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/photo_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

CaptureTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  CaptureTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

struct NameDateCase {
  const char* file_name;
  std::optional<CaptureTime> date;
};

TEST(DateInFileName, ReadsWhatPhonesAndCamerasWrite) {
  const NameDateCase cases[] = {
      {"IMG_20240203_153012.jpg", At(2024, 2, 3, 15, 30, 12)},
      {"PXL_20240203_153012345.jpg", At(2024, 2, 3, 15, 30, 12)},
      {"IMG-20240203-WA0001.jpg", At(2024, 2, 3)},
      {"20240203_153012.jpg", At(2024, 2, 3, 15, 30, 12)},
      {"20240203153012.jpg", At(2024, 2, 3, 15, 30, 12)},
      {"Screenshot_2024-02-03-15-30-12.jpg", At(2024, 2, 3, 15, 30, 12)},
      {"2024-02-03 15.30.12.jpg", At(2024, 2, 3, 15, 30, 12)},
      {"trip 2023.12.31.jpg", At(2023, 12, 31)},
      {"2024-02-29.jpg", At(2024, 2, 29)},
      // No date: too few digits, impossible dates, digits running on, mixed separators.
      {"DSC01234.jpg", std::nullopt},
      {"IMG_1999.jpg", std::nullopt},
      {"P1020304.jpg", std::nullopt},
      {"2023-02-29.jpg", std::nullopt},
      {"20241301_120000.jpg", std::nullopt},
      {"120240203.jpg", std::nullopt},
      {"2024020312.jpg", std::nullopt},
      {"2024-02_03.jpg", std::nullopt},
      {"", std::nullopt},
  };
  for (const NameDateCase& c : cases) {
    EXPECT_EQ(DateInFileName(c.file_name), c.date) << c.file_name;
  }
}

TEST(DateInFileName, KeepsTheDateWhenNoTimeFollows) {
  // A time with an impossible hour is no time, but the date before it stands.
  EXPECT_EQ(DateInFileName("IMG_20240203_253012.jpg"), At(2024, 2, 3));
}

TEST(OrderOfPhotos, NameOrderIsTheOrderGiven) {
  const std::vector<OrderFacts> photos = {{"b.jpg", At(2020, 1, 1), 5}, {"a.jpg", std::nullopt, 1}};
  EXPECT_THAT(OrderOfPhotos(photos, PhotoOrder::kName, false), ElementsAre(0, 1));
  EXPECT_THAT(OrderOfPhotos(photos, PhotoOrder::kName, true), ElementsAre(1, 0));
}

TEST(OrderOfPhotos, ByDateTakesCaptureThenFileNameThenModificationTime) {
  // Times of modification in the far past or future, so that the time zone cannot reorder them.
  const std::time_t long_ago = std::time_t{86400} * 365;         // 1971
  const std::time_t far_ahead = std::time_t{86400} * 365 * 100;  // 2069
  const std::vector<OrderFacts> photos = {
      {"a.jpg", std::nullopt, far_ahead},             // 0: only its file time, last
      {"b.jpg", At(2024, 2, 3, 10), long_ago},       // 1: taken, its file time ignored
      {"IMG_20240203_090000.jpg", std::nullopt, 1},  // 2: named, before 1
      {"c.jpg", At(2024, 2, 3, 10), far_ahead},      // 3: ties with 1, after it by name order
      {"d.jpg", std::nullopt, std::nullopt},         // 4: no date at all, at the very end
      {"e.jpg", std::nullopt, long_ago},             // 5: only its file time, first
  };
  EXPECT_THAT(OrderOfPhotos(photos, PhotoOrder::kDate, false), ElementsAre(5, 2, 1, 3, 0, 4));
  EXPECT_THAT(OrderOfPhotos(photos, PhotoOrder::kDate, true), ElementsAre(4, 0, 3, 1, 2, 5));
}

TEST(OrderOfPhotos, ByModificationTimeIgnoresCaptureDates) {
  const std::vector<OrderFacts> photos = {
      {"a.jpg", At(2001, 1, 1), 300}, {"b.jpg", At(2000, 1, 1), 100}, {"c.jpg", std::nullopt, 200},
      {"d.jpg", std::nullopt, 100}};
  EXPECT_THAT(OrderOfPhotos(photos, PhotoOrder::kMtime, false), ElementsAreArray({1, 3, 2, 0}));
}

}  // namespace
}  // namespace vellumix
