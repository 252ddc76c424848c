// SPDX-License-Identifier: GPL-2.0-or-later
// The name a user typed in the project file dialog, completed with the project extension.
#pragma once

#include <string>

#include "platform/code_page.h"

namespace vellumix {

// `path` unchanged when its file name has an extension (any "." in it) or is empty. Otherwise the
// path of an existing file in the same folder named like it plus ".prj" in any letter case
// (".prj" preferred, then ".PRJ", then any other), or else `path` + ".prj".
std::string WithProjectExtension(const std::string& path, CodePage cp = ActiveCodePage());

}  // namespace vellumix
