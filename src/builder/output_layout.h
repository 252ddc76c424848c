// SPDX-License-Identifier: GPL-2.0-or-later
// OutputLayout makes every path a build run writes: the output folder, the image and sub
// folders, the exported images, thumbnails and image pages, and the menu, blank and index pages.
// Making them in one place is what lets one rule hold for all of them: nothing the run writes
// may lie outside the output folder.
#pragma once

#include <string>
#include <string_view>

#include "builder/project_settings.h"
#include "platform/code_page.h"

namespace vellumix {

// Throws Failure unless `relative` (a name or path the program writes under the output folder)
// stays inside it: no ".." climbs above its start. Empty parts and "." go nowhere, so a leading
// or doubled "/" is harmless once the path is joined to the output folder.
void RequireInsideOutputFolder(std::string_view relative, CodePage cp = ActiveCodePage());

class OutputLayout {
 public:
  // REQUIRES: `output_dir` is empty or ends with "/". Throws Failure when the image or the sub
  // folder name leads outside the output folder.
  OutputLayout(std::string output_dir, const NameSettings& names, CodePage cp = ActiveCodePage());

  // The folders, in the order a run makes sure of them. A folder name that is empty after its
  // trailing "/" was dropped names the output folder itself.
  const std::string& OutputFolder() const { return output_dir_; }
  std::string ImageFolder() const { return output_dir_ + img_dir_name_; }
  std::string SubFolder() const { return output_dir_ + sub_dir_name_; }

  // The files. Each throws Failure when the name leads outside the output folder.
  std::string ImageFile(std::string_view image_name) const;
  std::string ThumbnailFile(std::string_view thumb_name) const;
  std::string ImagePageFile(std::string_view page_name) const;
  std::string MenuPageFile() const;
  std::string BlankPageFile() const;
  std::string IndexPageFile() const;

  // The names of the fixed pages, as logged and linked: "menu" and "blank" + HtmlExt (upper case
  // with NameUpperCase), IndexName + HtmlExt.
  std::string MenuPageName() const;
  std::string BlankPageName() const;
  std::string IndexPageName() const;

 private:
  // `folder_name` (possibly "") + "/" + `file_name`, checked, joined to the output folder.
  std::string File(const std::string& folder_name, std::string_view file_name) const;

  std::string output_dir_;
  std::string sub_dir_name_;
  std::string img_dir_name_;
  std::string index_name_;
  std::string html_ext_;
  bool upper_case_;
  CodePage cp_;
};

}  // namespace vellumix
