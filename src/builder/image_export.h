// SPDX-License-Identifier: GPL-2.0-or-later
// Putting one source image into the album's image folder under its new name.
#pragma once

#include <cstdint>
#include <string>

#include "builder/run_log.h"
#include "platform/code_page.h"
#include "platform/jpeg_image.h"

namespace vellumix {

// What the pages and cells need to know of an exported image.
struct ImageFacts {
  int32_t width = 0;      // pixel size from the source's header
  int32_t height = 0;
  int64_t file_size = 0;  // bytes of the file in the image folder; 0 when it cannot be read
};

// How a run puts its images into the image folder.
enum class ExportMode {
  kCopy,     // the source folder is elsewhere: write a copy
  kInPlace,  // the source folder is the image folder on disk: rename the files where they stand
  kVerify,   // an HTML-only run: write nothing, the copy must exist
};

// The mode for a run: kVerify for an HTML-only run, else kInPlace exactly when `img_src_dir` and
// `image_folder` are the same folder on disk (decided by identity, not by text), else kCopy.
ExportMode ChooseExportMode(const std::string& img_src_dir, const std::string& image_folder,
                            bool html_only);

// Exports `image`, loaded from `source_path`, to `destination` (whose file name is
// `image_name`):
// - kCopy: copies the image's file byte for byte, streamed and never held in memory, replacing
//   an existing file, gives the copy the source's modification time at two-second resolution,
//   and appends "  →" + name to the log line;
// - kInPlace: renames the file, never replacing another file (Abort
//   "ファイル名の変更に失敗しました" when the name is taken), appending "  →" + name; nothing
//   moves and nothing is logged when the name is already right;
// - kVerify: writes nothing, and throws Abort("画像ファイルがありません") when the exported file
//   cannot be opened for reading.
// Throws Failure when the copy cannot be written.
ImageFacts ExportImage(const JpegImage& image, const std::string& source_path,
                       const std::string& image_name, const std::string& destination,
                       ExportMode mode, RunLog& log, CodePage cp = ActiveCodePage());

}  // namespace vellumix
