// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/image_collection.h"

#include <string>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "userfunc/userfunc.h"

namespace vellumix {

namespace {

// Another run into the same fresh album may make the folder between the test and the creation;
// CreateOneDirectory counts a folder found there as made.
void EnsureFolder(const std::string& path, std::string_view message, CodePage cp) {
  if (DirectoryExists(path)) return;
  if (!CreateOneDirectory(path)) throw Abort(Native(message, cp));
}

}  // namespace

LineList CollectSourceImages(const std::string& img_src_dir, RunLog& log, CodePage cp) {
  LineList images;
  FindFiles(img_src_dir, "*.jpg", images, false, cp);
  images.Sort();
  if (images.Empty()) throw Abort(Native("対象となる画像ファイルがありません", cp));
  log.AddLine(std::to_string(images.Count()) + Native("個の画像ファイルがあります", cp));
  return images;
}

void MakeOutputFolders(const OutputLayout& layout, CodePage cp) {
  EnsureFolder(layout.OutputFolder(), "出力先ディレクトリが作成できません", cp);
  EnsureFolder(layout.ImageFolder(), "画像ディレクトリが作成できません", cp);
  EnsureFolder(layout.SubFolder(), "サブディレクトリが作成できません", cp);
  // A run that was killed in the middle of a write left its temporary file behind; nothing else
  // would ever remove it.
  for (const std::string& folder :
       {layout.OutputFolder(), layout.ImageFolder(), layout.SubFolder()}) {
    RemoveStaleTempFiles(folder);
  }
}

}  // namespace vellumix
