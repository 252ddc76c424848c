// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line: an optional project file and the switches -S (build at once and
// quit) and -H (the same, writing the pages only).
#pragma once

#include <string>
#include <vector>

namespace vellumix {

struct CommandLine {
  std::string project_path;  // "" when no path was given
  bool auto_run = false;     // -S or -H
  bool html_only = false;    // -H
};

// Reads the arguments after the program name, in order. Each is trimmed of leading and trailing
// spaces and control characters, loses one pair of enclosing double quotes and is trimmed again;
// one that is empty then is no argument. An argument starting with "-" is a switch decided by its
// second character in either case ("S" or "H"; anything else, or nothing, is ignored, and
// characters after the second do not matter). Any other argument is the project path, a later
// one replacing an earlier one. Paths are kept as given, relative ones included.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// What the command line may ask before any window exists: the program's help or its version.
enum class InformationRequest { kNone, kHelp, kVersion };

// The request of the first argument that is exactly "--help" or "--version", byte for byte;
// kNone when there is none. No other form is taken: "-h" is -H, and since a switch whose second
// character is "-" does nothing, these two long forms claim nothing ParseCommandLine would use.
InformationRequest FindInformationRequest(const std::vector<std::string>& args);

// What the program prints for `request`, ending in "\n"; "" for kNone.
std::string InformationText(InformationRequest request);

}  // namespace vellumix
