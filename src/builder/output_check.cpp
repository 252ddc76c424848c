// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/output_check.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/byte_string.h"
#include "platform/errors.h"

namespace vellumix {

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdentityOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// What makes two output paths the same file: the folder's identity on disk and the name in it,
// so that "out/./sub", "out//sub" and a link to "out/sub" all count as one folder. A folder that
// does not exist (a name with a "/" of its own) falls back to its text.
class OutputKeys {
 public:
  explicit OutputKeys(CodePage cp) : cp_(cp) {}

  std::string KeyOf(const std::string& path) {
    const std::string folder(FolderPart(path, cp_));
    const std::string name(FileNamePart(path, cp_));
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
      const std::optional<FileId> id = IdentityOf(folder.empty() ? "." : folder);
      std::string key = id ? std::to_string(id->first) + ":" + std::to_string(id->second)
                           : "text:" + folder;
      known = folders_.emplace(folder, std::move(key)).first;
    }
    return known->second + "/" + name;
  }

 private:
  CodePage cp_;
  std::map<std::string, std::string> folders_;  // folder text -> its key
};

}  // namespace

void CheckPlannedFiles(const std::vector<PlannedFile>& files, const LineList& source_images,
                       CodePage cp) {
  std::set<FileId> sources;
  for (const std::string& source : source_images) {
    if (const auto id = IdentityOf(source)) sources.insert(*id);
  }
  OutputKeys keys(cp);
  std::set<std::string> planned;
  for (const PlannedFile& file : files) {
    if (file.written) {
      const std::optional<FileId> id = IdentityOf(file.path);
      if (id && sources.count(*id) != 0) {
        throw Abort(Native("元画像を上書きできません: ", cp) + file.path);
      }
    }
    if (!planned.insert(keys.KeyOf(file.path)).second) {
      throw Abort(Native("出力ファイル名が重複しています: ", cp) + file.path);
    }
  }
}

}  // namespace vellumix
