// SPDX-License-Identifier: GPL-2.0-or-later
// The input is a control byte followed by texts separated by 0xFF bytes: the index, image, menu
// and blank templates, the image names (one a line), the blank cell and Text1 .. Text10. The
// templates are loaded from files as a run loads them, and then go through every later template
// step of a run: the image pages with their conditional blocks and placeholders, the thumbnail
// table, and the index and menu pages with their rows. Each image's name doubles as its photo's
// title, and the blank cell as the caption of every other photo, so the photo placeholders and
// their IF blocks get foreign bytes too.
//
// Control byte: bit 0 CP932 (else UTF-8); bit 1 the project has thumbnails; bits 2, 3, 4 the
// image, menu and blank templates are named; bits 5-7 the column count less one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/image_job.h"
#include "builder/pages.h"
#include "builder/project_settings.h"
#include "builder/thumbnail_table.h"
#include "fuzz_support.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/ini_file.h"
#include "platform/line_list.h"
#include "template/conditional_blocks.h"
#include "template/photo_fields.h"
#include "template/template_loader.h"
#include "template/text_vars.h"
#include "userfunc/userfunc.h"

namespace vellumix::fuzz {
namespace {

constexpr char kSeparator = '\xFF';
enum Part : size_t {
  kIndex,
  kImage,
  kMenu,
  kBlank,
  kNames,
  kBlankCell,
  kText1,
  kPartCount = kText1 + 10
};

constexpr size_t kMaxImages = 8;
// Short names keep the per-page placeholders from multiplying the page: a name can then hold
// at most one placeholder, which each later step replaces by a text of about the same length.
constexpr size_t kMaxNameBytes = 16;
// User texts may hold further "$TEXTn$" placeholders, each of which the next step fills again:
// a few hundred bytes of texts can ask for gigabytes. Such inputs are passed over.
constexpr size_t kMaxExpandedTemplate = 256 * 1024;

const char* const kTemplateFiles[] = {"index.tpl", "image.tpl", "menu.tpl", "blank.tpl"};

// The project file naming the index template and those of the others `named` asks for.
const std::string& ProjectFile(unsigned named) {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> made;
    for (unsigned bits = 0; bits < 8; ++bits) {
      std::string text = "[Template]\r\nIndexPage=index.tpl\r\n";
      if (bits & 1) text += "ImagePage=image.tpl\r\n";
      if (bits & 2) text += "MenuPage=menu.tpl\r\n";
      if (bits & 4) text += "BlankPage=blank.tpl\r\n";
      made.push_back(WriteScratchFile("project" + std::to_string(bits) + ".prj", text));
    }
    return made;
  }();
  return paths[named & 7];
}

size_t CountMatches(std::string_view text, std::string_view pattern, CodePage cp) {
  size_t count = 0;
  for (size_t found; (found = FindBytes(text, pattern, cp)) != std::string_view::npos;) {
    ++count;
    text.remove_prefix(found + pattern.size());
  }
  return count;
}

// Whether loading `text` stays below kMaxExpandedTemplate: the global placeholders (when
// `globals`) and then the user texts, step by step as LoadTemplates goes, stopping as soon as
// a step would pass the limit.
bool ExpansionFits(std::string text, const TemplateContext& context, bool globals, bool thumb_col,
                   CodePage cp) {
  // The quick answer first. While no value holds a "$", every replacement uses up two "$" of
  // the template for good, so there are at most half as many replacements as "$" bytes.
  size_t longest = 16;  // covers the global values
  bool dollar_in_values = false;
  for (const std::string& value : context.texts) {
    longest = std::max(longest, value.size());
    dollar_in_values = dollar_in_values || value.find('$') != std::string::npos;
  }
  const size_t dollars = static_cast<size_t>(std::count(text.begin(), text.end(), '$'));
  if (!dollar_in_values && text.size() + dollars / 2 * longest <= kMaxExpandedTemplate) {
    return true;
  }

  std::vector<std::pair<std::string, std::string>> steps;
  if (globals) {
    steps.emplace_back("$SUB_DIR$", context.sub_dir_name);
    steps.emplace_back("$IMG_DIR$", context.img_dir_name);
    steps.emplace_back("$TOTAL_P$", std::to_string(context.image_count));
  }
  if (thumb_col) steps.emplace_back("$THUMB_COL$", std::to_string(context.column));
  for (size_t i = 0; i < context.texts.size(); ++i) {
    steps.emplace_back("$TEXT" + std::to_string(i + 1) + "$", context.texts[i]);
  }
  for (const auto& [pattern, value] : steps) {
    const size_t count = CountMatches(text, pattern, cp);
    if (text.size() - count * pattern.size() + count * value.size() > kMaxExpandedTemplate) {
      return false;
    }
    text = ReplaceAll(text, pattern, value, cp);
  }
  return true;
}

bool IsSubsequence(const LineList& part, const LineList& whole) {
  size_t k = 0;
  for (const std::string& line : whole) {
    if (k < part.Count() && part[k] == line) ++k;
  }
  return k == part.Count();
}

bool HasMarker(const LineList& lines) {
  for (const std::string& line : lines) {
    if (line == "<!--IF_FIRST-->" || line == "<!--IF_LAST-->") return true;
  }
  return false;
}

bool HasFieldMarker(const LineList& lines) {
  for (const std::string& line : lines) {
    if (line == "<!--IF $TITLE$-->" || line == "<!--IF $CAPTION$-->") return true;
  }
  return false;
}

void CheckConditionalBlocks(const LineList& image_template) {
  const FieldValues fields = {{"$TITLE$", "t"}, {"$CAPTION$", ""}};
  for (const auto& [first, last] : {std::pair{true, false}, std::pair{false, false},
                                    std::pair{false, true}, std::pair{true, true}}) {
    LineList page = image_template;
    ApplyConditionalBlocks(page, first, last);
    // Blocks only ever remove lines, and without an opening marker none at all.
    FUZZ_CHECK(IsSubsequence(page, image_template));
    if (!HasMarker(image_template)) FUZZ_CHECK(page == image_template);
    // Values for IF $NAME$ blocks matter only where such a block opens.
    LineList with_fields = image_template;
    ApplyConditionalBlocks(with_fields, first, last, fields);
    FUZZ_CHECK(IsSubsequence(with_fields, image_template));
    if (!HasFieldMarker(image_template)) FUZZ_CHECK(with_fields == page);
  }
}

// A photo's text can never close an attribute, open a tag, start a placeholder or break a line.
void CheckPhotoFields(const FieldValues& photo) {
  for (const FieldValue& field : photo) {
    if (field.placeholder == "$TAKEN$") continue;  // the project's own DateFormat
    FUZZ_CHECK(field.value.find_first_of(std::string_view("<>\"'$\r\n\0", 8)) == std::string::npos);
  }
}

void CheckRowsPut(LineList& page, const std::string& rows) {
  const LineList before = page;
  PutRowsIntoTemplate(page, rows);
  size_t marker = 0;
  while (marker < before.Count() && before[marker] != kThumbnailMarker) ++marker;
  if (marker == before.Count()) {
    FUZZ_CHECK(page == before);
    return;
  }
  // Everything above the section stays; the section itself becomes at most one line.
  FUZZ_CHECK(page.Count() <= before.Count());
  for (size_t k = 0; k < marker; ++k) FUZZ_CHECK(page[k] == before[k]);
}

void Run(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t control = data[0];
  const CodePage cp = (control & 1) ? CodePage::kCp932 : CodePage::kUtf8;
  const bool has_thumbnail = (control & 2) != 0;
  const unsigned named = (control >> 2) & 7;
  const int column = 1 + (control >> 5);

  const std::vector<std::string_view> parts = SplitParts(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), kSeparator, kPartCount);
  std::vector<std::string> names = SplitLines(parts[kNames], kMaxNameBytes, kMaxImages);
  if (names.empty()) names = {"a.jpg", "b.jpg", "c.jpg"};

  TemplateContext context;
  context.project_dir = ScratchDir() + "/";
  context.sub_dir_name = "pages";
  context.img_dir_name = names.size() % 2 == 0 ? "" : "images";
  context.column = column;
  context.has_thumbnail = has_thumbnail;
  for (size_t i = 0; i < 10; ++i) context.texts.emplace_back(parts[kText1 + i]);
  context.image_count = names.size();

  if (!ExpansionFits(std::string(parts[kIndex]), context, true, has_thumbnail, cp) ||
      !ExpansionFits(std::string(parts[kImage]), context, false, false, cp) ||
      !ExpansionFits(std::string(parts[kMenu]), context, true, false, cp) ||
      !ExpansionFits(std::string(parts[kBlank]), context, true, false, cp)) {
    return;
  }
  for (size_t i = 0; i < 4; ++i) WriteScratchFile(kTemplateFiles[i], parts[i]);

  const IniFile project(ProjectFile(named));
  LoadedTemplates t;
  try {
    LoadTemplates(project, context, t, cp);
  } catch (const Abort&) {
    FUZZ_CHECK(false);  // every named template exists
  }
  FUZZ_CHECK(t.ImageTemplate.Empty() || (named & 1));
  FUZZ_CHECK(t.MenuTemplate.Empty() || (named & 2));
  FUZZ_CHECK(t.BlankTemplate.Empty() || (named & 4));
  if (has_thumbnail) FUZZ_CHECK(t.IndexCellTemplate == CutCellTemplate(t.IndexTemplate));
  FUZZ_CHECK(t.MenuCellTemplate == CutCellTemplate(t.MenuTemplate));
  FUZZ_CHECK(t.MenuIsTable == IsTableCellTemplate(t.MenuCellTemplate, cp));

  CheckConditionalBlocks(t.ImageTemplate);

  NameSettings settings;
  settings.SubDirName = context.sub_dir_name;
  settings.ImgDirName = context.img_dir_name;
  settings.IndexName = "index";
  settings.HtmlExt = ".htm";
  std::vector<ImageJob> jobs(names.size());
  for (size_t j = 0; j < names.size(); ++j) {
    jobs[j].index = j;
    jobs[j].image_name = names[j];
    jobs[j].page_name = PageName(names[j], settings.HtmlExt, cp);
  }
  ImageFacts facts;
  facts.width = 640;
  facts.height = 480;
  facts.file_size = 123456;

  ThumbnailTable table(column, t.IndexCellTemplate, t.IndexIsTable, t.MenuCellTemplate,
                       t.MenuIsTable);
  LineList page;
  for (size_t j = 0; j < names.size(); ++j) {
    PhotoMetadata metadata;
    metadata.title = names[j];
    if (j % 2 == 0) metadata.caption = parts[kBlankCell];
    const FieldValues photo = PhotoFields(metadata, "%Y", false, cp);
    CheckPhotoFields(photo);
    StartImagePage(t.ImageTemplate, j, names.size(), names[j], photo, page, cp);
    FUZZ_CHECK(page.Empty() || !t.ImageTemplate.Empty());
    if (has_thumbnail) {
      CellValues values;
      values.href = settings.SubDirName + "/" + jobs[j].page_name;
      values.src = settings.SubDirName + "/t_" + names[j];
      values.cell_width = 50;
      values.cell_height = 38;
      values.index = j + 1;
      values.image_name = names[j];
      values.file_size = facts.file_size;
      values.pixel_width = facts.width;
      values.pixel_height = facts.height;
      values.photo = photo;
      table.AddCells(j, values, cp);
    }
    if (!page.Empty()) FinishImagePage(page, jobs, j, facts, settings, photo, cp);
  }
  if (has_thumbnail) table.CloseRows(parts[kBlankCell]);

  CheckRowsPut(t.IndexTemplate, table.IndexRows());
  CheckRowsPut(t.MenuTemplate, table.MenuRows());
  if (!t.MenuTemplate.Empty()) ReplaceInLines(t.IndexTemplate, "$MENU_PAGE$", "menu.htm", cp);
  if (!t.BlankTemplate.Empty()) {
    ReplaceInLines(t.IndexTemplate, "$BLANK_PAGE$", "pages/blank.htm", cp);
  }
  ReplaceInLines(t.IndexTemplate, "$FIRST_PAGE$", PageName(names.front(), ".htm", cp), cp);
  ReplaceInLines(t.IndexTemplate, "$LAST_PAGE$", PageName(names.back(), ".htm", cp), cp);
}

}  // namespace
}  // namespace vellumix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vellumix::fuzz::Run(data, size);
  return 0;
}
