// SPDX-License-Identifier: GPL-2.0-or-later
// Placeholders whose values differ from photo to photo, filled all at once: a value put into a
// page is never searched again, so text from a photo that looks like a placeholder stays text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/line_list.h"

namespace vellumix {

// One placeholder and its value on a page or in a cell.
struct FieldValue {
  std::string placeholder;  // with its dollar signs: "$TITLE$"
  std::string value;        // ready for the page: escaped and in the active code page

  bool operator==(const FieldValue&) const = default;
};
using FieldValues = std::vector<FieldValue>;

// The value of `placeholder` among `values`, or nullptr when it is none of them. The pointer
// lives as long as `values` is not changed.
const std::string* FindField(const FieldValues& values, std::string_view placeholder);

// `text` with every placeholder of `values` replaced in a single pass from left to right: where
// two could start at one position the one listed first wins, a match never starts on a trail
// byte, and the bytes of an inserted value are not searched again. With each placeholder
// distinct from the others, this is a ReplaceAll per placeholder, except that no value is
// looked into.
std::string ReplaceFields(std::string_view text, const FieldValues& values,
                          CodePage cp = ActiveCodePage());

// ReplaceFields on each line. Placeholders hold no line break, so none is found across lines.
void ReplaceFieldsInLines(LineList& lines, const FieldValues& values,
                          CodePage cp = ActiveCodePage());

}  // namespace vellumix
