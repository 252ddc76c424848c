// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/translation.h"

#include <libintl.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/file_system.h"
#include "platform/user_language.h"

extern char** environ;

namespace vellumix {
namespace {

// Read on every text from any thread; written only by SetUpTranslations, before threads start.
std::atomic<bool> translating{false};
// LANGUAGE as the user set it (nullopt: unset), kept once SetUpTranslations has changed it.
std::optional<std::optional<std::string>> user_language_variable;

// True when gettext, as the environment and LC_MESSAGES stand, finds the catalogue of
// `language`: its header names it.
bool FindsCatalogueOf(const std::string& language) {
  const std::string header = dgettext(kTextDomain, "");
  return header.find("\nLanguage: " + language + "\n") != std::string::npos;
}

std::string CatalogueFolder(const std::vector<std::string>& folders, std::string_view language) {
  for (const std::string& folder : folders) {
    std::error_code ignored;
    const std::string mo = folder + std::string(language) + "/LC_MESSAGES/" + kTextDomain + ".mo";
    if (std::filesystem::is_regular_file(mo, ignored)) return folder;
  }
  return std::string();
}

}  // namespace

std::vector<std::string> CatalogueFolders(const std::string& executable_path) {
  const size_t slash = executable_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : executable_path.substr(0, slash + 1);
  return {folder + "locale/", folder + "../share/locale/"};
}

std::string SetUpTranslations(std::string_view language, const std::vector<std::string>& folders) {
  const auto has_catalogue = [&](std::string_view name) {
    return !CatalogueFolder(folders, name).empty();
  };
  std::string chosen(language);
  if (chosen.empty())
    chosen = UserLanguage([](const char* name) { return std::getenv(name); }, has_catalogue);
  if (chosen != "ja" && !has_catalogue(chosen)) chosen = "en";
  const std::string folder = chosen == "ja" ? std::string() : CatalogueFolder(folders, chosen);
  if (folder.empty()) {
    translating = false;
    return "ja";
  }
  bindtextdomain(kTextDomain, folder.c_str());
  // The texts come back as they are in the catalogue, UTF-8 like the source's, whatever
  // LC_CTYPE says; Native then brings them into the code page as it does every other text.
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  translating = true;
  if (FindsCatalogueOf(chosen)) return chosen;
  // gettext finds a catalogue by the locale's name, and the user's locale need not name the
  // chosen language (a setting, or German falling back to English) nor even be installed. The
  // chosen language is named in LANGUAGE instead, which glibc reads only when LC_MESSAGES is
  // not the C locale: C.UTF-8 is built into glibc and keeps messages untranslated otherwise.
  if (!user_language_variable) {
    const char* value = std::getenv("LANGUAGE");
    user_language_variable.emplace(value != nullptr ? std::optional<std::string>(value)
                                                    : std::nullopt);
  }
  setenv("LANGUAGE", chosen.c_str(), 1);
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages == nullptr || std::strcmp(messages, "C") == 0 ||
      std::strcmp(messages, "POSIX") == 0) {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  return chosen;
}

std::string SetUpTranslations(std::string_view language) {
  return SetUpTranslations(language, CatalogueFolders(ExecutablePath()));
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (user_language_variable && std::strncmp(*variable, "LANGUAGE=", 9) == 0) continue;
    variables.emplace_back(*variable);
  }
  if (user_language_variable && *user_language_variable) {
    variables.push_back("LANGUAGE=" + **user_language_variable);
  }
  return variables;
}

const char* Tr(const char* japanese) {
  return translating ? dgettext(kTextDomain, japanese) : japanese;
}

const char* TrN(const char* japanese, const char* japanese_plural, unsigned long n) {
  return translating ? dngettext(kTextDomain, japanese, japanese_plural, n) : japanese;
}

}  // namespace vellumix
