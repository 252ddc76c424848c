// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/pages.h"

#include <string>

#include "builder/thumbnail_table.h"
#include "platform/byte_string.h"
#include "template/conditional_blocks.h"
#include "userfunc/userfunc.h"

namespace vellumix {

std::string PageName(std::string_view image_name, std::string_view html_ext, CodePage cp) {
  const size_t slash = FindLastByte(image_name, '/', cp);
  const size_t dot = FindLastByte(image_name, '.', cp);
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(has_extension ? image_name.substr(0, dot) : image_name) +
         std::string(html_ext);
}

void StartImagePage(const LineList& image_template, size_t j, size_t count,
                    const std::string& image_name, LineList& page, CodePage cp) {
  page.Clear();
  if (image_template.Empty()) return;
  page = image_template;
  ApplyConditionalBlocks(page, j == 0, j + 1 == count);
  ReplaceInLines(page, "$CUR_P$", std::to_string(j + 1), cp);
  ReplaceInLines(page, "$TOTAL_P$", std::to_string(count), cp);
  ReplaceInLines(page, "$IMG_FNAME$", image_name, cp);
}

void FinishImagePage(LineList& page, const ImagePageValues& values, const NameSettings& names,
                     CodePage cp) {
  const LineList& image_names = *values.image_names;
  const size_t j = values.j;
  const size_t count = image_names.Count();
  auto page_of = [&](size_t i) { return PageName(image_names[i], names.HtmlExt, cp); };

  const std::string& image_name = image_names[j];
  ReplaceInLines(page, "$IMG_SRC$",
                 names.ImgDirName.empty() ? "../" + image_name
                                          : "../" + names.ImgDirName + "/" + image_name,
                 cp);
  ReplaceInLines(page, "$IMG_WIDTH$", std::to_string(values.facts.width), cp);
  ReplaceInLines(page, "$IMG_HEIGHT$", std::to_string(values.facts.height), cp);
  ReplaceInLines(page, "$IMG_FNAME$", image_name, cp);
  ReplaceInLines(page, "$IMG_FSIZE$", Kilobytes(values.facts.file_size), cp);
  if (j > 0) ReplaceInLines(page, "$PREV_PAGE$", page_of(j - 1), cp);
  ReplaceInLines(page, "$INDEX_PAGE$", "../" + names.IndexName + names.HtmlExt, cp);
  if (j + 1 < count) ReplaceInLines(page, "$NEXT_PAGE$", page_of(j + 1), cp);
  ReplaceInLines(page, "$FIRST_PAGE$", page_of(0), cp);
  ReplaceInLines(page, "$LAST_PAGE$", page_of(count - 1), cp);
}

void WriteImagePage(const LineList& page, const std::string& page_name,
                    const OutputLayout& layout, RunLog& log, CodePage cp) {
  if (page.Empty()) return;
  page.SaveToFile(layout.ImagePageFile(page_name));
  log.AppendToLastLine(Native("/  →", cp) + page_name);
}

void WriteMenuAndBlankPages(const LineList& menu_page, const LineList& blank_page,
                            LineList& index_template, const OutputLayout& layout, RunLog& log,
                            CodePage cp) {
  if (!menu_page.Empty()) {
    const std::string name = layout.MenuPageName();
    menu_page.SaveToFile(layout.MenuPageFile());
    log.AddLine(Native("→ ", cp) + name);
    ReplaceInLines(index_template, "$MENU_PAGE$", name, cp);
  }
  if (!blank_page.Empty()) {
    const std::string name = layout.BlankPageName();
    blank_page.SaveToFile(layout.BlankPageFile());
    log.AddLine(Native("→ ", cp) + name);
    ReplaceInLines(index_template, "$BLANK_PAGE$", name, cp);
  }
}

std::string WriteIndexPage(LineList& index_template, const LineList& image_names,
                           const NameSettings& names, const OutputLayout& layout, RunLog& log,
                           CodePage cp) {
  ReplaceInLines(index_template, "$FIRST_PAGE$", PageName(image_names[0], names.HtmlExt, cp), cp);
  ReplaceInLines(index_template, "$LAST_PAGE$",
                 PageName(image_names[image_names.Count() - 1], names.HtmlExt, cp), cp);
  std::string path = layout.IndexPageFile();
  index_template.SaveToFile(path);
  log.AddLine(Native("→ ", cp) + layout.IndexPageName());
  return path;
}

}  // namespace vellumix
