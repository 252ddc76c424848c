// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/field_values.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace vellumix {

namespace {

// `text` with the placeholders of `values` replaced, or nothing when it holds none: most lines
// of a page hold no placeholder, and are then neither copied nor reallocated.
std::optional<std::string> Replaced(std::string_view text, const FieldValues& values, CodePage cp) {
  // Most bytes of a page start no placeholder; only those that can are compared.
  std::array<bool, 256> starts{};
  for (const FieldValue& field : values) {
    if (!field.placeholder.empty()) starts[static_cast<unsigned char>(field.placeholder[0])] = true;
  }
  std::optional<std::string> out;
  size_t copied = 0;  // bytes of `text` before this position are in `out`
  size_t i = 0;
  while (i < text.size()) {
    if (IsLeadByte(static_cast<unsigned char>(text[i]), cp)) {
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
    if (match == nullptr) {
      ++i;
      continue;
    }
    if (!out) {
      out.emplace();
      out->reserve(text.size());
    }
    out->append(text.substr(copied, i - copied));
    out->append(match->value);
    i += match->placeholder.size();
    copied = i;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

const std::string* FindField(const FieldValues& values, std::string_view placeholder) {
  for (const FieldValue& field : values) {
    if (field.placeholder == placeholder) return &field.value;
  }
  return nullptr;
}

std::string ReplaceFields(std::string_view text, const FieldValues& values, CodePage cp) {
  std::optional<std::string> replaced = Replaced(text, values, cp);
  return replaced ? std::move(*replaced) : std::string(text);
}

void ReplaceFieldsInLines(LineList& lines, const FieldValues& values, CodePage cp) {
  if (values.empty()) return;
  for (size_t k = 0; k < lines.Count(); ++k) {
    if (std::optional<std::string> replaced = Replaced(lines[k], values, cp)) {
      lines[k] = std::move(*replaced);
    }
  }
}

}  // namespace vellumix
