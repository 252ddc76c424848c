// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/edit_target.h"

#include "builder/themes.h"
#include "platform/byte_string.h"
#include "platform/file_system.h"

namespace vellumix {

namespace {

// The charset a template declares is the one its pages declare: a page written in the active
// code page must not say it is UTF-8.
std::string_view Charset(CodePage cp) { return cp == CodePage::kCp932 ? "Shift_JIS" : "utf-8"; }

std::string MinimalPage(std::string_view language, CodePage cp) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"";
  page.append(language).append("\">\n<head>\n<meta charset=\"").append(Charset(cp));
  page.append("\">\n<title>$TEXT1$</title>\n</head>\n<body>\n</body>\n</html>\n");
  return page;
}

}  // namespace

std::string NewProjectText() {
  return "[InOut]\n"
         "; The photo folder and the folder the album is written to.\n"
         "ImgSrcDir=\n"
         "OutputDir=\n"
         "\n"
         "[Thumbnail]\n"
         "; Width=, Height=, Column= and Quality= of the thumbnails and their table.\n"
         "\n"
         "[Others]\n"
         "; Text1= to Text20=: texts the templates show as $TEXT1$ to $TEXT20$.\n"
         "\n"
         "[Template]\n"
         "; IndexPage=, ImagePage=, MenuPage= and BlankPage=: the templates of the pages.\n";
}

std::string NewTemplateText(int tag, const std::vector<std::string>& theme_folders,
                            std::string_view language, CodePage cp) {
  const std::vector<Theme> themes = FindThemes(theme_folders, language);
  if (const Theme* theme = ThemeNamed(themes, kDefaultTheme); theme != nullptr) {
    const std::string* names[] = {&theme->index, &theme->image, &theme->menu, &theme->blank};
    if (tag >= 1 && tag <= 4 && !names[tag - 1]->empty()) {
      return ThemeTemplateText(theme->template_folder + *names[tag - 1], cp);
    }
  }
  return MinimalPage(language, cp);
}

bool CreateMissingEditTarget(int tag, const std::string& path,
                             const std::vector<std::string>& theme_folders,
                             std::string_view language, CodePage cp) {
  // A folder that is not there either is left to the user, who may have misspelt it: the
  // program makes no folders on the strength of a template path.
  const std::string folder(FolderPart(path, cp));
  if (EntryExists(path) || !IsDirectory(folder.empty() ? "." : folder)) return false;
  const std::string text =
      tag == 0 ? NewProjectText() : NewTemplateText(tag, theme_folders, language, cp);
  WriteNewFile(path, text);
  return true;
}

}  // namespace vellumix
