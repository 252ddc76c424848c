// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/template_check.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/photo_metadata.h"
#include "platform/translation.h"
#include "template/conditional_blocks.h"
#include "template/photo_fields.h"
#include "template/template_loader.h"
#include "template/text_vars.h"

namespace vellumix {

namespace {

// How an IF $NAME$ marker line begins and ends, to tell what a line that misses it meant.
constexpr std::string_view kIfFieldOpen = "<!--IF $";
constexpr std::string_view kIfFieldClose = "$-->";

// The placeholders each page fills, as pages.cpp, thumbnail_table.cpp and template_loader.cpp
// fill them. The photo's own come from PhotoFields, so a new one is known here at once.
const std::vector<std::string_view> kGlobal = {"$SUB_DIR$", "$IMG_DIR$", "$TOTAL_P$"};
const std::vector<std::string_view> kIndexOnly = {"$THUMB_COL$", "$MENU_PAGE$", "$BLANK_PAGE$",
                                                  "$FIRST_PAGE$", "$LAST_PAGE$"};
const std::vector<std::string_view> kCell = {"$HREF$",      "$SRC$",       "$WIDTH$",
                                             "$HEIGHT$",    "$INDEX$",     "$IMG_FNAME$",
                                             "$IMG_FSIZE$", "$IMG_WIDTH$", "$IMG_HEIGHT$"};
const std::vector<std::string_view> kImage = {
    "$TOTAL_P$",   "$CUR_P$",     "$IMG_FNAME$", "$IMG_SRC$",    "$IMG_WIDTH$",  "$IMG_HEIGHT$",
    "$IMG_FSIZE$", "$PREV_PAGE$", "$NEXT_PAGE$", "$INDEX_PAGE$", "$FIRST_PAGE$", "$LAST_PAGE$"};
// Filled in ImgNameFormat and ThmNameFormat only (output_names.cpp).
const std::vector<std::string_view> kNameFormat = {"$SER_NO$", "$ORG_NAME$", "$IMG_NAME$"};

bool Holds(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> PhotoPlaceholders(CodePage cp) {
  std::vector<std::string> names;
  for (const FieldValue& field : PhotoFields(PhotoMetadata{}, "", false, cp)) {
    names.push_back(field.placeholder);
  }
  return names;
}

bool IsNameByte(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (!first && ((c >= '0' && c <= '9') || c == '_'));
}

// Every "$NAME$" of `line` whose NAME could be a placeholder's; any other "$" is text (prices,
// scripts), and a pair of them around other text is not worth a word.
std::vector<std::string_view> PlaceholderTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t at = line.find('$');
  while (at != std::string_view::npos) {
    size_t end = at + 1;
    while (end < line.size() && IsNameByte(line[end], end == at + 1)) ++end;
    if (end > at + 1 && end < line.size() && line[end] == '$') {
      tokens.push_back(line.substr(at, end + 1 - at));
      at = line.find('$', end + 1);
    } else {
      at = line.find('$', at + 1);
    }
  }
  return tokens;
}

// The user text number of "$TEXTn$", or 0 for any other name.
size_t TextNumber(std::string_view token, size_t count) {
  for (size_t n = 1; n <= count; ++n) {
    if (token == "$TEXT" + std::to_string(n) + "$") return n;
  }
  return 0;
}

// Edit distance with a swap of two neighbours counted as one edit, the typo most often made.
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The marker a line is meant to be when it differs from one only in blanks and letter case: the
// exact form it should have, or "" when it looks like no marker.
std::string MeantMarker(std::string_view line) {
  std::string bare;
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    bare += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (std::string_view marker :
       {kThumbnailMarker, kIfFirstMarker, kIfLastMarker, kElseMarker, kEndIfMarker}) {
    if (bare == marker) return std::string(marker);
  }
  constexpr std::string_view kBareOpen = "<!--IF$";
  if (bare.size() > kBareOpen.size() + kIfFieldClose.size() && bare.starts_with(kBareOpen) &&
      bare.ends_with(kIfFieldClose)) {
    const std::string name =
        bare.substr(kBareOpen.size(), bare.size() - kBareOpen.size() - kIfFieldClose.size());
    if (std::all_of(name.begin(), name.end(), [](char c) { return IsNameByte(c, false); })) {
      return std::string(kIfFieldOpen) + name + std::string(kIfFieldClose);
    }
  }
  return "";
}

class TemplateChecker {
 public:
  TemplateChecker(TemplateKind kind, const TemplateFacts& facts, CodePage cp)
      : kind_(kind), facts_(facts), cp_(cp), photo_(PhotoPlaceholders(cp)) {}

  std::vector<CheckFinding> Check(const LineList& lines);

 private:
  struct Block {
    int line;
    std::string marker;
    bool position;  // IF_FIRST or IF_LAST
    bool in_else = false;
  };

  bool HasSections() const { return kind_ == TemplateKind::kIndex || kind_ == TemplateKind::kMenu; }
  // Whether conditional blocks work on the line in hand: the image page, and the cells.
  bool BlocksWork() const { return kind_ == TemplateKind::kImage || in_section_; }

  void Say(int line, std::string_view format, std::initializer_list<std::string_view> args) {
    findings_.push_back({"", line, FormatMessage(format, args, cp_)});
  }
  bool Marker(int line, const std::string& text);
  void Thumbnail(int line, const std::string& text);
  void CloseBlocks();
  void Placeholders(int line, std::string_view raw, std::string_view filled);
  void Placeholder(int line, std::string_view token);
  bool IsPhoto(std::string_view token) const {
    return std::find(photo_.begin(), photo_.end(), token) != photo_.end();
  }
  bool Fills(std::string_view token) const;

  const TemplateKind kind_;
  const TemplateFacts& facts_;
  const CodePage cp_;
  const std::vector<std::string> photo_;
  std::vector<CheckFinding> findings_;
  std::vector<Block> blocks_;
  bool in_section_ = false;
  int thumbnail_markers_ = 0;
  int section_line_ = 0;
};

std::vector<CheckFinding> TemplateChecker::Check(const LineList& lines) {
  for (size_t k = 0; k < lines.Count(); ++k) {
    const int line = static_cast<int>(k + 1);
    const std::string filled = ReplaceTextVars(lines[k], facts_.texts, cp_);
    if (!Marker(line, filled)) Placeholders(line, lines[k], filled);
  }
  CloseBlocks();
  if (in_section_) {
    Say(section_line_,
        Tr("%s に対になる二つ目の行がありません: ここから後の行はすべてページから消えます"),
        {kThumbnailMarker});
  }
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
  return findings_;
}

// Judges a line that is a marker, or looks like one; false for any other line.
bool TemplateChecker::Marker(int line, const std::string& text) {
  if (text == kThumbnailMarker) {
    Thumbnail(line, text);
    return true;
  }
  const bool position = text == kIfFirstMarker || text == kIfLastMarker;
  const std::string_view tested = TestedPlaceholder(text);
  if (position) {
    if (kind_ != TemplateKind::kImage) {
      Say(line, Tr("%s は画像ページでだけ働きます: ここではそのまま出力されます"), {text});
    } else if (std::any_of(blocks_.begin(), blocks_.end(),
                           [](const Block& b) { return b.position; })) {
      // A message stays one literal, as the catalogue's tools read it.
      // clang-format off
      Say(line,
          Tr("%s は <!--IF_FIRST--> や <!--IF_LAST--> のブロックの中では働かず、そのまま出力されます"),
          {text});
      // clang-format on
    } else {
      blocks_.push_back({line, text, true});
    }
    return true;
  }
  if (text != kElseMarker && text != kEndIfMarker && tested.empty()) {
    const std::string meant = MeantMarker(text);
    if (meant.empty()) return false;
    const bool works = meant == kThumbnailMarker ? HasSections()
                       : meant == kIfFirstMarker || meant == kIfLastMarker
                           ? kind_ == TemplateKind::kImage
                           : BlocksWork();
    if (works) {
      Say(line, Tr("目印の行として読まれません: 前後に空白のない %s だけの行にしてください"),
          {meant});
    }
    return false;
  }
  if (!BlocksWork()) {
    Say(line,
        Tr("%s は画像ページとサムネイルセクションの中でだけ働きます: ここではそのまま出力されます"),
        {text});
    return true;
  }
  if (!tested.empty()) {
    if (IsPhoto(tested)) {
      blocks_.push_back({line, text, false});
    } else {
      Say(line, Tr("%s の名前は条件に使えないため、そのまま出力されます"), {text});
    }
    return true;
  }
  if (blocks_.empty()) {
    Say(line, Tr("%s に対応する IF がないため、そのまま出力されます"), {text});
    return true;
  }
  Block& inner = blocks_.back();
  if (text == kEndIfMarker) {
    blocks_.pop_back();
  } else if (inner.in_else) {
    Say(line, Tr("%s がこのブロックで二つ目のため、そのまま出力されます"), {text});
  } else {
    inner.in_else = true;
  }
  return true;
}

void TemplateChecker::Thumbnail(int line, const std::string& text) {
  if (!HasSections()) {
    Say(line,
        Tr("%s はインデックスページとメニューページでだけ働きます: ここではそのまま出力されます"),
        {text});
    return;
  }
  ++thumbnail_markers_;
  if (thumbnail_markers_ == 1) {
    in_section_ = true;
    section_line_ = line;
    if (kind_ == TemplateKind::kIndex && !facts_.has_thumbnail) {
      Say(line, Tr("[Thumbnail] セクションがないため、サムネイルセクションには何も出力されません"),
          {});
    }
  } else if (thumbnail_markers_ == 2) {
    CloseBlocks();
    in_section_ = false;
  } else {
    Say(line, Tr("%s は三つ目以降のため働かず、そのまま出力されます"), {text});
  }
}

// Blocks still open where they must end: at the end of the image page, or of a cell.
void TemplateChecker::CloseBlocks() {
  for (const Block& block : blocks_) {
    Say(block.line, Tr("%s が <!--ENDIF--> で閉じられていません"), {block.marker});
  }
  blocks_.clear();
}

void TemplateChecker::Placeholders(int line, std::string_view raw, std::string_view filled) {
  // A missing text is seen before the texts go in; what a text brings is judged with the line.
  for (std::string_view token : PlaceholderTokens(raw)) {
    const size_t n = TextNumber(token, facts_.texts.size());
    if (n != 0 && !facts_.text_given[n - 1]) {
      Say(line, Tr("%s に入る [Others] の Text%d がありません: 空の文字列に置き換えられます"),
          {token, std::to_string(n)});
    }
    // These pages get their own placeholders before the texts, so one a text brings stays.
    if (n == 0 || kind_ == TemplateKind::kImage) continue;
    for (std::string_view brought : PlaceholderTokens(facts_.texts[n - 1])) {
      if (Holds(kGlobal, brought) || brought == "$THUMB_COL$") {
        Say(line, Tr("%s は Text%d の中にあるため置き換えられず、そのまま出力されます"),
            {brought, std::to_string(n)});
      }
    }
  }
  for (std::string_view token : PlaceholderTokens(filled)) Placeholder(line, token);
}

bool TemplateChecker::Fills(std::string_view token) const {
  switch (kind_) {
    case TemplateKind::kImage:
      return Holds(kImage, token) || IsPhoto(token);
    case TemplateKind::kBlank:
      return Holds(kGlobal, token);
    case TemplateKind::kIndex:
    case TemplateKind::kMenu:
      break;
  }
  if (Holds(kGlobal, token)) return true;
  if (kind_ == TemplateKind::kIndex && Holds(kIndexOnly, token)) return true;
  return in_section_ && (Holds(kCell, token) || IsPhoto(token));
}

void TemplateChecker::Placeholder(int line, std::string_view token) {
  if (TextNumber(token, facts_.texts.size()) != 0) return;
  if (Fills(token)) {
    if (token == "$THUMB_COL$" && !facts_.has_thumbnail) {
      Say(line, Tr("%s は [Thumbnail] セクションがないため置き換えられません"), {token});
    } else if (token == "$MENU_PAGE$" && !facts_.has_menu) {
      Say(line, Tr("%s はメニューページのテンプレートが指定されていないため置き換えられません"),
          {token});
    } else if (token == "$BLANK_PAGE$" && !facts_.has_blank) {
      Say(line, Tr("%s はブランクページのテンプレートが指定されていないため置き換えられません"),
          {token});
    }
    return;
  }
  std::vector<std::string_view> known;
  for (const auto* names : {&kGlobal, &kIndexOnly, &kCell, &kImage, &kNameFormat}) {
    known.insert(known.end(), names->begin(), names->end());
  }
  known.insert(known.end(), photo_.begin(), photo_.end());
  if (!Holds(known, token)) {
    std::vector<std::string> candidates(known.begin(), known.end());
    for (size_t n = 1; n <= facts_.texts.size(); ++n) {
      candidates.push_back("$TEXT" + std::to_string(n) + "$");
    }
    const std::string_view name = token.substr(1, token.size() - 2);
    std::string nearest;
    size_t best = 3;  // more edits than two make a guess, not a correction
    for (std::string_view candidate : candidates) {
      const size_t d = Distance(name, candidate.substr(1, candidate.size() - 2));
      if (d < best && 2 * d < name.size()) {
        best = d;
        nearest = candidate;
      }
    }
    if (nearest.empty()) {
      Say(line, Tr("%s はプレースホルダーではありません"), {token});
    } else {
      Say(line, Tr("%s はプレースホルダーではありません。%s のことですか？"), {token, nearest});
    }
    return;
  }
  if (Holds(kNameFormat, token)) {
    Say(line, Tr("%s は ImgNameFormat と ThmNameFormat でだけ置き換えられます"), {token});
  } else if (HasSections() && !in_section_ && (Holds(kCell, token) || IsPhoto(token))) {
    Say(line, Tr("%s はサムネイルセクションの中でだけ置き換えられます"), {token});
  } else if (kind_ == TemplateKind::kIndex) {
    Say(line, Tr("%s はインデックスページでは置き換えられません"), {token});
  } else if (kind_ == TemplateKind::kImage) {
    Say(line, Tr("%s は画像ページでは置き換えられません"), {token});
  } else if (kind_ == TemplateKind::kMenu) {
    Say(line, Tr("%s はメニューページでは置き換えられません"), {token});
  } else {
    Say(line, Tr("%s はブランクページでは置き換えられません"), {token});
  }
}

}  // namespace

std::vector<CheckFinding> CheckTemplateLines(const LineList& lines, TemplateKind kind,
                                             const TemplateFacts& facts, CodePage cp) {
  return TemplateChecker(kind, facts, cp).Check(lines);
}


}  // namespace vellumix
