// SPDX-License-Identifier: GPL-2.0-or-later
// A text file a user keeps beside a photo to caption it ("a.jpg.txt", or "a.txt" beside
// "a.jpg"): the easiest way to caption an album without a photo manager, and the first source
// of a photo's title and caption.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumix {

// The largest text file taken as a caption; a larger one is no caption and is left alone.
inline constexpr uint64_t kMaxSidecarBytes = uint64_t{64} * 1024;

// What a text file says, as UTF-8.
struct SidecarText {
  std::string title;
  std::string caption;
};

// The text of a file's bytes: UTF-8, a byte order mark dropped, or CP932 when the bytes are no
// valid UTF-8 (as Windows editors save Japanese text). Line ends become "\n" and surrounding
// white space goes. A first line followed by an empty line is the title and the rest the
// caption ("Title\n\nCaption"); otherwise the whole text is the caption.
SidecarText ParseSidecar(std::string_view bytes);

// The text file beside `photo_path`: "<photo>.txt" first, then the photo's name with its
// extension replaced by ".txt". nullopt when neither is a readable regular file of at most
// kMaxSidecarBytes.
std::optional<SidecarText> ReadSidecar(const std::string& photo_path);

}  // namespace vellumix
