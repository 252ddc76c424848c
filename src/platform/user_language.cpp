// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/user_language.h"

#include <cstdlib>

namespace vellumix {
namespace {

// The language of a locale or LANGUAGE entry ("ja_JP.UTF-8", "en", "en_GB") when we have texts
// for it, "" for any other.
std::string KnownLanguage(std::string_view entry,
                          const std::function<bool(std::string_view)>& has_texts) {
  const std::string_view language = entry.substr(0, entry.find_first_of("_.@"));
  if (!language.empty() && (language == "ja" || has_texts(language))) {
    return std::string(language);
  }
  return std::string();
}

bool IsPlainLocale(std::string_view locale) {
  const std::string_view base = locale.substr(0, locale.find('.'));
  return base.empty() || base == "C" || base == "POSIX";
}

}  // namespace

std::string UserLanguage(const EnvironmentLookup& lookup) {
  return UserLanguage(lookup, [](std::string_view language) { return language == "en"; });
}

std::string UserLanguage(const EnvironmentLookup& lookup,
                         const std::function<bool(std::string_view)>& has_texts) {
  const auto value = [&](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
  };
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(name);
    if (!locale.empty()) break;
  }
  // The program's own texts are Japanese: scripts and tests run under C, and see them as ever.
  if (IsPlainLocale(locale)) return "ja";
  std::string_view list = value("LANGUAGE");
  while (!list.empty()) {
    const size_t colon = list.find(':');
    std::string known = KnownLanguage(list.substr(0, colon), has_texts);
    if (!known.empty()) return known;
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  std::string known = KnownLanguage(locale, has_texts);
  return known.empty() ? std::string("en") : known;
}

std::string UserLanguage() {
  return UserLanguage([](const char* name) { return std::getenv(name); });
}

}  // namespace vellumix
