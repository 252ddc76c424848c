// SPDX-License-Identifier: GPL-2.0-or-later
// Putting one source image into the album's image folder under its new name.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "builder/run_log.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/jpeg_image.h"

namespace vellumix {

// What the pages and cells need to know of an exported image.
struct ImageFacts {
  int32_t width = 0;      // pixel size from the source's header
  int32_t height = 0;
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

// Everything besides the source's bytes that the copy kCopy writes depends on: its name and the
// time it is given, from the source's modification time `source_time`.
std::string CopyKey(std::string_view image_name, std::time_t source_time);

// Exports `image`, loaded from `source_path`, to `destination` (whose file name is
// `image_name`):
// - kCopy: copies the image's file byte for byte, streamed and never held in memory, replacing
//   an existing file, gives the copy the source's modification time at two-second resolution,
//   and appends "  →" + name to the log line;
// - kKeepCopy: appends the same, and writes nothing;
// - kInPlace: renames the file, never replacing another file (Abort
//   "ファイル名の変更に失敗しました" when the name is taken), appending "  →" + name; nothing
//   moves and nothing is logged when the name is already right;
// - kVerify: writes nothing, and throws Abort("画像ファイルがありません") when the exported file
//   cannot be opened for reading.
// Throws Failure when the copy cannot be written.
// REQUIRES: mode is kKeepCopy only when the file at `destination` is the copy kCopy would write.
ImageFacts ExportImage(const JpegImage& image, const std::string& source_path,
                       const std::string& image_name, const std::string& destination,
                       ExportMode mode, RunLog& log, CodePage cp = ActiveCodePage());

}  // namespace vellumix
