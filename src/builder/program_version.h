// SPDX-License-Identifier: GPL-2.0-or-later
// The program's two versions, kept in one place: the version number the about menu shows, which
// users know the program by, and the build version CMake's project() sets, which build records
// name because a thumbnail another build made may differ.
#pragma once

#include <string>
#include <string_view>

namespace vellumix {

// The version number of the program as its about menu shows it: "0.74".
inline constexpr std::string_view kProgramVersion = "0.74";

// The build's version, e.g. "0.1.0".
std::string_view BuildVersion();

// What `program --version` prints, without the "\n": "<program> 0.74 (build 0.1.0)".
std::string VersionLine(std::string_view program);

}  // namespace vellumix
