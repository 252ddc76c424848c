// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/image_collection.h"

#include <filesystem>
#include <set>
#include <string>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/translation.h"
#include "userfunc/userfunc.h"

namespace vellumix {

namespace {

// Another run into the same fresh album may make the folder between the test and the creation;
// CreateOneDirectory counts a folder found there as made.
void EnsureFolder(const std::string& path, std::string_view message, CodePage cp) {
  if (DirectoryExists(path)) return;
  if (!CreateOneDirectory(path)) throw Abort(Native(message, cp));
}

// The folder's path as text that names it once: "." and empty parts dropped, ".." taken back,
// no "/" at the end. Only for folders the run will make, where no link can stand in a part.
std::string Normalised(const std::string& path) {
  std::string text = std::filesystem::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

LineList CollectSourceImages(const std::string& img_src_dir, RunLog& log, CodePage cp) {
  LineList images;
  FindFiles(img_src_dir, "*.jpg", images, false, cp);
  FindFiles(img_src_dir, "*.jpeg", images, false, cp);
  images.Sort();
  if (images.Empty()) throw Abort(Native(Tr("対象となる画像ファイルがありません"), cp));
  log.AddLine(PhotoCountLine(images.Count(), cp));
  return images;
}

std::string PhotoCountLine(size_t count, CodePage cp) {
  return FormatMessage(TrN("%d個の画像ファイルがあります", "%d個の画像ファイルがあります", count),
                       {std::to_string(count)}, cp);
}

void CheckOutputFolders(const OutputLayout& layout, CodePage cp) {
  std::set<std::string> made;  // those of the three folders that the run would make
  const auto check = [&](const std::string& path, std::string_view message) {
    if (DirectoryExists(path)) return;
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    if (bare.empty()) throw Abort(Native(message, cp));  // no folder named at all
    if (made.count(Normalised(bare)) != 0) return;       // one of the three, made before it
    // mkdir makes one level, and only where nothing stands, not even a dangling link.
    const std::string parent = std::filesystem::path(bare).parent_path().string();
    const bool parent_there =
        parent.empty() || DirectoryExists(parent) || made.count(Normalised(parent)) != 0;
    if (EntryExists(bare) || !parent_there) throw Abort(Native(message, cp));
    made.insert(Normalised(bare));
  };
  check(layout.OutputFolder(), Tr("出力先ディレクトリが作成できません"));
  check(layout.ImageFolder(), Tr("画像ディレクトリが作成できません"));
  check(layout.SubFolder(), Tr("サブディレクトリが作成できません"));
}

void MakeOutputFolders(const OutputLayout& layout, CodePage cp) {
  EnsureFolder(layout.OutputFolder(), Tr("出力先ディレクトリが作成できません"), cp);
  EnsureFolder(layout.ImageFolder(), Tr("画像ディレクトリが作成できません"), cp);
  EnsureFolder(layout.SubFolder(), Tr("サブディレクトリが作成できません"), cp);
  // A run that was killed in the middle of a write left its temporary file behind; nothing else
  // would ever remove it.
  for (const std::string& folder :
       {layout.OutputFolder(), layout.ImageFolder(), layout.SubFolder()}) {
    RemoveStaleTempFiles(folder);
  }
}

}  // namespace vellumix
