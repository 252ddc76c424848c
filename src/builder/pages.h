// SPDX-License-Identifier: GPL-2.0-or-later
// The album's pages: one page per image, the menu and blank pages, and the index page. A page
// whose file already holds its text byte for byte is left as it is, times and all; its log line
// is the same either way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/image_export.h"
#include "builder/image_job.h"
#include "builder/output_layout.h"
#include "builder/project_settings.h"
#include "builder/run_log.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/line_list.h"
#include "template/field_values.h"

namespace vellumix {

// The page name of an image: its name with the extension replaced by `html_ext` (which starts
// with "."); a name without a "." after its last "/" gets `html_ext` appended.
std::string PageName(std::string_view image_name, std::string_view html_ext,
                     CodePage cp = ActiveCodePage());

// Begins the page of image `j` of `count` in `page`: empty when the template is empty, else the
// template with its conditional blocks resolved (the IF $NAME$ blocks by `photo`, the photo's
// PhotoFields) and "$CUR_P$", "$TOTAL_P$" and "$IMG_FNAME$" replaced.
void StartImagePage(const LineList& image_template, size_t j, size_t count,
                    const std::string& image_name, const FieldValues& photo, LineList& page,
                    CodePage cp = ActiveCodePage());

// Fills job `j`'s own placeholders (`facts` for its sizes) and the links to its neighbours, the
// first, last and index pages, and last the placeholders of `photo` (the photo's PhotoFields),
// whose values no replacement searches. "$PREV_PAGE$" stays on the first page and
// "$NEXT_PAGE$" on the last.
void FinishImagePage(LineList& page, const std::vector<ImageJob>& jobs, size_t j,
                     const ImageFacts& facts, const NameSettings& names, const FieldValues& photo,
                     CodePage cp = ActiveCodePage());

// A page as written: where, and the identity of the file written there.
struct WrittenPage {
  std::string path;
  FileId id;
};

// Writes a finished image page to `path` (whose file name is `page_name`) and appends
// "/  →" + page name to the log line; writes and logs nothing when the page has no text, and then
// returns nullopt. Throws Failure when it cannot write.
std::optional<FileId> WriteImagePage(const LineList& page, const std::string& page_name,
                                     const std::string& path, RunLog& log,
                                     CodePage cp = ActiveCodePage());

// Writes the menu page into the output folder and the blank page into the sub folder, each only
// when its template has text, logging "→ " + name and filling "$MENU_PAGE$" / "$BLANK_PAGE$" in
// the index template. Returns the pages written.
std::vector<WrittenPage> WriteMenuAndBlankPages(const LineList& menu_page,
                                                const LineList& blank_page,
                                                LineList& index_template,
                                                const OutputLayout& layout, RunLog& log,
                                                CodePage cp = ActiveCodePage());

// Writes `page`'s text to `path` as every page is written, leaving a file that already holds it
// alone, and logs nothing: for a page written ahead of its turn. Returns the identity of the file
// there. Throws Failure when it cannot write.
FileId SavePage(const LineList& page, const std::string& path);

// The links WriteMenuAndBlankPages and WriteIndexPage put into the index page, without writing
// anything: "$MENU_PAGE$" and "$BLANK_PAGE$" when those pages have text, and "$FIRST_PAGE$" and
// "$LAST_PAGE$". REQUIRES for the latter: `jobs` is not empty.
void LinkMenuAndBlankPages(const LineList& menu_page, const LineList& blank_page,
                           LineList& index_template, const OutputLayout& layout,
                           CodePage cp = ActiveCodePage());
void LinkFirstAndLastPages(LineList& index_template, const std::vector<ImageJob>& jobs,
                           CodePage cp = ActiveCodePage());

// Fills "$FIRST_PAGE$" and "$LAST_PAGE$" with the pages of the first and last of `jobs`, writes
// the index page into the output folder, logs "→ " + name and returns the page written.
// REQUIRES: `jobs` is not empty.
WrittenPage WriteIndexPage(LineList& index_template, const std::vector<ImageJob>& jobs,
                           const OutputLayout& layout, RunLog& log, CodePage cp = ActiveCodePage());

}  // namespace vellumix
