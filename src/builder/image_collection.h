// SPDX-License-Identifier: GPL-2.0-or-later
// Collecting the source images and making sure the album's folders exist.
#pragma once

#include <cstddef>
#include <string>

#include "builder/output_layout.h"
#include "builder/run_log.h"
#include "platform/code_page.h"
#include "platform/line_list.h"

namespace vellumix {

// Every "*.jpg" and "*.jpeg" file (any letter case) directly in `img_src_dir`, sorted by the user's collation
// without regard to case; logs their number. Throws Abort("対象となる画像ファイルがありません")
// when there is none (a missing folder included).
LineList CollectSourceImages(const std::string& img_src_dir, RunLog& log,
                             CodePage cp = ActiveCodePage());

// The line that tells how many photos a run found: "%d個の画像ファイルがあります".
std::string PhotoCountLine(size_t count, CodePage cp = ActiveCodePage());

// Checks, without making anything, that MakeOutputFolders could make the three folders: each is a
// folder already, or nothing is in its place and the folder above it is one (or is one of the
// three, made before it). Throws the Abort that MakeOutputFolders would throw for the first that
// cannot be made, so a run refuses before it writes anything. A folder that passes may still fail
// to be made (no permission, a read-only disk); MakeOutputFolders then aborts as it always did.
void CheckOutputFolders(const OutputLayout& layout, CodePage cp = ActiveCodePage());

// Creates the output folder, then the image folder, then the sub folder where missing, one level
// each; a folder that another run makes at the same time counts as made. Throws the Abort of the
// folder that cannot be created. Then removes from the three folders the temporary files that
// earlier runs left when they were killed (RemoveStaleTempFiles).
void MakeOutputFolders(const OutputLayout& layout, CodePage cp = ActiveCodePage());

}  // namespace vellumix
