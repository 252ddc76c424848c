// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/field_values.h"

#include <array>
#include <string>

namespace vellumix {

const std::string* FindField(const FieldValues& values, std::string_view placeholder) {
  for (const FieldValue& field : values) {
    if (field.placeholder == placeholder) return &field.value;
  }
  return nullptr;
}

std::string ReplaceFields(std::string_view text, const FieldValues& values, CodePage cp) {
  // Most bytes of a page start no placeholder; only those that can are compared.
  std::array<bool, 256> starts{};
  for (const FieldValue& field : values) {
    if (!field.placeholder.empty()) starts[static_cast<unsigned char>(field.placeholder[0])] = true;
  }
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (IsLeadByte(static_cast<unsigned char>(text[i]), cp)) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    const FieldValue* match = nullptr;
    if (starts[static_cast<unsigned char>(text[i])]) {
      const std::string_view rest = text.substr(i);
      for (const FieldValue& field : values) {
        if (!field.placeholder.empty() && rest.starts_with(field.placeholder)) {
          match = &field;
          break;
        }
      }
    }
    if (match != nullptr) {
      out += match->value;
      i += match->placeholder.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

void ReplaceFieldsInLines(LineList& lines, const FieldValues& values, CodePage cp) {
  if (values.empty()) return;
  for (size_t k = 0; k < lines.Count(); ++k) lines[k] = ReplaceFields(lines[k], values, cp);
}

}  // namespace vellumix
