// SPDX-License-Identifier: GPL-2.0-or-later
// The order of the album's photos: by name as they were always put, or by when they were taken,
// the way people browse a trip, or by when their files last changed.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "builder/project_settings.h"
#include "platform/photo_metadata.h"

namespace vellumix {

// The date and time a phone or camera app wrote into a file name, as in "IMG_20240203_153012",
// "PXL_20240203_153012345", "IMG-20240203-WA0001", "20240203_153012", "Screenshot_2024-02-03-
// 15-30-12" or "2024-02-03 15.30.12": eight digits of a plausible date (1900 to 2099), with or
// without "-", "_" or "." between its parts and standing apart from other digits, then
// optionally six digits of a time. The first such date in `file_name`; nullopt when there is
// none.
std::optional<CaptureTime> DateInFileName(std::string_view file_name);

// What ordering needs to know of one photo.
struct OrderFacts {
  std::string_view file_name;         // to find a date in it
  std::optional<CaptureTime> taken;   // from its metadata
  std::optional<std::time_t> modified;  // its file's modification time
};

// The photos' positions in the order asked, given `photos` in name order: kName keeps that
// order; kDate orders by capture date, else a date in the file name, else the modification time,
// all as local clock time (a photo with none of them comes last); kMtime by the modification
// time. Photos of equal dates keep their name order. `reverse` reverses the whole order.
std::vector<size_t> OrderOfPhotos(const std::vector<OrderFacts>& photos, PhotoOrder order,
                                  bool reverse);

}  // namespace vellumix
