// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/prune.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/byte_string.h"
#include "platform/file_system.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

// The part of `path` below the output folder `prefix` (empty or ending with "/"), or nullopt when
// it does not lie there plainly: a record written while the folder was named otherwise, or a
// path that climbs out of it, names nothing pruning may touch.
std::optional<std::string_view> BelowOutputFolder(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view relative = path.substr(prefix.size());
  if (relative.empty() || relative.front() == '/') return std::nullopt;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);  // "/" is never a Shift_JIS trail byte
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == "..") return std::nullopt;
    start = end + 1;
  }
  return relative;
}

// The folder holding `path`, without the trailing "/" of doubled separators; "" at the top.
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return path.substr(0, slash);
}

// Deeper folders first, so a folder is judged after every folder inside it.
size_t Depth(const std::string& path) {
  return static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
}

}  // namespace

PrunePlan PlanPruning(const RunPlan& plan) {
  PrunePlan prune;
  if (!plan.switches.Prune || plan.switches.HtmlOnly || !plan.last_record) return prune;
  const std::string& prefix = plan.layout.OutputFolder();

  // This run's files by path: a recorded file this run makes again is no leftover. The outputs
  // are visited rather than listed, and the record's files read in place: an album of many
  // photos would otherwise hold every path of it twice more here.
  std::unordered_set<std::string> made;
  made.reserve(3 * plan.jobs.size() + 3);
  plan.VisitOutputs([&made](const PlannedFile& file) { made.insert(file.path); });
  std::vector<std::pair<std::string, FileId>> leftovers;
  plan.last_record->VisitWrittenFiles([&](const std::string& path, const FileStamp& stamp) {
    if (made.count(path) != 0 || !BelowOutputFolder(path, prefix) || IsSymbolicLink(path)) {
      return;
    }
    const std::optional<FileStamp> now = StampOf(path);
    if (now && *now == stamp) leftovers.emplace_back(path, now->id);
  });
  made.clear();
  if (!leftovers.empty()) {
    // Nor is one that is this run's file or photo under another name leading to it; asked only
    // when something is left over, as it takes a look at every output.
    std::set<FileId> kept;
    plan.VisitOutputs([&kept](const PlannedFile& file) {
      if (const std::optional<FileId> id = IdOf(file.path)) kept.insert(*id);
    });
    for (const ImageJob& job : plan.jobs) {
      if (job.source_id) kept.insert(*job.source_id);
    }
    std::sort(leftovers.begin(), leftovers.end());
    for (size_t i = 0; i < leftovers.size(); ++i) {
      const auto& [path, id] = leftovers[i];
      if (i > 0 && path == leftovers[i - 1].first) continue;  // a path is pruned once
      if (kept.count(id) == 0) prune.files.push_back(path);
    }
  }

  // A folder goes when nothing but pruned files and folders that go is left in it.
  std::set<std::string> gone(prune.files.begin(), prune.files.end());
  std::set<std::string> candidates;
  const std::string top = prefix.empty() ? "" : ParentOf(prefix + "x");
  for (const std::string& file : prune.files) {
    for (std::string folder = ParentOf(file); folder.size() > top.size() && folder != top;
         folder = ParentOf(folder)) {
      candidates.insert(folder);
    }
  }
  std::vector<std::string> folders(candidates.begin(), candidates.end());
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  for (const std::string& folder : folders) {
    if (IsSymbolicLink(folder) || !IsDirectory(folder)) continue;
    const std::vector<DirEntry> entries = ListDirectory(folder);
    const bool empties = std::all_of(entries.begin(), entries.end(), [&](const DirEntry& entry) {
      return gone.count(folder + "/" + entry.name) != 0;
    });
    if (!empties) continue;
    prune.folders.push_back(folder);
    gone.insert(folder);
  }
  return prune;
}

std::string PrunedName(const OutputLayout& layout, const std::string& path, bool folder) {
  const std::optional<std::string_view> relative = BelowOutputFolder(path, layout.OutputFolder());
  std::string name(relative ? *relative : std::string_view(path));
  if (folder) name += '/';
  return name;
}

void Prune(const PrunePlan& prune, const OutputLayout& layout, RunLog& log,
           const std::function<void(const std::string&)>& removed, CodePage cp) {
  for (const std::string& file : prune.files) {
    if (!RemoveFile(file)) continue;
    removed(file);
    log.AddLine(Native(Tr("削除: "), cp) + PrunedName(layout, file, false));
  }
  for (const std::string& folder : prune.folders) {
    if (RemoveEmptyFolder(folder)) {
      log.AddLine(Native(Tr("削除: "), cp) + PrunedName(layout, folder, true));
    }
  }
}

}  // namespace vellumix
