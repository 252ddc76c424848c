// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"
#include "testing/text_language.h"

namespace vellumix {
namespace {

// The locale variables as a test names them, the others unset, and all as they were after.
class LocaleVariables {
 public:
  explicit LocaleVariables(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name); value != nullptr) saved_[name] = value;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~LocaleVariables() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> saved_;
};

// Each row is what a user has set; the language is the one the program then speaks, found through
// the build's catalogues and gettext itself, whatever locales this machine has installed.
TEST(Translation, ChoosesTheLanguageFromTheSettingAndTheLocale) {
  const struct {
    std::map<std::string, std::string> env;
    const char* setting;
    const char* language;
    const char* started;  // the second line of a build's log
  } cases[] = {
      {{}, "", "ja", "作成開始"},
      {{{"LANG", "C"}}, "", "ja", "作成開始"},
      {{{"LANG", "C.UTF-8"}}, "", "ja", "作成開始"},
      {{{"LANG", "ja_JP.UTF-8"}}, "", "ja", "作成開始"},
      {{{"LANG", "en_US.UTF-8"}}, "", "en", "Build started"},
      {{{"LANG", "de_DE.UTF-8"}}, "", "en", "Build started"},  // no catalogue: English
      {{{"LANGUAGE", "en:ja"}, {"LANG", "ja_JP.UTF-8"}}, "", "en", "Build started"},
      {{{"LANGUAGE", "de:ja"}, {"LANG", "en_US.UTF-8"}}, "", "ja", "作成開始"},
      {{{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, "", "ja", "作成開始"},  // ignored under C
      {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, "", "en", "Build started"},
      {{{"LANG", "ja_JP.UTF-8"}}, "en", "en", "Build started"},  // the setting over the locale
      {{{"LANG", "en_US.UTF-8"}}, "ja", "ja", "作成開始"},
      {{{"LANG", "ja_JP.UTF-8"}}, "fr", "en", "Build started"},
  };
  for (const auto& c : cases) {
    const LocaleVariables env(c.env);
    // As a program starts: C, then the user's locale as SetUpCodePage adopts it, which stays C
    // when that locale is not installed.
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_ALL, "");
    std::string context = std::string("setting \"") + c.setting + "\",";
    for (const auto& [name, value] : c.env)
      context.append(" ").append(name).append("=").append(value);
    const testing::TextLanguage language(c.setting);
    EXPECT_EQ(c.language, language.language()) << context;
    EXPECT_STREQ(c.started, Tr("作成開始")) << context;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(Translation, WithoutCataloguesEveryTextIsJapanese) {
  const testing::TempDir empty;
  EXPECT_EQ("ja", SetUpTranslations("en", {empty.Root() + "/"}));
  EXPECT_STREQ("作成開始", Tr("作成開始"));
}

TEST(Translation, PluralFormsComeFromTheCatalogue) {
  const struct {
    unsigned long n;
    const char* japanese;
    const char* english;
  } cases[] = {
      {0, "写真 0 枚", "0 photos"}, {1, "写真 1 枚", "1 photo"}, {12, "写真 12 枚", "12 photos"}};
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.n);
    EXPECT_EQ(c.japanese, FormatMessage(TrN("写真 %d 枚", "写真 %d 枚", c.n), {n})) << c.n;
    const testing::TextLanguage english("en");
    EXPECT_EQ(c.english, FormatMessage(TrN("写真 %d 枚", "写真 %d 枚", c.n), {n})) << c.n;
  }
}

// The catalogue gives UTF-8 whatever the locale's character set, and the code page conversion
// happens once, in FormatMessage, as for the Japanese texts: "×" is one CP932 character.
TEST(Translation, TranslatedTextsReachTheCodePageConvertedOnce) {
  const testing::TextLanguage english("en");
  EXPECT_EQ(
      "[Thumbnail] Percent=-5 is negative, so the thumbnails are 1\x81\x7E"
      "1 pixel",
      FormatMessage(
          Tr("[Thumbnail] Percent=%s は負の値のため、サムネイルは 1×1 ピクセルになります"), {"-5"},
          CodePage::kCp932));
}

}  // namespace
}  // namespace vellumix
