// SPDX-License-Identifier: GPL-2.0-or-later
// Pruning: after a finished build, the copies, thumbnails and pages that an earlier build of the
// same output folder wrote and this one no longer makes (a photo taken out of the folder, a name
// pattern changed) are removed, so that the album holds no file nothing links to any more.
//
// Only what the build record vouches for goes: a file an earlier run wrote, still exactly the
// file it left (identity, size and times), that is neither one of the photos nor a file of this
// run under another name. A file the user edited, or put into the album's folders, stays. Of the
// folders, only those that held such files are removed, and only once they are empty; never the
// output folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "builder/run_log.h"
#include "builder/run_plan.h"
#include "platform/code_page.h"

namespace vellumix {

struct PrunePlan {
  // The files to remove, as the run names their paths, sorted.
  std::vector<std::string> files;
  // The folders left empty once `files` are gone, each before the folder holding it.
  std::vector<std::string> folders;
};

// What pruning after `plan`'s run would remove, judged by the disk as it is now: nothing unless
// the plan asks to prune (switches.Prune) and is no HTML-only run, and has a previous record.
// Reads only.
PrunePlan PlanPruning(const RunPlan& plan);

// `path` as the log names it: relative to the output folder of `layout`, a folder with a "/"
// after it.
std::string PrunedName(const OutputLayout& layout, const std::string& path, bool folder);

// Removes what `prune` lists, logging "削除: " + PrunedName for each file and folder removed, and
// calling `removed` with each file's path. A file that cannot be removed, or a folder that is no
// longer empty, stays without a word: pruning only tidies, and fails nothing.
void Prune(const PrunePlan& prune, const OutputLayout& layout, RunLog& log,
           const std::function<void(const std::string&)>& removed, CodePage cp = ActiveCodePage());

}  // namespace vellumix
