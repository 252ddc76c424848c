// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a file can be taken as the window's project. Opening reads a file it cannot read as a
// project without keys, and choosing a folder writes section InOut into whatever file is open;
// the window asks here first, so that neither happens to a file that is no project of ours.
#pragma once

#include <optional>
#include <string>

#include "platform/code_page.h"

namespace vellumix {

// Why the file at `path` cannot be the project, or nullopt when it can:
//   "<path>: <reason>" when it is there but cannot be read (a folder, a pipe or a device, more
//   than 4 MiB, a read error), as TryReadFile says it;
//   "<path>: Vellumix のプロジェクトファイルではありません" when it holds something but no
//   section a project has ([InOut], [Thumbnail], [Others] or [Template], a bare header counting),
//   such as a map projection's ".prj" of a geographic program.
// A missing file is a new project, nullopt, unless `missing_refused` (a build was asked for at
// once, and would otherwise abort for want of photos, hiding a mistyped name): then
// "<path>: " and the system's text for a missing file. A file of nothing but blank lines and
// ";" comments is an empty project: nullopt.
std::optional<std::string> ProjectRefusal(const std::string& path, bool missing_refused = false,
                                          CodePage cp = ActiveCodePage());

// Only the second refusal above: nullopt for a file that is missing or cannot be read. Asked
// before the window writes into the project file, where a file it cannot read is left to the
// write, which says why.
std::optional<std::string> ForeignFileRefusal(const std::string& path,
                                              CodePage cp = ActiveCodePage());

}  // namespace vellumix
