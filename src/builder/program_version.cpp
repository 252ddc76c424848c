// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/program_version.h"

namespace vellumix {

// VELLUMIX_VERSION comes from CMake's PROJECT_VERSION, for this file only, so that raising it
// rebuilds one file.
std::string_view BuildVersion() { return VELLUMIX_VERSION; }

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += kProgramVersion;
  line += " (build ";
  line += BuildVersion();
  line += ')';
  return line;
}

}  // namespace vellumix
