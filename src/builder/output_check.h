// SPDX-License-Identifier: GPL-2.0-or-later
// The last look before a run writes anything: none of the files it is about to write may be one
// of the user's photos, and no two of them may be the same file. Either would lose data without
// a word: a thumbnail written over the photo it was made from, a page over a thumbnail, one
// photo's copy over another's. The folders of the album need not exist yet: the check runs
// before the run makes them.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace vellumix {

// One file of the album a run is about to make.
struct PlannedFile {
  std::string path;
  // False for a file the run does not write but needs as it is: the copies and thumbnails an
  // HTML-only run reads, and the photos renamed where they stand (a rename never replaces).
  bool written = true;
};

// Checks `files` in order, against each other and against the photos, given by their identity on
// disk. Throws Abort("元画像を上書きできません: " + path) for a written file that is one of the
// photos (whatever path leads to it), and Abort("出力ファイル名が重複しています: " + path) for a
// file that is the same as an earlier one: the same name in the same folder, however the folder
// is named ("out/./sub", "out//sub", a link to "out/sub"), also for folders the run has yet to
// make.
void CheckPlannedFiles(const std::vector<PlannedFile>& files, const std::set<FileId>& photos,
                       CodePage cp = ActiveCodePage());

// The same check one file at a time, for a plan whose files are not gathered in one list.
class PlannedFileCheck {
 public:
  // REQUIRES: `photos` outlives the check.
  explicit PlannedFileCheck(const std::set<FileId>& photos, CodePage cp = ActiveCodePage());
  ~PlannedFileCheck();
  PlannedFileCheck(const PlannedFileCheck&) = delete;
  PlannedFileCheck& operator=(const PlannedFileCheck&) = delete;

  // Checks `file` against the photos and the files added before it; throws as
  // CheckPlannedFiles does.
  void Add(const PlannedFile& file);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vellumix
