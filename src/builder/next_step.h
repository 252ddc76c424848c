// SPDX-License-Identifier: GPL-2.0-or-later
// What to do after a run that did not finish: one line for the window's status line and for
// vellumix-cli's standard error, beside the log, whose fixed texts stay as they are.
#pragma once

#include <string>

#include "builder/build_run.h"
#include "platform/code_page.h"

namespace vellumix {

// The next step after an aborted run of the project at `project_path` that ended with
// `result`, in the code page: the folder that could not be made, the template that is missing
// and how to get one, the checker when it finds the cause, how to finish an album whose photos a
// stopped run renamed in place. "" when the run finished or there is nothing to add.
// With kLeaveOut the checker is neither run nor pointed to: for a front end that runs it after
// every build and reports what it finds in its own words.
enum class CheckerHint { kSuggest, kLeaveOut };
std::string NextStep(const RunResult& result, const std::string& project_path,
                     CodePage cp = ActiveCodePage(), CheckerHint checker = CheckerHint::kSuggest);

}  // namespace vellumix
