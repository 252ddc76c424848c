// SPDX-License-Identifier: GPL-2.0-or-later
// The language the user reads, from the locale variables, for the texts that come in more than
// one language (the themes' templates and descriptions).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vellumix {

// Looks up an environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// "ja" or "en", read as gettext reads a message language: the locale is the first non-empty
// of LC_ALL, LC_MESSAGES and LANG. Under the C or POSIX locale (or none) the program speaks its
// own language, Japanese, and LANGUAGE is not looked at. Otherwise the first entry of the
// colon-separated LANGUAGE list that is Japanese or English decides, else the locale's own
// language; a language Vellumix has no texts for gives English.
std::string UserLanguage(const EnvironmentLookup& lookup);
std::string UserLanguage();  // from the process's environment

// The same choice among the languages `has_texts` accepts ("ja", "en", "fr": the part of a
// locale or LANGUAGE entry before any "_", "." or "@"), Japanese always among them; "en" when
// none of the user's languages has texts.
std::string UserLanguage(const EnvironmentLookup& lookup,
                         const std::function<bool(std::string_view)>& has_texts);

}  // namespace vellumix
