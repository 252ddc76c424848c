// SPDX-License-Identifier: GPL-2.0-or-later
// The program's texts in another language for the length of a test, from the catalogues the
// build compiled beside the test programs, as the programs themselves find theirs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumix::testing {

// Chooses `language` (SetUpTranslations) while it lives; Japanese, LANGUAGE and LC_MESSAGES as
// they were, after. The language in use is language().
class TextLanguage {
 public:
  explicit TextLanguage(std::string_view language);
  ~TextLanguage();
  TextLanguage(const TextLanguage&) = delete;
  TextLanguage& operator=(const TextLanguage&) = delete;

  const std::string& language() const { return language_; }

 private:
  std::optional<std::string> saved_language_variable_;
  std::string saved_messages_locale_;
  std::string language_;
};

}  // namespace vellumix::testing
