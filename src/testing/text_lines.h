// SPDX-License-Identifier: GPL-2.0-or-later
// Texts made of lines: expected logs and pages written out line by line, and output split back
// into its lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix::testing {

// Each line followed by "\n", as the CLI prints its log.
std::string LogText(std::initializer_list<std::string_view> lines);
// Each line followed by CR LF, as every page is written.
std::string PageText(std::initializer_list<std::string_view> lines);

// `text` cut at each "\n", which is dropped. A last line without one counts; a final "\n" does
// not start another, empty, line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace vellumix::testing
