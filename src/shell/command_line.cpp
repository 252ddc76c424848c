// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/command_line.h"

#include <string_view>

#include "builder/program_version.h"

namespace vellumix {

namespace {

// Spaces and control characters: every byte up to and including the space.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Only bytes up to 0x20 are removed, compared as unsigned. Bytes of UTF-8 multibyte characters are
// 0x80 or more, so non-ASCII names at either end survive.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

// For example, `" spaced.prj "` in quotes becomes spaced.prj: it is trimmed, loses its quotes and
// is trimmed again. A lone `"` has size 1, so it is not a pair and stays. An empty quoted pair
// becomes "", which the parser skips.
std::string_view CleanArgument(std::string_view arg) {
  arg = Trim(arg);
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
    arg = Trim(arg.substr(1, arg.size() - 2));
  }
  return arg;
}

// VELLUMIX_GUIDE_DIR is joined to the neighbouring literals at compile time, so it must expand to
// a string literal.
constexpr const char* kHelp =
    "usage: vellumix [-S | -H] [PROJECT]\n"
    "       vellumix --help | --version\n"
    "\n"
    "Opens the Vellumix window on the project file PROJECT (*.prj), which makes a\n"
    "photo album of web pages from a folder of JPEG images and page templates.\n"
    "Without PROJECT it opens the last project when the settings ask for it, and\n"
    "vellumix.prj beside the settings file otherwise.\n"
    "\n"
    "Options:\n"
    "  -S         build the album at once, and quit when the build has finished\n"
    "  -H         the same, writing the pages only\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A switch is decided by its letter after the \"-\", in either case: -s acts as\n"
    "-S, and -h as -H. Other switches are ignored; a later PROJECT replaces an\n"
    "earlier one.\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/vellumix/vellumix.ini (~/.config/vellumix/ when it is\n"
    "not set), or vellumix.ini beside the program for portable use.\n"
    "\n"
    "The window speaks Japanese under a Japanese or the C locale and English under\n"
    "any other (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); Language=ja or Language=en in\n"
    "the settings' [Option] section chooses whatever the locale.\n"
    "\n"
    "See also: vellumix-cli(1), and the user guide:\n"
    "  " VELLUMIX_GUIDE_DIR "/en.html (ja.html in Japanese)\n";

}  // namespace

// The raw arguments are compared without CleanArgument, so " --help" or a quoted "--help" does not
// match. The scan stops at the first match, so "--version --help" asks for the version.
InformationRequest FindInformationRequest(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return InformationRequest::kHelp;
    if (arg == "--version") return InformationRequest::kVersion;
  }
  return InformationRequest::kNone;
}

// kNone breaks out of the switch and reaches the final return. So does any value outside the
// enumerators, and both give "".
std::string InformationText(InformationRequest request) {
  switch (request) {
    case InformationRequest::kHelp:
      return kHelp;
    case InformationRequest::kVersion:
      // The newline is added here so that each request's text ends in "\n", as the header states.
      return VersionLine("vellumix") + "\n";
    case InformationRequest::kNone:
      break;
  }
  return std::string();
}

// Switches only ever set flags, never clear them. "-H -S" therefore keeps html_only true, and a
// path later in the list overwrites an earlier one.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (const std::string& raw : args) {
    const std::string_view arg = CleanArgument(raw);
    // An argument that is empty after cleaning, such as "", "  " or an empty quoted pair, is
    // skipped. So it cannot clear a path given earlier.
    if (arg.empty()) continue;
    if (arg.front() != '-') {
      result.project_path = std::string(arg);
      continue;
    }
    // A lone "-" gives '\0', which matches no letter. "--help" has '-' as its second character, so
    // it sets nothing here, while "-help" counts as -H.
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    if (letter == 'S' || letter == 's') {
      result.auto_run = true;
    } else if (letter == 'H' || letter == 'h') {
      result.auto_run = true;
      result.html_only = true;
    }
  }
  return result;
}

}  // namespace vellumix
