// SPDX-License-Identifier: GPL-2.0-or-later
// The bash completions of data/bash-completion/, sourced into a bash whose completion function
// is called as bash calls it: with COMP_WORDS and COMP_CWORD set, the replies read from
// COMPREPLY. Each runs twice: in a plain bash, and after bash-completion's own helpers, which the
// files use when they are there, as they are in a shell that completes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "testing/cli_runner.h"
#include "testing/temp_dir.h"

namespace vellumix::testing {
namespace {

using ::testing::ElementsAreArray;

constexpr const char* kBash = "/bin/bash";
constexpr const char* kHelpers = "/usr/share/bash-completion/bash_completion";
// $1 the helpers or "", $2 the completion file, $3 the function, the rest the words, the cursor
// in the last one.
constexpr const char* kCallCompletion = R"(
[[ -z $1 ]] || source "$1" || exit 1
source "$2" || exit 1
function=$3
shift 3
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$function"
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
)";

std::string CompletionFile(const std::string& command) {
  return std::string(VELLUMIX_SOURCE_DIR) + "/data/bash-completion/" + command;
}

// Without the helpers, and with them when they are installed.
std::vector<bool> HelperVariants() {
  if (std::filesystem::exists(kHelpers)) return {false, true};
  std::cerr << "bash-completion is not installed: its helpers are left out\n";
  return {false};
}

// A folder with projects, other files and folders, one of them named like a project.
class CompletionTest : public ::testing::Test {
 protected:
  CompletionTest() {
    dir_.WriteFile("a.prj", "");
    dir_.WriteFile("B.PRJ", "");
    dir_.WriteFile("notes.txt", "");
    dir_.WriteFile("photos/trip.prj", "");
    dir_.WriteFile("photos/a.jpg", "");
    dir_.MakeDir("my album");
    dir_.MakeDir("x.prj");
  }

  // The replies of `function` from `command`'s file for the command line `words`, sorted and
  // without duplicates, as the shell shows them.
  std::vector<std::string> Complete(bool helpers, const std::string& command,
                                    const std::string& function,
                                    const std::vector<std::string>& words,
                                    const Environment& env = {}) {
    std::vector<std::string> args = {"--norc",
                                     "--noprofile",
                                     "-c",
                                     kCallCompletion,
                                     "bash",
                                     helpers ? kHelpers : "",
                                     CompletionFile(command),
                                     function};
    args.insert(args.end(), words.begin(), words.end());
    const CliResult r = RunProgram(kBash, dir_.Root(), args, env);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    std::vector<std::string> replies = r.lines;
    std::sort(replies.begin(), replies.end());
    replies.erase(std::unique(replies.begin(), replies.end()), replies.end());
    return replies;
  }

  TempDir dir_;
};

struct Case {
  std::vector<std::string> words;
  std::vector<std::string> replies;
};

const std::vector<std::string> kProjectsAndFolders = {"B.PRJ", "a.prj", "my album", "photos",
                                                      "x.prj"};

TEST_F(CompletionTest, VellumixCli) {
  const Case cases[] = {
      {{"vellumix-cli", ""}, kProjectsAndFolders},
      {{"vellumix-cli", "-"},
       {"--check", "--dry-run", "--full", "--help", "--list-themes", "--new", "--prune",
        "--version", "--watch", "-H"}},
      {{"vellumix-cli", "--"},
       {"--check", "--dry-run", "--full", "--help", "--list-themes", "--new", "--prune",
        "--version", "--watch"}},
      // the first word alone may ask for help
      {{"vellumix-cli", "-H", "-"}, {"--dry-run", "--full", "--prune"}},
      {{"vellumix-cli", "--full", "-H", "-"}, {"--dry-run", "--prune"}},
      {{"vellumix-cli", "--full", "-H", "--dry-run", "-"}, {"--prune"}},
      {{"vellumix-cli", "--full", "-H", "--dry-run", "--prune", "-"}, {}},
      {{"vellumix-cli", "--prune", "--p"}, {}},
      {{"vellumix-cli", "-H", "m"}, {"my album"}},
      {{"vellumix-cli", "p"}, {"photos"}},
      {{"vellumix-cli", "photos/"}, {"photos/trip.prj"}},  // no other files
      {{"vellumix-cli", "n"}, {}},
      {{"vellumix-cli", "a.prj", ""}, {}},  // one project per run
      {{"vellumix-cli", "a.prj", "--"}, {"--dry-run", "--full", "--prune", "--watch"}},
      // --watch goes with neither -H nor --dry-run; --serve follows it and takes a value.
      {{"vellumix-cli", "--watch", "-"}, {"--full", "--prune", "--serve"}},
      {{"vellumix-cli", "--watch", "--serve", ""}, {}},
      {{"vellumix-cli", "--watch", "--serve", "0", "p"}, {"photos"}},
      {{"vellumix-cli", "--watch", "--serve", "0", "--full", "-"}, {"--prune"}},
      {{"vellumix-cli", "--help", ""}, {}},
      {{"vellumix-cli", "-h", "-"}, {}},
      {{"vellumix-cli", "--version", ""}, {}},
      // --check takes one project and mixes with nothing else.
      {{"vellumix-cli", "--check", ""}, kProjectsAndFolders},
      {{"vellumix-cli", "--check", "p"}, {"photos"}},
      {{"vellumix-cli", "--check", "a.prj", ""}, {}},
      {{"vellumix-cli", "--check", "-"}, {}},
      {{"vellumix-cli", "--check", "a.prj", "-"}, {}},
      {{"vellumix-cli", "-H", "--c"}, {}},
  };
  for (const bool helpers : HelperVariants()) {
    for (const Case& c : cases) {
      EXPECT_THAT(Complete(helpers, "vellumix-cli", "_vellumix_cli", c.words),
                  ElementsAreArray(c.replies))
          << ::testing::PrintToString(c.words) << (helpers ? " with the helpers" : "");
    }
  }
}

// --new takes a project file, --photos and --output folders, --theme a name the program lists.
TEST_F(CompletionTest, VellumixCliNewAlbum) {
  dir_.WriteFile("data/vellumix/themes/plain/theme.ini", "[ja]\nTitle=Plain\n");
  dir_.WriteFile("data/vellumix/themes/plain/ja/index.tpl.htm", "");
  dir_.WriteFile("data/vellumix/themes/plain/ja/image.tpl.htm", "");
  const std::string cli_folder = std::filesystem::path(VELLUMIX_CLI).parent_path().string();
  const char* path = std::getenv("PATH");
  const Environment env = {{"PATH", cli_folder + ":" + (path != nullptr ? path : "")},
                           {"XDG_DATA_HOME", dir_.Path("data")},
                           {"HOME", dir_.Root()},
                           {"LANG", "C"}};
  const std::vector<std::string> folders = {"data", "my album", "photos", "x.prj"};
  const Case cases[] = {
      {{"vellumix-cli", "--new", ""}, {"B.PRJ", "a.prj", "data", "my album", "photos", "x.prj"}},
      {{"vellumix-cli", "--new", "n.prj", "-"}, {"--output", "--photos", "--theme", "--title"}},
      {{"vellumix-cli", "--new", "n.prj", "--photos", ""}, folders},
      {{"vellumix-cli", "--new", "n.prj", "--photos", "photos", "--output", "m"}, {"my album"}},
      {{"vellumix-cli", "--new", "n.prj", "--photos", "photos", "--"},
       {"--output", "--theme", "--title"}},
      {{"vellumix-cli", "--new", "n.prj", "--theme", "p"}, {"plain"}},
      {{"vellumix-cli", "--new", "n.prj", "--title", ""}, {}},
      {{"vellumix-cli", "--new", "n.prj", ""}, {}},  // no project to build besides
      {{"vellumix-cli", "--list-themes", ""}, {}},
      {{"vellumix-cli", "--list-themes", "-"}, {}},
  };
  for (const bool helpers : HelperVariants()) {
    for (const Case& c : cases) {
      EXPECT_THAT(Complete(helpers, "vellumix-cli", "_vellumix_cli", c.words, env),
                  ElementsAreArray(c.replies))
          << ::testing::PrintToString(c.words) << (helpers ? " with the helpers" : "");
    }
  }
}

TEST_F(CompletionTest, Vellumix) {
  const Case cases[] = {
      {{"vellumix", ""}, kProjectsAndFolders},
      {{"vellumix", "-"}, {"--help", "--version", "-H", "-S"}},
      {{"vellumix", "a.prj", "-"}, {"-H", "-S"}},
      {{"vellumix", "-s", "-"}, {}},  // -H and -S exclude each other, in either case
      {{"vellumix", "-h", "-"}, {}},
      {{"vellumix", "-S", ""}, kProjectsAndFolders},
      {{"vellumix", "-H", "x"}, {"x.prj"}},
      {{"vellumix", "photos/t"}, {"photos/trip.prj"}},
      {{"vellumix", "--help", ""}, {}},
      {{"vellumix", "--version", "-"}, {}},
  };
  for (const bool helpers : HelperVariants()) {
    for (const Case& c : cases) {
      EXPECT_THAT(Complete(helpers, "vellumix", "_vellumix", c.words), ElementsAreArray(c.replies))
          << ::testing::PrintToString(c.words) << (helpers ? " with the helpers" : "");
    }
  }
}

// Sourcing a file is what installs it: the function must be bound to its command.
TEST_F(CompletionTest, EachFileCompletesItsCommand) {
  for (const auto& [command, binding] :
       {std::pair{"vellumix-cli", "complete -F _vellumix_cli vellumix-cli"},
        std::pair{"vellumix", "complete -F _vellumix vellumix"}}) {
    const CliResult r =
        RunProgram(kBash, dir_.Root(),
                   {"--norc", "--noprofile", "-c", "source \"$1\" && complete -p \"$2\"", "bash",
                    CompletionFile(command), command});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string(binding) + "\n", r.out);
  }
}

}  // namespace
}  // namespace vellumix::testing
