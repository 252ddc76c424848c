// SPDX-License-Identifier: GPL-2.0-or-later
// The program's texts in the user's language, through GNU gettext. The texts in the source are
// Japanese, the program's own language, and are the catalogue's message ids as they stand; each
// other language is a catalogue, vellumix.mo, made from po/<language>.po. Until
// SetUpTranslations has chosen a language other than Japanese every text is its message id, so a
// Japanese user, scripts under the C locale and the unit tests see the texts of the source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumix {

// The text domain: the catalogues are <folder>/<language>/LC_MESSAGES/vellumix.mo.
inline constexpr const char* kTextDomain = "vellumix";

// Where catalogues are looked for, in this order: locale/ beside the executable at
// `executable_path`, as a build tree has them, then ../share/locale/ from its folder, as
// installed.
std::vector<std::string> CatalogueFolders(const std::string& executable_path);

// Chooses the language of the program's texts and returns it: `language` when it is not empty
// (a setting: "ja", "en", ...), else the user's language from the locale variables (UserLanguage);
// a language without a catalogue in `folders` gives English, and English without a catalogue
// gives Japanese. Japanese turns translation off again. Main calls it once, after SetUpCodePage
// and before any thread starts or any text is made: when gettext would not find the chosen
// catalogue by the user's locale it sets LANGUAGE, and LC_MESSAGES when that is C.
std::string SetUpTranslations(std::string_view language, const std::vector<std::string>& folders);
// The same with the folders of the running program.
std::string SetUpTranslations(std::string_view language = {});

// The environment for a program this one starts (the editor), as "NAME=value": the process's
// own, with LANGUAGE as the user set it, whatever SetUpTranslations did to it.
std::vector<std::string> ChildEnvironment();

// `japanese` in the chosen language, as UTF-8 (pass it to Native or FormatMessage like any
// source text); `japanese` itself when no translation is in use or the catalogue lacks it. The
// result lives as long as the program. Safe to call from any thread.
const char* Tr(const char* japanese);
// The form of a text with a number that suits `n`, by the catalogue's plural rule. Japanese has
// one form: `japanese` is returned whatever `n`; `japanese_plural` is the same text, for the
// catalogue's tools.
const char* TrN(const char* japanese, const char* japanese_plural, unsigned long n);

}  // namespace vellumix
