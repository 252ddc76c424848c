// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/text_language.h"

#include <clocale>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/translation.h"

namespace vellumix::testing {

TextLanguage::TextLanguage(std::string_view language) {
  // An unset variable is kept apart from an empty one, so the destructor can unset LANGUAGE
  // instead of setting it to "".
  if (const char* value = std::getenv("LANGUAGE"); value != nullptr) {
    saved_language_variable_ = value;
  }
  // Passing a null locale only queries LC_MESSAGES and changes nothing.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  saved_messages_locale_ = messages != nullptr ? messages : "C";
  language_ = SetUpTranslations(language, CatalogueFolders(ExecutablePath()));
}

TextLanguage::~TextLanguage() {
  // Runs before the restores below, so the saved LANGUAGE and LC_MESSAGES are what remain in
  // force.
  SetUpTranslations("ja", {});
  if (saved_language_variable_) {
    setenv("LANGUAGE", saved_language_variable_->c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
  std::setlocale(LC_MESSAGES, saved_messages_locale_.c_str());
}

}  // namespace vellumix::testing
