// SPDX-License-Identifier: GPL-2.0-or-later
// The pass of a build run: the plan carried out. It makes the album's folders, then takes the
// photos in order, each with its log line, its copy, its thumbnail, its cells and its page, and
// writes the menu, blank and index pages last. It decides nothing the plan has not decided; its
// image workers only decode and encode the thumbnails ahead of it.
#pragma once

#include <string>

#include "builder/run_log.h"
#include "builder/run_plan.h"
#include "builder/run_request.h"
#include "platform/code_page.h"

namespace vellumix {

// Carries `plan` out, reporting every step to `log`, with `options.threads` workers making
// thumbnails ahead. When the plan keeps a record, it is written however the pass ends, saying
// what is on disk; it then also covers every page written. When the plan asks to prune, a pass
// that gets to its end removes, after the index page, what an earlier run left that this one no
// longer makes (prune.h), each with its log line. Returns the path of the index page written.
// Throws Abort for what only the pass can meet (a folder that cannot be made after all, an
// HTML-only run's missing image or thumbnail, a name taken when a photo is renamed where it stands,
// a stop asked for through `options.stop`), and Failure for a file that cannot be read or written
// or a photo the decoder rejects, and Superseded when an HTML-only pass is told so between photos
// (PreviewRun::superseded); the files of the photos before it stay. The plan is taken, not
// copied: its previous record becomes the new one.
std::string RunPass(RunPlan plan, RunLog& log, const RunOptions& options,
                    CodePage cp = ActiveCodePage());

}  // namespace vellumix
