// SPDX-License-Identifier: GPL-2.0-or-later
// Putting one source image into the album's image folder under its new name.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "builder/project_settings.h"
#include "builder/run_log.h"
#include "builder/thumbnail.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/jpeg_image.h"

namespace vellumix {

// How the copies in the image folder are made ([InOut] StripLocation, CopySize, CopyQuality).
// The defaults make byte-exact copies.
struct CopyRules {
  int32_t copy_size = 0;  // above 0: photos larger than this are re-encoded to fit it
  int32_t quality = 90;   // the JPEG quality of those
  bool strip_location = false;

  // Whether every copy is the source's bytes unchanged.
  bool ByteExact() const { return copy_size <= 0 && !strip_location; }
};

// The rules the project's settings give.
CopyRules CopyRulesOf(const PhotoSettings& photo);

// The size of the copy of a stored width x height photo of EXIF orientation `orientation` (0 or
// another value outside 1 .. 8 counts as 1) under `copy_size`: the picture as shown, fitted into
// copy_size x copy_size, its long side copy_size and the other rounded to the nearest pixel, at
// least 1. nullopt when the copy keeps the source's pixels: copy_size is 0 (or below), or the
// long side shown is not above it.
std::optional<Size> WebCopySize(int32_t width, int32_t height, int orientation, int32_t copy_size);

// What the pages and cells need to know of an exported image.
struct ImageFacts {
  int32_t width = 0;  // pixel size of the copy: the source's header's, or the resized copy's
  int32_t height = 0;
  // The copy was re-encoded upright (CopySize): its pixel size is the size shown, whatever the
  // source's orientation, and its own orientation is 1.
  bool upright = false;
  int64_t file_size = 0;  // bytes of the file in the image folder; 0 when it cannot be read
  // kCopy: the copy as this call left it, when the path still holds the file it wrote.
  std::optional<FileStamp> copy;
};

// How a run puts its images into the image folder.
enum class ExportMode {
  kCopy,      // the source folder is elsewhere: write a copy
  kKeepCopy,  // as kCopy, when the image folder already holds exactly the copy kCopy would
              // write, with its time: nothing is written
  kInPlace,   // the source folder is the image folder on disk: rename the files where they stand
  kVerify,    // an HTML-only run: write nothing, the copy must exist
};

// The mode for a run: kVerify for an HTML-only run, else kInPlace when `img_src_dir` and
// `image_folder` are the same folder on disk (decided by identity, not by text), else kCopy.
// Photos are renamed where they stand only when the project's paths name their folder as the
// image folder: an image folder that is itself a symbolic link to the photo folder (a user who
// linked it to keep a second copy) throws
// Abort("画像ディレクトリが元画像のディレクトリへのリンクです: " + the link's path) instead, as
// it would rename every original.
ExportMode ChooseExportMode(const std::string& img_src_dir, const std::string& image_folder,
                            bool html_only, CodePage cp = ActiveCodePage());

// Everything besides the source's bytes that the copy kCopy writes depends on: its name, the
// time it is given, from the source's modification time `source_time`, and the rules it is made
// by. Rules at their defaults add nothing, so that the keys of byte-exact copies stay those that
// records already hold.
std::string CopyKey(std::string_view image_name, std::time_t source_time,
                    const CopyRules& rules = {});

// Exports `image`, loaded from `source_path`, to `destination` (whose file name is
// `image_name`):
// - kCopy: writes the copy `rules` ask for, replacing an existing file: when WebCopySize gives
//   a size for `image` and `orientation` (its EXIF orientation, 0 when unknown), the picture
//   re-encoded upright at that size (WriteResizedCopy); else, with rules.strip_location, the
//   file without its location (CopyWithoutLocation); else the file byte for byte, streamed and
//   never held in memory. Gives the copy the source's modification time at two-second
//   resolution, and appends "  →" + name to the log line;
// - kKeepCopy: appends the same, and writes nothing;
// - kInPlace: renames the file, never replacing another file (Abort
//   "ファイル名の変更に失敗しました" when the name is taken), appending "  →" + name; nothing
//   moves and nothing is logged when the name is already right;
// - kVerify: writes nothing, and throws Abort("画像ファイルがありません") when the exported file
//   cannot be opened for reading.
// A re-encoded copy already made ahead (PrepareWebCopy) comes as `made` and is only put in place.
// The facts' width and height are those of the copy `rules` ask for, also for kKeepCopy and
// kVerify; kInPlace never rewrites a photo, whatever the rules, and gives the source's size.
// Throws Failure when the copy cannot be written.
// REQUIRES: mode is kKeepCopy only when the file at `destination` is the copy kCopy would write.
ImageFacts ExportImage(const JpegImage& image, const std::string& source_path,
                       const std::string& image_name, const std::string& destination,
                       ExportMode mode, const CopyRules& rules, int orientation, RunLog& log,
                       CodePage cp = ActiveCodePage(), PendingFile* made = nullptr);

// The re-encoded copy ExportImage's kCopy writes for `image` when WebCopySize gives it a size,
// written beside `destination` and left to be put in place; nullopt when the copy is no
// re-encoding. Throws Failure as ExportImage does.
std::optional<PendingFile> PrepareWebCopy(const JpegImage& image, const std::string& destination,
                                          const CopyRules& rules, int orientation);

}  // namespace vellumix
