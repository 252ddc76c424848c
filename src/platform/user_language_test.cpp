// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/user_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vellumix {
namespace {

// Each row is an environment and the language UserLanguage must choose from it with its default
// texts, which are Japanese and English only, so "de" or "fr" count as languages without texts.
TEST(UserLanguageTest, FollowsTheLocaleVariablesAsGettextDoes) {
  struct Case {
    // Printed with a failing expectation, to name the row.
    const char* what;
    // The only variables set; every other name reads as unset.
    std::map<std::string, std::string> env;
    const char* language;
  } cases[] = {
      {"nothing set: the program's own language", {}, "ja"},
      {"C", {{"LANG", "C"}}, "ja"},
      {"C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, "ja"},
      {"POSIX", {{"LANG", "POSIX"}}, "ja"},
      {"Japanese", {{"LANG", "ja_JP.UTF-8"}}, "ja"},
      {"English", {{"LANG", "en_US.UTF-8"}}, "en"},
      {"a language without texts", {{"LANG", "de_DE.UTF-8"}}, "en"},
      {"LC_ALL over LANG", {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
      {"LC_MESSAGES over LANG", {{"LC_MESSAGES", "ja_JP.eucJP"}, {"LANG", "en_US"}}, "ja"},
      {"an empty LC_ALL does not count", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en"},
      {"LANGUAGE over the locale", {{"LANGUAGE", "en:ja"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
      {"LANGUAGE skips what it has no texts for",
       {{"LANGUAGE", "de:fr:ja"}, {"LANG", "en_US.UTF-8"}}, "ja"},
      {"LANGUAGE of unknown languages only", {{"LANGUAGE", "de"}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
      {"LANGUAGE is ignored under C", {{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, "ja"},
      {"a modifier", {{"LANG", "en@euro"}}, "en"},
  };
  for (const Case& c : cases) {
    // Stands in for getenv: nullptr for a name the row lacks, so an empty LC_ALL in a row is set
    // but empty, which UserLanguage skips as it skips an unset one.
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    // A fresh lookup per row keeps rows from sharing variables.
    EXPECT_EQ(c.language, UserLanguage(lookup)) << c.what;
  }
}

}  // namespace
}  // namespace vellumix
