// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/pages.h"

#include <string>

#include "builder/thumbnail_table.h"
#include "platform/byte_string.h"
#include "template/conditional_blocks.h"
#include "userfunc/userfunc.h"

namespace vellumix {

// A page whose text is what the file already holds is left alone with its times: a re-run that
// changes nothing writes nothing, and upload tools that go by times upload nothing.
FileId SavePage(const LineList& page, const std::string& path) {
  // The identity of the file at `path` is returned both when the bytes are written and when the
  // file already held them.
  return WriteChangedFileBytes(path, page.Text());
}

// A "." counts as the extension only when it comes after the last "/". So "dir.v/a" has no
// extension and becomes "dir.v/a.htm", while "dir/a.b.jpg" becomes "dir/a.b.htm".
std::string PageName(std::string_view image_name, std::string_view html_ext, CodePage cp) {
  const size_t slash = FindLastByte(image_name, '/', cp);
  const size_t dot = FindLastByte(image_name, '.', cp);
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(has_extension ? image_name.substr(0, dot) : image_name) +
         std::string(html_ext);
}

void StartImagePage(const LineList& image_template, size_t j, size_t count,
                    const std::string& image_name, const FieldValues& photo, LineList& page,
                    CodePage cp) {
  // Clearing first means an empty template leaves an empty page, which the writing step then
  // skips.
  page.Clear();
  if (image_template.Empty()) return;
  page = image_template;
  // Blocks are resolved before any placeholder is replaced. IF_FIRST and the last-page test go by
  // position (`j == 0`, `j + 1 == count`), and the IF $NAME$ blocks go by `photo`.
  ApplyConditionalBlocks(page, j == 0, j + 1 == count, photo);
  // `j` counts from zero but is shown from one: job 0 of 3 gives "1/3".
  ReplaceInLines(page, "$CUR_P$", std::to_string(j + 1), cp);
  ReplaceInLines(page, "$TOTAL_P$", std::to_string(count), cp);
  ReplaceInLines(page, "$IMG_FNAME$", image_name, cp);
}

void FinishImagePage(LineList& page, const std::vector<ImageJob>& jobs, size_t j,
                     const ImageFacts& facts, const NameSettings& names, const FieldValues& photo,
                     CodePage cp) {
  const size_t count = jobs.size();
  const std::string& image_name = jobs[j].image_name;
  // The path is relative to the page and starts with "../" + folder + "/", e.g. "../img/a.jpg".
  // When the folder name is empty it becomes "../a.jpg", so no doubled slash appears.
  ReplaceInLines(page, "$IMG_SRC$",
                 names.ImgDirName.empty() ? "../" + image_name
                                          : "../" + names.ImgDirName + "/" + image_name,
                 cp);
  ReplaceInLines(page, "$IMG_WIDTH$", std::to_string(facts.width), cp);
  ReplaceInLines(page, "$IMG_HEIGHT$", std::to_string(facts.height), cp);
  ReplaceInLines(page, "$IMG_FNAME$", image_name, cp);
  ReplaceInLines(page, "$IMG_FSIZE$", Kilobytes(facts.file_size), cp);
  // The guard keeps jobs[j - 1] from being read on the first page. There, and on the last page for
  // "$NEXT_PAGE$", the placeholder text is left as written.
  if (j > 0) ReplaceInLines(page, "$PREV_PAGE$", jobs[j - 1].page_name, cp);
  ReplaceInLines(page, "$INDEX_PAGE$", "../" + names.IndexName + names.HtmlExt, cp);
  if (j + 1 < count) ReplaceInLines(page, "$NEXT_PAGE$", jobs[j + 1].page_name, cp);
  ReplaceInLines(page, "$FIRST_PAGE$", jobs.front().page_name, cp);
  ReplaceInLines(page, "$LAST_PAGE$", jobs.back().page_name, cp);
  // The photo's values go in last, so text inside them such as "$NEXT_PAGE$" is never searched by
  // a replacement above.
  ReplaceFieldsInLines(page, photo, cp);
}

std::optional<FileId> WriteImagePage(const LineList& page, const std::string& page_name,
                                     const std::string& path, RunLog& log, CodePage cp) {
  // A page left empty by its template or its blocks produces no file and no log text.
  if (page.Empty()) return std::nullopt;
  const FileId written = SavePage(page, path);
  // The text is appended to the current last log line rather than starting a new line.
  log.AppendToLastLine(Native("/  →", cp) + page_name);
  return written;
}

std::vector<WrittenPage> WriteMenuAndBlankPages(const LineList& menu_page,
                                                const LineList& blank_page,
                                                LineList& index_template,
                                                const OutputLayout& layout, RunLog& log,
                                                CodePage cp) {
  std::vector<WrittenPage> written;
  if (!menu_page.Empty()) {
    const std::string path = layout.MenuPageFile();
    written.push_back({path, SavePage(menu_page, path)});
    log.AddLine(Native("→ ", cp) + layout.MenuPageName());
  }
  if (!blank_page.Empty()) {
    const std::string path = layout.BlankPageFile();
    written.push_back({path, SavePage(blank_page, path)});
    log.AddLine(Native("→ ", cp) + layout.BlankPageName());
  }
  // Links are filled only for pages that have text, matching the writes above. A placeholder for a
  // page that was not written stays in the index template.
  LinkMenuAndBlankPages(menu_page, blank_page, index_template, layout, cp);
  return written;
}

void LinkMenuAndBlankPages(const LineList& menu_page, const LineList& blank_page,
                           LineList& index_template, const OutputLayout& layout, CodePage cp) {
  if (!menu_page.Empty()) ReplaceInLines(index_template, "$MENU_PAGE$", layout.MenuPageName(), cp);
  if (!blank_page.Empty()) {
    ReplaceInLines(index_template, "$BLANK_PAGE$", layout.BlankPageName(), cp);
  }
}

void LinkFirstAndLastPages(LineList& index_template, const std::vector<ImageJob>& jobs,
                           CodePage cp) {
  // For a one-photo album, front() and back() are the same job, so both links point to its only
  // page.
  ReplaceInLines(index_template, "$FIRST_PAGE$", jobs.front().page_name, cp);
  ReplaceInLines(index_template, "$LAST_PAGE$", jobs.back().page_name, cp);
}

WrittenPage WriteIndexPage(LineList& index_template, const std::vector<ImageJob>& jobs,
                           const OutputLayout& layout, RunLog& log, CodePage cp) {
  // The links go into `index_template` itself, which is the text saved next, so they must be
  // filled before SavePage.
  LinkFirstAndLastPages(index_template, jobs, cp);
  WrittenPage page{layout.IndexPageFile(), {}};
  page.id = SavePage(index_template, page.path);
  log.AddLine(Native("→ ", cp) + layout.IndexPageName());
  return page;
}

}  // namespace vellumix
