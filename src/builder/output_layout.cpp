// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/output_layout.h"

#include <string>

#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {

// Walks the path one part at a time and keeps a depth: a named part goes one level down, ".." goes
// one level up, and empty parts and "." leave the depth as it is. The check fails as soon as the
// depth drops below zero. So "a/../.." fails at its second "..", while "a/../b" ends at depth 1
// and passes.
void RequireInsideOutputFolder(std::string_view relative, CodePage cp) {
  int depth = 0;
  size_t start = 0;
  // The `<=` lets the loop take the last part, even an empty one after a trailing "/"; `start`
  // then moves past the end and the loop stops.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);  // "/" is never a Shift_JIS trail byte
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) {
        // The message is the translated text, converted to code page `cp`, followed by the whole
        // relative path exactly as it was given.
        throw Failure(Native(Tr("出力先フォルダの外には書き込めません: "), cp) +
                      std::string(relative));
      }
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
}

OutputLayout::OutputLayout(std::string output_dir, const NameSettings& names, CodePage cp)
    : output_dir_(std::move(output_dir)),
      sub_dir_name_(names.SubDirName),
      img_dir_name_(names.ImgDirName),
      index_name_(names.IndexName),
      html_ext_(names.HtmlExt),
      upper_case_(names.NameUpperCase),
      cp_(cp) {
  // Both folder names are checked here, so no layout is ever built with a folder outside the
  // output folder. File checks each joined path again later.
  RequireInsideOutputFolder(img_dir_name_, cp_);
  RequireInsideOutputFolder(sub_dir_name_, cp_);
}

std::string OutputLayout::File(const std::string& folder_name, std::string_view file_name) const {
  // An empty folder name is the output folder itself: joining it with "/" would make the name
  // look absolute.
  std::string relative = folder_name.empty() ? std::string() : folder_name + "/";
  relative += file_name;
  // The check covers the folder and the file name together, so a file name can undo its folder.
  // "htmsub" + "../../x.jpg" goes 1, 0, -1 and throws, while "image" + "../b.jpg" ends back at the
  // output folder and passes.
  RequireInsideOutputFolder(relative, cp_);
  return output_dir_ + relative;
}

std::string OutputLayout::ImageFile(std::string_view image_name) const {
  return File(img_dir_name_, image_name);
}

std::string OutputLayout::ThumbnailFile(std::string_view thumb_name) const {
  return File(sub_dir_name_, thumb_name);
}

std::string OutputLayout::ImagePageFile(std::string_view page_name) const {
  return File(sub_dir_name_, page_name);
}

std::string OutputLayout::MenuPageFile() const { return File("", MenuPageName()); }

std::string OutputLayout::BlankPageFile() const { return File(sub_dir_name_, BlankPageName()); }

std::string OutputLayout::IndexPageFile() const { return File("", IndexPageName()); }

std::string OutputLayout::MenuPageName() const {
  const std::string name = "menu" + html_ext_;
  return upper_case_ ? UpperCase(name, cp_) : name;
}

std::string OutputLayout::BlankPageName() const {
  const std::string name = "blank" + html_ext_;
  return upper_case_ ? UpperCase(name, cp_) : name;
}

// Only the menu and blank names are upper-cased; the index name is IndexName + HtmlExt with its
// case exactly as set.
std::string OutputLayout::IndexPageName() const { return index_name_ + html_ext_; }

}  // namespace vellumix
