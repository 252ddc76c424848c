// SPDX-License-Identifier: GPL-2.0-or-later
// A project file dropped on the window from a file manager.
#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace vellumix {

// The first local file among the dropped URLs whose name ends in ".prj" in any letter case, as
// a path in the active code page; nullopt when there is none (other files, remote URLs, text).
std::optional<std::string> DroppedProjectFile(const QMimeData& data);

}  // namespace vellumix
