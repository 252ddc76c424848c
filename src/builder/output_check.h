// SPDX-License-Identifier: GPL-2.0-or-later
// The last look before a run writes anything: none of the files it is about to write may be one
// of the user's photos, and no two of them may be the same file. Either would lose data without
// a word: a thumbnail written over the photo it was made from, a page over a thumbnail, one
// photo's copy over another's.
#pragma once

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/line_list.h"

namespace vellumix {

// One file of the album a run is about to make.
struct PlannedFile {
  std::string path;
  // False for a file the run does not write but needs as it is: the copies and thumbnails an
  // HTML-only run reads, and the photos renamed where they stand (a rename never replaces).
  bool written = true;
};

// Checks `files` in order, against each other and against `source_images`. Throws
// Abort("元画像を上書きできません: " + path) for a written file that is one of the source images
// on disk (same device and inode, whatever path leads to it), and
// Abort("出力ファイル名が重複しています: " + path) for a file that is the same as an earlier one
// (the same name in the same folder on disk, however the folder was named).
void CheckPlannedFiles(const std::vector<PlannedFile>& files, const LineList& source_images,
                       CodePage cp = ActiveCodePage());

}  // namespace vellumix
