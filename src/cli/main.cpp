// SPDX-License-Identifier: GPL-2.0-or-later
// vellumix-cli: one build run on a project file, with no GUI library at all.
//
//   vellumix-cli [-H] [--full] [--dry-run] [--prune] PROJECT
//   vellumix-cli --watch [--serve [ADDRESS:]PORT] [--full] [--prune] PROJECT
//   vellumix-cli --check PROJECT
//   vellumix-cli --new PROJECT --photos DIR [--output DIR] [--theme NAME] [--title TEXT]
//   vellumix-cli --list-themes | --help | -h | --version
//
// -H writes the pages only. --full writes every thumbnail and copy even where the build record
// shows the file on disk is already what the run would write. --dry-run prints what the run would
// write and writes nothing. --prune removes, after a finished run, what an earlier run wrote and
// this one no longer makes. Log lines go to standard output. Exit
// status: 0 the run finished, 1 it was aborted (the log ends with "エラー: …" and "中断しました"),
// 2 any other failure (its message on standard error), 64 a usage error. SIGINT or SIGTERM stops
// the run at the next image boundary, as an abort with "中止しました"; a second one ends the
// program at once. Standard output that cannot be written (a full disk, a closed pipe, a closed
// descriptor) is a failure too: exit status 2. A project file that is missing or cannot be read
// is a failure before the run starts. While the run works, a terminal on standard error shows its
// progress on one line. --new writes a project and its templates from a theme, and builds nothing;
// --list-themes names the themes. Both end with 0, or 2 with the reason on standard error.
// --watch builds, then builds again after every change to the project, its templates or its
// photos until SIGINT or SIGTERM, and ends with 0; --serve serves the album meanwhile, and the
// pages open in a browser reload after every build.
// --check prints the problems of a project's templates and settings, one line each, and writes
// nothing: 0 when there is none, 1 when there are, 2 when the project cannot be read.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_run.h"
#include "builder/new_album.h"
#include "builder/next_step.h"
#include "builder/program_version.h"
#include "builder/themes.h"
#include "cli/album_commands.h"
#include "cli/check_command.h"
#include "cli/cli_log.h"
#include "cli/progress_line.h"
#include "cli/watch_command.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/memory_reuse.h"
#include "platform/translation.h"
#include "platform/user_language.h"

namespace {

constexpr int kExitFinished = 0;
constexpr int kExitAborted = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUsage = 64;  // EX_USAGE

constexpr const char* kUsage = "usage: vellumix-cli [-H] [--full] [--dry-run] [--prune] PROJECT\n";
// For a command line that asked for a watch: the usage of that.
constexpr const char* kWatchUsage =
    "usage: vellumix-cli --watch [--serve [ADDRESS:]PORT] [--full] [--prune] PROJECT\n";
// For a command line that asked for a new album or the themes: the usage of those.
constexpr const char* kAlbumUsage =
    "usage: vellumix-cli --new PROJECT --photos DIR [--output DIR] [--theme NAME] [--title TEXT]\n"
    "       vellumix-cli --list-themes\n";
// ASCII only: the log's code page may be CP932, and this text should read the same in any.
constexpr const char* kHelp =
    "usage: vellumix-cli [-H] [--full] [--dry-run] [--prune] PROJECT\n"
    "       vellumix-cli --watch [--serve [ADDRESS:]PORT] [--full] [--prune] PROJECT\n"
    "       vellumix-cli --check PROJECT\n"
    "       vellumix-cli --new PROJECT --photos DIR [--output DIR] [--theme NAME] [--title TEXT]\n"
    "       vellumix-cli --list-themes | --help | --version\n"
    "\n"
    "Builds the album of the Vellumix project file PROJECT (*.prj) once, as the start\n"
    "button of the vellumix window does, and writes the run's log to standard output.\n"
    "Relative paths in the project (folders, and templates named with a \"/\") are\n"
    "taken from the current folder; a template named by a bare file name is found\n"
    "beside the project file.\n"
    "\n"
    "Options:\n"
    "  -H          write the pages only, using the images an earlier run wrote\n"
    "  --full      write every image and thumbnail, also those the build record shows\n"
    "              are already what this run would write\n"
    "  --dry-run   print what the run would do, one line per image with what becomes\n"
    "              of each file (written, already right and left alone, renamed, or\n"
    "              used as it is), and write nothing: no folder, no file, no record;\n"
    "              it ends with the exit status the run would have up to its first\n"
    "              write; with --prune, also what it would remove\n"
    "  --prune     after a finished run, remove the images, thumbnails and pages an\n"
    "              earlier run wrote into this output folder that this run no longer\n"
    "              makes (a photo taken away, a name pattern changed), each with a\n"
    "              line in the log; only files the build record shows are still\n"
    "              exactly as written, and the album's folders they leave empty;\n"
    "              with -H nothing is removed\n"
    "  --watch     build, then keep the album up to date until Ctrl+C: a template\n"
    "              saved makes the pages again, the project file or a photo or\n"
    "              caption file changed makes an incremental build; changes that\n"
    "              come together make one build; each build's log follows a line\n"
    "              naming what changed\n"
    "  --serve [ADDRESS:]PORT\n"
    "              with --watch, serve the album over HTTP at ADDRESS (127.0.0.1\n"
    "              when not given; port 0 picks a free port) and reload the pages\n"
    "              open in a browser after every build; the address is printed on\n"
    "              standard error. Only this machine can see the album unless\n"
    "              ADDRESS says otherwise\n"
    "  --check     check PROJECT's templates and settings instead of building: print\n"
    "              each problem as FILE:LINE: MESSAGE, one line each, and write\n"
    "              nothing; status 0 when there is none, 1 when there are, 2 when\n"
    "              PROJECT cannot be read\n"
    "\n"
    "A new album:\n"
    "  --new PROJECT   write the project file PROJECT for the photos of --photos DIR,\n"
    "                  and copy the theme's templates beside it (they are yours to\n"
    "                  change); builds nothing. Never replaces a file: when PROJECT or\n"
    "                  a template is already there, nothing is written (status 2)\n"
    "  --photos DIR    the folder of JPEG photos (it must hold at least one)\n"
    "  --output DIR    where the album goes; DIR-album beside the photo folder when\n"
    "                  not given\n"
    "  --theme NAME    the theme (grid when not given); see --list-themes\n"
    "  --title TEXT    the album's title (Text1); the photo folder's name when not given\n"
    "  --list-themes   name the themes, each with a line about it, and exit\n"
    "New projects sort the photos by the date they were taken, keep no location in the\n"
    "copies, make copies at most 2560 pixels wide and smooth thumbnails. The theme's\n"
    "language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG: Japanese or English.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "While the run works and standard error is a terminal, a line there shows which\n"
    "image is in work; it is cleared at the end. SIGINT or SIGTERM stops the run\n"
    "after the image in work, as an abort; a second one ends the program at once.\n"
    "\n"
    "Exit status:\n"
    "  0   the run finished; with --watch, it was stopped; with --new, the project was written; "
    "with --check, no\n"
    "      problem was found\n"
    "  1   the run was aborted; the log's last two lines say why and that it stopped;\n"
    "      with --check, problems were found\n"
    "  2   any other failure, a missing or unreadable PROJECT included; the message\n"
    "      is on standard error\n"
    "  64  a usage error\n"
    "\n"
    "Environment:\n"
    "  XDG_CACHE_HOME     build records are kept in $XDG_CACHE_HOME/vellumix/\n"
    "                     (~/.cache/vellumix/ when it is not set)\n"
    "  XDG_DATA_HOME      themes of your own are found in $XDG_DATA_HOME/vellumix/themes/\n"
    "                     (~/.local/share/vellumix/themes/ when it is not set), before\n"
    "                     those installed in " VELLUMIX_THEME_DIR
    "\n"
    "  VELLUMIX_CODEPAGE  utf-8 or 932: the code page of the project, the templates\n"
    "                     and the log; the locale's character set when not set\n"
    "  LC_ALL, LC_CTYPE, LANG  the locale\n"
    "  LANGUAGE, LC_MESSAGES   with LC_ALL and LANG, the language of the log and the\n"
    "                     messages: Japanese under a Japanese or the C locale, else English\n"
    "\n"
    "See also: vellumix(1), and the user guide:\n"
    "  " VELLUMIX_GUIDE_DIR "/en.html (ja.html in Japanese)\n";
constexpr const char* kStandardOutput = "standard output";

// Set from the signal handler, so it must be lock-free.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) { stop_requested.store(true); }

// The first SIGINT or SIGTERM asks the run to stop; SA_RESETHAND puts the default action back,
// so a second one ends the program even if the run is stuck in a slow file system call. A
// signal the program was started with ignored stays ignored: a shell starts a script's
// background jobs with SIGINT ignored, so that Ctrl+C at the terminal stops the script and not
// the builds it left running.
void StopOnSignals() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction inherited = {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &action, nullptr);
  }
}

// A closed standard descriptor would be handed out again by the next open(): a page being
// written as descriptor 1 would receive the log. Each closed one is opened on /dev/null, in
// order, so that open() fills exactly that number. Returns whether standard output was open.
bool FillClosedStandardDescriptors() {
  bool output_open = true;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) output_open = false;
    if (open("/dev/null", O_RDWR) != fd) _exit(kExitFailed);  // nothing sane is left to do
  }
  return output_open;
}

// What the program says and returns when standard output is closed: nothing could be written
// to it, and a run that cannot tell what it did has not done its job.
int OutputClosed() {
  std::fprintf(stderr, "%s: %s\n", kStandardOutput, std::strerror(EBADF));
  return kExitFailed;
}

// --help and --version: `text` on standard output, and the exit status.
int PrintInformation(bool output_open, const std::string& text) {
  if (!output_open) return OutputClosed();
  try {
    vellumix::WriteAndFlush(stdout, kStandardOutput, text);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return kExitFailed;
  }
  return kExitFinished;
}

// What the command line asks for.
struct Command {
  enum class Kind { kBuild, kWatch, kCheck, kNewAlbum, kListThemes, kHelp, kVersion };
  Kind kind = Kind::kBuild;
  vellumix::RunSwitches switches;  // kBuild
  std::string project;             // kBuild, kCheck
  vellumix::NewAlbumRequest album;  // kNewAlbum
  std::string theme;               // kNewAlbum
  std::optional<vellumix::ServeAddress> serve;  // kWatch
};

// The usage said after a usage error: of the form the command line asked for.
enum class Usage { kBuild, kAlbum, kWatch };

// The command `argv` names, or nullopt for a usage error, with `usage` set to the form the
// command line asked for (a new album or the themes, a watch). --help and --version win wherever
// they stand, as they always have; the build's switches and --new's options do not mix.
std::optional<Command> ParseArguments(int argc, char** argv, Usage& usage) {
  usage = Usage::kBuild;
  Command command;
  bool build_switches = false;
  bool new_options = false;
  std::optional<std::string> new_project;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      command.kind = Command::Kind::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.kind = Command::Kind::kVersion;
      return command;
    }
    const bool album_option = arg == "--list-themes" || arg == "--new" || arg == "--photos" ||
                              arg == "--output" || arg == "--theme" || arg == "--title";
    if (album_option) usage = Usage::kAlbum;
    if (usage == Usage::kBuild && (arg == "--watch" || arg == "--serve")) usage = Usage::kWatch;
    if (arg == "-H") {
      command.switches.HtmlOnly = build_switches = true;
    } else if (arg == "--full") {
      command.switches.Incremental = false;
      build_switches = true;
    } else if (arg == "--dry-run") {
      command.switches.DryRun = build_switches = true;
    } else if (arg == "--prune") {
      command.switches.Prune = build_switches = true;
    } else if (arg == "--watch") {
      if (command.kind != Command::Kind::kBuild) return std::nullopt;
      command.kind = Command::Kind::kWatch;
    } else if (arg == "--serve") {
      std::string address;
      if (command.serve || !value(address)) return std::nullopt;
      command.serve = vellumix::ParseServeAddress(address);
      if (!command.serve) return std::nullopt;
    } else if (arg == "--check") {
      if (command.kind != Command::Kind::kBuild) return std::nullopt;
      command.kind = Command::Kind::kCheck;
    } else if (arg == "--list-themes") {
      if (command.kind != Command::Kind::kBuild) return std::nullopt;
      command.kind = Command::Kind::kListThemes;
    } else if (arg == "--new") {
      if (command.kind != Command::Kind::kBuild || new_project) return std::nullopt;
      if (!value(command.album.project) || command.album.project.empty()) return std::nullopt;
      new_project = command.album.project;
      command.kind = Command::Kind::kNewAlbum;
    } else if (arg == "--photos" || arg == "--output" || arg == "--theme" || arg == "--title") {
      new_options = true;
      std::string& into = arg == "--photos"   ? command.album.photos
                          : arg == "--output" ? command.album.output
                          : arg == "--theme"  ? command.theme
                                              : command.album.title;
      if (!value(into)) return std::nullopt;
    } else if (!arg.empty() && arg[0] != '-' && command.project.empty()) {
      command.project = std::string(arg);
    } else {
      return std::nullopt;
    }
  }
  if (command.serve && command.kind != Command::Kind::kWatch) return std::nullopt;
  switch (command.kind) {
    case Command::Kind::kBuild:
      if (new_options || command.project.empty()) return std::nullopt;
      break;
    case Command::Kind::kWatch:
      // Every build of a watch is one that writes; which pages, the changes decide.
      if (new_options || command.project.empty() || command.switches.HtmlOnly ||
          command.switches.DryRun) {
        return std::nullopt;
      }
      break;
    case Command::Kind::kCheck:
      if (new_options || build_switches || command.project.empty()) return std::nullopt;
      break;
    case Command::Kind::kListThemes:
      if (new_options || build_switches || !command.project.empty()) return std::nullopt;
      break;
    case Command::Kind::kNewAlbum:
      if (build_switches || !command.project.empty() || command.album.photos.empty()) {
        return std::nullopt;
      }
      break;
    default:
      break;
  }
  return command;
}

// The code page and the language of the program's texts, from the user's locale.
vellumix::CodePage SetUpLocale() {
  const vellumix::CodePage cp = vellumix::SetUpCodePage();
  vellumix::SetUpTranslations();
  return cp;
}

// --new, --list-themes and --check: what they say, on standard output and standard error.
int RunAlbumCommand(const Command& command) {
  const vellumix::CodePage cp = SetUpLocale();
  vellumix::CommandReport report;
  if (command.kind == Command::Kind::kCheck) {
    report = vellumix::CheckCommand(command.project, cp);
  } else {
    const std::vector<vellumix::Theme> themes =
        vellumix::FindThemes(vellumix::ThemeFolders(), vellumix::UserLanguage());
    report = command.kind == Command::Kind::kListThemes
                 ? vellumix::ListThemes(themes, cp)
                 : vellumix::NewAlbumCommand(command.album, command.theme, themes, cp);
  }
  if (!report.error.empty()) std::fputs(report.error.c_str(), stderr);
  try {
    vellumix::WriteAndFlush(stdout, kStandardOutput, report.out);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return kExitFailed;
  }
  return report.status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool output_open = FillClosedStandardDescriptors();
  // A reader that went away makes writes fail with EPIPE, reported like any other failure to
  // write, instead of ending the program without a word and with the status of a signal.
  signal(SIGPIPE, SIG_IGN);

  Usage usage = Usage::kBuild;
  const std::optional<Command> command = ParseArguments(argc, argv, usage);
  if (!command) {
    std::fputs(usage == Usage::kAlbum   ? kAlbumUsage
               : usage == Usage::kWatch ? kWatchUsage
                                        : kUsage,
               stderr);
    return kExitUsage;
  }
  switch (command->kind) {
    case Command::Kind::kHelp:
      return PrintInformation(output_open, kHelp);
    case Command::Kind::kVersion:
      return PrintInformation(output_open, vellumix::VersionLine("vellumix-cli") + "\n");
    case Command::Kind::kCheck:
    case Command::Kind::kListThemes:
    case Command::Kind::kNewAlbum:
      if (!output_open) return OutputClosed();
      return RunAlbumCommand(*command);
    case Command::Kind::kBuild:
    case Command::Kind::kWatch:
      break;
  }
  const vellumix::RunSwitches switches = command->switches;
  const char* project = command->project.c_str();
  if (!output_open) return OutputClosed();

  const vellumix::CodePage cp = SetUpLocale();  // before strerror: texts in the locale
  // The run would read a project that is not there as one without keys, and abort for want of
  // images, which hides a mistyped name; one it cannot read would fail only after the log has
  // begun. Either is said before anything is written, and the run does not start.
  if (const vellumix::FileRead read = vellumix::TryReadFile(project, vellumix::kMaxIniFileBytes);
      read.outcome != vellumix::FileRead::Outcome::kRead) {
    std::fprintf(stderr, "%s\n", read.error.c_str());
    return kExitFailed;
  }
  vellumix::SetUpMemoryReuse();
  const std::unique_ptr<vellumix::ProgressLine> progress =
      vellumix::ProgressLine::ForStandardError();
  vellumix::CliLog log(stdout, kStandardOutput, progress.get());
  StopOnSignals();
  if (command->kind == Command::Kind::kWatch) {
    return vellumix::WatchCommand({command->project, switches, command->serve}, log, progress.get(),
                                  stop_requested, cp);
  }
  vellumix::RunResult result;
  try {
    result =
        vellumix::RunProject(project, switches, log, vellumix::UserRunOptions(&stop_requested), cp);
    log.Flush();
  } catch (const std::exception& failure) {
    std::string message = failure.what();
    try {
      log.Flush();  // the log as far as it got, then why it ends there
    } catch (const std::exception& output_failure) {
      message = message + "\n" + output_failure.what();
    }
    if (progress) progress->Clear();
    std::fprintf(stderr, "%s\n", message.c_str());
    return kExitFailed;
  }
  if (progress) progress->Clear();
  if (result.end == vellumix::RunEnd::kFinished) return kExitFinished;
  // The log's last lines are fixed texts; what to do next goes beside them, where a script's
  // reader of standard output does not meet it.
  if (const std::string next = vellumix::NextStep(result, project, cp); !next.empty()) {
    std::fprintf(stderr, "%s\n", next.c_str());
  }
  return kExitAborted;
}
