// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/conditional_blocks.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumix {

namespace {

constexpr std::string_view kIfFieldOpen = "<!--IF $";
constexpr std::string_view kIfFieldClose = "$-->";

}  // namespace

std::string_view TestedPlaceholder(std::string_view line) {
  if (line.size() <= kIfFieldOpen.size() + kIfFieldClose.size() ||
      !line.starts_with(kIfFieldOpen) || !line.ends_with(kIfFieldClose)) {
    return {};
  }
  const std::string_view name =
      line.substr(kIfFieldOpen.size(), line.size() - kIfFieldOpen.size() - kIfFieldClose.size());
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
  }
  return line.substr(kIfFieldOpen.size() - 1, name.size() + 2);
}

namespace {

// Where the image stands in the album, for IF_FIRST and IF_LAST; cells have no such blocks.
struct Position {
  bool first;
  bool last;
};

// The blocks open around the line in hand, innermost last, and how many of them leave their
// current part out: a line is kept when none does.
class OpenBlocks {
 public:
  OpenBlocks(const Position* position, const FieldValues& fields)
      : position_(position), fields_(fields) {}

  // Whether the line stays on the page; a marker that opens, switches or closes a block does
  // not.
  bool Keep(std::string_view line) {
    if (!blocks_.empty()) {
      Block& inner = blocks_.back();
      if (line == kEndIfMarker) {
        if (!inner.Shows()) --hidden_;
        if (inner.position) in_position_block_ = false;
        blocks_.pop_back();
        return false;
      }
      // Only the first ELSE switches; a further one is a line of the ELSE part.
      if (line == kElseMarker && !inner.in_else) {
        if (inner.Shows()) {
          ++hidden_;
        } else {
          --hidden_;
        }
        inner.in_else = true;
        return false;
      }
    }
    // IF_FIRST and IF_LAST do not nest among themselves: inside one, the other is text.
    if (position_ != nullptr && !in_position_block_) {
      if (line == kIfFirstMarker) return Open({position_->first, false, true});
      if (line == kIfLastMarker) return Open({position_->last, false, true});
    }
    const std::string_view placeholder = TestedPlaceholder(line);
    if (!placeholder.empty()) {
      if (const std::string* value = FindField(fields_, placeholder)) {
        return Open({!value->empty(), false, false});
      }
    }
    return hidden_ == 0;
  }

 private:
  struct Block {
    bool condition;
    bool in_else;
    bool position;  // an IF_FIRST or IF_LAST block
    bool Shows() const { return condition != in_else; }
  };

  bool Open(Block block) {
    if (!block.Shows()) ++hidden_;
    if (block.position) in_position_block_ = true;
    blocks_.push_back(block);
    return false;
  }

  const Position* position_;
  const FieldValues& fields_;
  std::vector<Block> blocks_;
  size_t hidden_ = 0;  // open blocks whose current part is left out
  bool in_position_block_ = false;
};

}  // namespace

void ApplyConditionalBlocks(LineList& lines, bool first, bool last, const FieldValues& fields) {
  const Position position{first, last};
  OpenBlocks blocks(&position, fields);
  // The kept lines are gathered into a new list: deleting each removed line where it stands
  // would move every line after it, a cost that grows with the square of a long block.
  std::vector<std::string> kept;
  kept.reserve(lines.Count());
  for (size_t k = 0; k < lines.Count(); ++k) {
    if (blocks.Keep(lines[k])) kept.push_back(std::move(lines[k]));
  }
  lines = LineList(std::move(kept));
}

std::string ApplyFieldBlocks(std::string_view cell_template, const FieldValues& fields) {
  // A cell template without the marker is used as it is, byte for byte.
  if (cell_template.find(kIfFieldOpen) == std::string_view::npos) return std::string(cell_template);
  OpenBlocks blocks(nullptr, fields);
  std::string cell;
  bool first_kept = true;
  for (;;) {
    const size_t end = cell_template.find("\r\n");
    const std::string_view line = cell_template.substr(0, end);
    if (blocks.Keep(line)) {
      if (!first_kept) cell += "\r\n";
      cell += line;
      first_kept = false;
    }
    if (end == std::string_view::npos) break;
    cell_template.remove_prefix(end + 2);
  }
  return cell;
}

}  // namespace vellumix
