// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/new_album.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/file_system.h"
#include "platform/line_list.h"
#include "platform/translation.h"
#include "userfunc/userfunc.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;

// The size of a theme's thumbnail box when the user asks for another width: the theme's
// proportions are kept, so a theme made for 4:3 cells still gets 4:3 thumbnails.
ThemeThumbnail ThumbnailFor(const Theme& theme, int size) {
  ThemeThumbnail box = theme.thumbnail;
  if (size > 0 && size != box.Width) {
    box.Height = std::max(1, static_cast<int>(std::lround(static_cast<double>(size) *
                                                          box.Height / box.Width)));
    box.Width = size;
  }
  return box;
}

// `path` made absolute from the current folder and without "." and ".." parts, so that the
// project names the same folder whichever folder it is later built from.
std::string AbsoluteFolder(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) absolute = fs::path(path);
  std::string text = absolute.lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string LastName(const std::string& folder) {
  std::string bare = folder;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  const size_t slash = bare.rfind('/');
  return slash == std::string::npos ? bare : bare.substr(slash + 1);
}

// A value goes on one line of the project file: a line break would start a key of its own.
bool FitsOnOneLine(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The project's text, in the code page. Its comments say what a newcomer needs to change it;
// everything the user gave is written as given.
std::string ProjectText(const NewAlbumRequest& request, const Theme& theme,
                        const std::string& photos, const std::string& output,
                        const std::string& title) {
  const ThemeThumbnail box = ThumbnailFor(theme, request.thumbnail_size);
  std::string text;
  const auto line = [&](std::string_view comment) { text.append(comment).append("\n"); };
  const auto key = [&](std::string_view name, std::string_view value) {
    text.append(name).append("=").append(value).append("\n");
  };
  line("; A Vellumix album, made with the theme " + theme.name + ". Its templates are beside this");
  line("; file: they are yours to change.");
  line("");
  line("[InOut]");
  key("ImgSrcDir", photos);
  key("OutputDir", output);
  key("SubDirName", "pages");
  key("ImgDirName", "images");
  key("IndexName", "index");
  key("HtmlExt", "html");
  key("ImgNameFormat", "photo$SER_NO$");
  key("ThmNameFormat", "t_$IMG_NAME$");
  line("; The photos in the order they were taken; the copies keep no location and are at most");
  line("; 2560 pixels on their long side (0: as taken).");
  key("SortBy", "date");
  key("StripLocation", "1");
  key("CopySize", "2560");
  line("");
  line("[Thumbnail]");
  line("; Made at twice the size the theme shows them, so they are sharp on dense screens too.");
  key("Width", std::to_string(box.Width));
  key("Height", std::to_string(box.Height));
  key("Percent", "0");
  key("Quality", std::to_string(box.Quality));
  key("Column", std::to_string(box.Column));
  key("FillSpace", "0");
  key("Smooth", "1");
  line("");
  line("[Others]");
  line("; Text1 the title, Text2 a subtitle, Text3 the author, Text4 a note at the foot of the");
  line("; pages; an empty one is not shown.");
  key("Text1", title);
  key("Text2", "");
  key("Text3", "");
  key("Text4", "");
  // Japanese pages read the program's own date format, 2024/02/03 14:30, well.
  if (theme.language == "en") key("DateFormat", "%-d %B %Y, %H:%M");
  line("");
  line("[Template]");
  key("IndexPage", theme.index);
  key("ImagePage", theme.image);
  if (!theme.menu.empty()) key("MenuPage", theme.menu);
  if (!theme.blank.empty()) key("BlankPage", theme.blank);
  return text;
}

// Removes, in reverse order, what a new album wrote before it failed.
class Undo {
 public:
  ~Undo() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::error_code ignored;
      fs::remove(*it, ignored);  // a folder only when it is still empty
    }
  }
  void Made(const std::string& path) { made_.push_back(path); }
  void Keep() { made_.clear(); }

 private:
  std::vector<std::string> made_;
};

// Refuses with `message` (UTF-8), `name` standing for its "%s", in the code page.
[[noreturn]] void Refuse(std::string_view message, const std::string& name, CodePage cp) {
  throw std::runtime_error(FormatMessage(message, {name}, cp));
}

}  // namespace

int CountPhotos(const std::string& folder) {
  if (!DirectoryExists(folder)) return 0;
  LineList photos;
  FindFiles(folder, "*.jpg", photos, false);
  FindFiles(folder, "*.jpeg", photos, false);
  return static_cast<int>(photos.Count());
}

std::string ProposedOutputFolder(const std::string& photos) {
  const std::string folder = AbsoluteFolder(photos);
  const std::string name = LastName(folder);
  if (name.empty() || name == "/") return folder + "album/";
  return fs::path(folder.substr(0, folder.size() - 1)).parent_path().string() + "/" + name +
         "-album/";
}

NewAlbum CreateNewAlbum(const NewAlbumRequest& request, const Theme& theme, CodePage cp) {
  for (const std::string* value : {&request.project, &request.photos, &request.output,
                                   &request.title}) {
    if (!FitsOnOneLine(*value)) {
      Refuse(Tr("改行を含む値はプロジェクトファイルに書けません: %s"), *value, cp);
    }
  }
  if (request.photos.empty() || !DirectoryExists(request.photos)) {
    Refuse(Tr("写真のフォルダーがありません: %s"), request.photos, cp);
  }
  NewAlbum album;
  album.photos = CountPhotos(request.photos);
  if (album.photos == 0) {
    Refuse(Tr("写真のフォルダーに JPEG ファイルがありません: %s"), request.photos, cp);
  }
  const std::string photos = AbsoluteFolder(request.photos);
  album.output =
      request.output.empty() ? ProposedOutputFolder(request.photos) : AbsoluteFolder(request.output);
  const std::string title = request.title.empty() ? LastName(photos) : request.title;

  const fs::path project = fs::path(request.project);
  const fs::path beside = project.parent_path();
  // Each template is named after the project, so that the projects of several albums can share
  // a folder: trip.prj gets trip-index.tpl.htm.
  const std::string prefix = project.stem().string() + "-";
  Theme named = theme;
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  for (std::string* name : {&named.index, &named.image, &named.menu, &named.blank}) {
    if (name->empty()) continue;
    const std::string source = theme.template_folder + *name;
    *name = prefix + *name;
    const std::string target = (beside / *name).string();
    files.emplace_back(target, ThemeTemplateText(source, cp));
    album.templates.push_back(target);
  }
  files.emplace(files.begin(), request.project,
                ProjectText(request, named, photos, album.output, title));
  // Everything is checked before the first byte is written: a project that would meet a file
  // of the user's gets nothing at all, rather than half an album.
  for (const auto& [path, bytes] : files) {
    if (EntryExists(path)) Refuse(Tr("%s は既にあります。上書きはしません"), path, cp);
  }

  Undo undo;
  if (!beside.empty() && !DirectoryExists(beside.string())) {
    std::vector<fs::path> missing;
    for (fs::path folder = beside; !folder.empty() && !DirectoryExists(folder.string());
         folder = folder.parent_path()) {
      missing.push_back(folder);
      if (folder == folder.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (!CreateOneDirectory(it->string())) {
        Refuse(Tr("フォルダーを作れません: %s"), it->string() + ": " + std::strerror(errno), cp);
      }
      undo.Made(it->string());
    }
  }
  // The templates first, the project last: a project file on disk means a whole album.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    WriteNewFile(it->first, it->second, WriteOptions{.sync = true});
    undo.Made(it->first);
  }
  undo.Keep();
  album.project = request.project;
  return album;
}

}  // namespace vellumix
