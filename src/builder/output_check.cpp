// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/output_check.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

std::string KeyOf(const FileId& id) {
  return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

// What makes two output paths the same file: the folder's identity on disk and the name in it.
// A folder the run has yet to make is named by the nearest folder above it that exists and the
// parts below that one, with "." and empty parts dropped and ".." taken back: the folders made
// will be real ones, so their parts mean what they say.
class OutputKeys {
 public:
  explicit OutputKeys(CodePage cp) : cp_(cp) {}

  // The folder's key as a number (the same for every text naming the same folder) and the
  // name: a plan of many photos holds one of these for each of its files, and the names alone
  // mostly fit in a string without an allocation of their own.
  std::pair<size_t, std::string> KeyOf(const std::string& path) {
    const std::string folder(FolderPart(path, cp_));
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
      const std::string key = FolderKey(folder);
      auto numbered = numbers_.find(key);
      if (numbered == numbers_.end()) numbered = numbers_.emplace(key, numbers_.size()).first;
      known = folders_.emplace(folder, numbered->second).first;
    }
    return {known->second, std::string(FileNamePart(path, cp_))};
  }

 private:
  std::string FolderKey(const std::string& folder) const {
    std::string existing = folder;
    std::vector<std::string> below;  // the parts under `existing`, innermost first
    for (;;) {
      while (existing.size() > 1 && EndsWithByte(existing, '/')) existing.pop_back();
      if (const std::optional<FileId> id = IdOf(existing.empty() ? "." : existing)) {
        return vellumix::KeyOf(*id) + Joined(below);
      }
      if (existing.empty() || existing == "/") return "text:" + folder;
      below.emplace_back(FileNamePart(existing, cp_));
      existing = std::string(FolderPart(existing, cp_));
    }
  }

  static std::string Joined(const std::vector<std::string>& innermost_first) {
    std::vector<std::string_view> parts;
    for (auto part = innermost_first.rbegin(); part != innermost_first.rend(); ++part) {
      if (part->empty() || *part == ".") continue;
      if (*part == ".." && !parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else {
        parts.push_back(*part);
      }
    }
    std::string joined;
    for (const std::string_view part : parts) joined.append("/").append(part);
    return joined;
  }

  CodePage cp_;
  std::map<std::string, size_t> folders_;  // folder text -> its key's number
  std::map<std::string, size_t> numbers_;  // folder key -> its number
};

}  // namespace

struct PlannedFileCheck::State {
  State(const std::set<FileId>& photos_, CodePage cp_) : photos(photos_), cp(cp_), keys(cp_) {}
  const std::set<FileId>& photos;
  const CodePage cp;
  OutputKeys keys;
  std::set<std::pair<size_t, std::string>> planned;
};

PlannedFileCheck::PlannedFileCheck(const std::set<FileId>& photos, CodePage cp)
    : state_(std::make_unique<State>(photos, cp)) {}

PlannedFileCheck::~PlannedFileCheck() = default;

void PlannedFileCheck::Add(const PlannedFile& file) {
  const CodePage cp = state_->cp;
  if (file.written) {
    const std::optional<FileId> id = IdOf(file.path);
    if (id && state_->photos.count(*id) != 0) {
      throw Abort(Native(Tr("元画像を上書きできません: "), cp) + file.path);
    }
  }
  if (!state_->planned.insert(state_->keys.KeyOf(file.path)).second) {
    throw Abort(Native(Tr("出力ファイル名が重複しています: "), cp) + file.path);
  }
}

void CheckPlannedFiles(const std::vector<PlannedFile>& files, const std::set<FileId>& photos,
                       CodePage cp) {
  PlannedFileCheck check(photos, cp);
  for (const PlannedFile& file : files) check.Add(file);
}

}  // namespace vellumix
