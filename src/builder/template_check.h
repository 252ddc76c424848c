// SPDX-License-Identifier: GPL-2.0-or-later
// The line checks of the template checker: placeholders and marker lines of one template, judged
// by the rules a build fills that template with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/project_check.h"
#include "platform/code_page.h"
#include "platform/line_list.h"

namespace vellumix {

// The four templates of a project.
enum class TemplateKind { kIndex, kImage, kMenu, kBlank };

// What the project says that decides how a template is filled.
struct TemplateFacts {
  bool has_thumbnail = false;      // a [Thumbnail] section with keys
  bool has_menu = false;           // MenuPage is named
  bool has_blank = false;          // BlankPage is named
  std::vector<std::string> texts;  // Text1 .. Text10 as a build reads them
  std::vector<bool> text_given;    // whether each TextN key is in the project at all
};

// The problems of a template's lines, each with its line number and no file. The user texts go
// in first, as a build puts them in, so a text that reads as a marker line acts as one.
std::vector<CheckFinding> CheckTemplateLines(const LineList& lines, TemplateKind kind,
                                             const TemplateFacts& facts,
                                             CodePage cp = ActiveCodePage());


}  // namespace vellumix
