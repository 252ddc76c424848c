// SPDX-License-Identifier: GPL-2.0-or-later
// The template checker: every problem of a project that makes its album come out wrong, found
// without building or writing anything, each named by the file and line an editor can jump to.
#pragma once

#include <string>
#include <vector>

#include "platform/code_page.h"

namespace vellumix {

// One problem: where it is, and what it is.
struct CheckFinding {
  std::string file;     // the project file or a template, as the project names it; "" for none
  int line = 0;         // from 1; 0 when the problem is the file's, or the project's, as a whole
  std::string message;  // in the code page
};

// `finding` as compilers write theirs and editors read them: "file:line: message", or
// "file: message" without a line, or the message alone without a file.
std::string FindingLine(const CheckFinding& finding);

// How far the checker looks.
enum class CheckScope {
  kEverything,  // the project, its templates, every photo's header and a build's whole plan
  // The project and its templates only, after a build that finished: it read every photo's
  // header, or took them from a build that did, and passed every check of its plan. On a large
  // album the photos are most of the checker's time (seconds at 20,000 photos). What a build of
  // the album would find that a finished HTML-only build did not meet (a copy that would land on
  // a photo) that build reports before it writes anything.
  kAfterFinishedBuild,
};

// Every problem of the project at `project_path` and of what it names (templates, the photo
// folder, names, settings), in the order of the files and lines, as far as `scope` looks. Reads
// the project, the templates and, for kEverything, the photos' headers; writes nothing. Throws
// Failure when the project file itself cannot be read (missing, a folder, a pipe, too large), as
// a build would fail.
std::vector<CheckFinding> CheckProject(const std::string& project_path,
                                       CodePage cp = ActiveCodePage(),
                                       CheckScope scope = CheckScope::kEverything);

}  // namespace vellumix
