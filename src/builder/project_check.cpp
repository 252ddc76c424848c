// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/project_check.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/image_collection.h"
#include "builder/open_project.h"
#include "builder/project_settings.h"
#include "builder/run_plan.h"
#include "builder/run_request.h"
#include "builder/template_check.h"
#include "builder/thumbnail.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/for_each_index.h"
#include "platform/ini_file.h"
#include "platform/jpeg_image.h"
#include "platform/line_list.h"
#include "platform/translation.h"
#include "template/template_loader.h"
#include "userfunc/userfunc.h"

namespace vellumix {

namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// The line of the project file that sets `key` of `section`, the first as IniFile reads the first;
// 0 when no line does. Names match without regard to case, as IniFile matches them.
int KeyLine(const LineList& project, std::string_view section, std::string_view key,
            CodePage cp) {
  bool inside = false;
  for (size_t k = 0; k < project.Count(); ++k) {
    const std::string_view line = Trimmed(project[k]);
    if (line.starts_with('[')) {
      inside = line.size() == section.size() + 2 && line.back() == ']' &&
               SameTextNoCase(line.substr(1, section.size()), section, cp);
      continue;
    }
    const size_t equals = line.find('=');
    if (inside && equals != std::string_view::npos &&
        SameTextNoCase(Trimmed(line.substr(0, equals)), key, cp)) {
      return static_cast<int>(k + 1);
    }
  }
  return 0;
}

// "<path>: reason" as file operations say it, without the path the finding names already.
std::string WithoutPath(const std::string& message, const std::string& path) {
  const std::string prefix = path + ": ";
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

class ProjectChecker {
 public:
  ProjectChecker(const std::string& path, CodePage cp, CheckScope scope)
      : path_(path), cp_(cp), scope_(scope), ini_(path) {}

  std::vector<CheckFinding> Check(const std::string& project_text);

 private:
  void Say(int line, std::string_view format, std::initializer_list<std::string_view> args) {
    project_.push_back({path_, line, FormatMessage(format, args, cp_)});
  }
  void CheckRange(std::string_view section, std::string_view key, int read, int used);
  void CheckSettings();
  // The template's lines, or nullopt with a finding when it cannot be read as a build reads it.
  std::optional<LineList> ReadTemplate(std::string_view key, std::string_view not_found);
  void CheckTemplates();
  void CheckPhotos();
  void CheckPlan();

  const std::string path_;
  const CodePage cp_;
  const CheckScope scope_;
  const IniFile ini_;
  LineList lines_;  // the project file's
  OpenedProject opened_;
  std::vector<CheckFinding> project_;
  std::vector<CheckFinding> templates_;
  std::vector<CheckFinding> photos_;
  // Whatever makes a plan pointless, since it would stop at what is already reported.
  bool plan_blocked_ = false;
};

std::vector<CheckFinding> ProjectChecker::Check(const std::string& project_text) {
  lines_.SetText(project_text);
  SilentLog log;
  opened_ = OpenProjectFile(path_, log, cp_);
  CheckSettings();
  CheckTemplates();
  if (scope_ == CheckScope::kEverything) {
    CheckPhotos();
    if (!plan_blocked_) CheckPlan();
  }
  std::stable_sort(project_.begin(), project_.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
  std::vector<CheckFinding> all = std::move(project_);
  all.insert(all.end(), templates_.begin(), templates_.end());
  all.insert(all.end(), photos_.begin(), photos_.end());
  return all;
}

void ProjectChecker::CheckRange(std::string_view section, std::string_view key, int read,
                                int used) {
  if (read == used) return;
  Say(KeyLine(lines_, section, key, cp_), Tr("[%s] %s=%s は範囲外のため %d として扱われます"),
      {section, key, ini_.ReadString(section, key, ""), std::to_string(used)});
}

// Every value the settings reader holds to a range, reported with the value a build uses.
void ProjectChecker::CheckSettings() {
  if (std::optional<ThumbnailSettings> t = ReadThumbnailSettings(ini_)) {
    const ThumbnailSettings d;
    const auto read = [&](std::string_view key, int def) {
      return ini_.ReadInteger("Thumbnail", key, def);
    };
    CheckRange("Thumbnail", "Width", t->Width, std::clamp(t->Width, 1, kMaxThumbnailSide));
    CheckRange("Thumbnail", "Height", t->Height, std::clamp(t->Height, 1, kMaxThumbnailSide));
    CheckRange("Thumbnail", "Percent", read("Percent", d.Percent), t->Percent);
    // The reader lets a negative Percent through; the scaling then ends at the smallest size.
    if (t->Percent < 0) {
      Say(KeyLine(lines_, "Thumbnail", "Percent", cp_),
          Tr("[Thumbnail] Percent=%s は負の値のため、サムネイルは 1×1 ピクセルになります"),
          {ini_.ReadString("Thumbnail", "Percent", "")});
    }
    CheckRange("Thumbnail", "Quality", read("Quality", d.Quality), t->Quality);
    CheckRange("Thumbnail", "Column", read("Column", d.Column), t->Column);
  }
  const PhotoSettings d;
  const PhotoSettings p = ReadPhotoSettings(ini_);
  CheckRange("InOut", "CopySize", ini_.ReadInteger("InOut", "CopySize", d.CopySize), p.CopySize);
  CheckRange("InOut", "CopyQuality", ini_.ReadInteger("InOut", "CopyQuality", d.CopyQuality),
             p.CopyQuality);
  const std::string sort_by = ini_.ReadString("InOut", "SortBy", "name");
  if (p.SortBy == PhotoOrder::kName && !SameTextNoCase(sort_by, "name", cp_)) {
    Say(KeyLine(lines_, "InOut", "SortBy", cp_),
        Tr("[InOut] SortBy=%s は使えない値のため name として扱われます"), {sort_by});
  }
  if (opened_.folders.ImgSrcDir.empty()) {
    Say(KeyLine(lines_, "InOut", "ImgSrcDir", cp_), Tr("[InOut] ImgSrcDir が指定されていません"),
        {});
    plan_blocked_ = true;
  }
  if (opened_.folders.OutputDir.empty()) {
    Say(KeyLine(lines_, "InOut", "OutputDir", cp_), Tr("[InOut] OutputDir が指定されていません"),
        {});
    plan_blocked_ = true;
  }
}

std::optional<LineList> ProjectChecker::ReadTemplate(std::string_view key,
                                                     std::string_view not_found) {
  const std::string path =
      ResolveTemplatePath(ini_.ReadString("Template", key, ""), opened_.ProjectDir, cp_);
  // A folder of that name is as good as a missing template to a build.
  if (!IsFile(path)) {
    templates_.push_back({path, 0, Native(not_found, cp_)});
    plan_blocked_ = true;
    return std::nullopt;
  }
  const FileRead read = TryReadFile(path, LineList::kMaxFileBytes);
  if (read.outcome != FileRead::Outcome::kRead) {
    templates_.push_back({path, 0, WithoutPath(read.error, path)});
    plan_blocked_ = true;
    return std::nullopt;
  }
  LineList lines;
  lines.SetText(read.bytes);
  return lines;
}

void ProjectChecker::CheckTemplates() {
  TemplateFacts facts;
  facts.has_thumbnail = ReadThumbnailSettings(ini_).has_value();
  facts.has_menu = !ini_.ReadString("Template", "MenuPage", "").empty();
  facts.has_blank = !ini_.ReadString("Template", "BlankPage", "").empty();
  facts.texts = ReadTexts(ini_);
  for (size_t n = 1; n <= facts.texts.size(); ++n) {
    // No value holds a line break, so this default tells a missing key from an empty one.
    facts.text_given.push_back(ini_.ReadString("Others", "Text" + std::to_string(n), "\n") != "\n");
  }
  if (ini_.ReadString("Template", "IndexPage", "").empty()) {
    Say(KeyLine(lines_, "Template", "IndexPage", cp_),
        Tr("インデックスページのテンプレートが指定されていません"), {});
    plan_blocked_ = true;
  }
  const struct {
    std::string_view key;
    TemplateKind kind;
    std::string_view not_found;
  } kTemplates[] = {
      {"IndexPage", TemplateKind::kIndex, Tr("インデックスページのテンプレートが見つかりません")},
      {"ImagePage", TemplateKind::kImage, Tr("画像ページのテンプレートが見つかりません")},
      {"MenuPage", TemplateKind::kMenu, Tr("メニューページのテンプレートが見つかりません")},
      {"BlankPage", TemplateKind::kBlank, Tr("ブランクページのテンプレートが見つかりません")},
  };
  for (const auto& t : kTemplates) {
    const std::string named = ini_.ReadString("Template", t.key, "");
    if (named.empty()) continue;
    const std::optional<LineList> lines = ReadTemplate(t.key, t.not_found);
    if (!lines) continue;
    const std::string path = ResolveTemplatePath(named, opened_.ProjectDir, cp_);
    for (CheckFinding& finding : CheckTemplateLines(*lines, t.kind, facts, cp_)) {
      finding.file = path;
      templates_.push_back(std::move(finding));
    }
  }
}

void ProjectChecker::CheckPhotos() {
  const std::string& folder = opened_.folders.ImgSrcDir;
  if (folder.empty()) return;
  if (!DirectoryExists(folder)) {
    Say(KeyLine(lines_, "InOut", "ImgSrcDir", cp_), Tr("写真のフォルダーがありません: %s"),
        {folder});
    plan_blocked_ = true;
    return;
  }
  SilentLog log;
  LineList photos;
  try {
    photos = CollectSourceImages(folder, log, cp_);
  } catch (const Abort& none) {
    Say(KeyLine(lines_, "InOut", "ImgSrcDir", cp_), "%s", {none.what()});
    plan_blocked_ = true;
    return;
  }
  // The header alone, as the plan reads it: a file named .jpg that is no JPEG stops a build.
  // Read on every core, as the plan reads them; reported in the photos' order.
  std::vector<std::optional<std::string>> failures(photos.Count());
  ForEachIndex(photos.Count(), DefaultWorkerThreads(), [&](size_t j) {
    try {
      JpegImage::Load(photos[j]);
    } catch (const Failure& failure) {
      failures[j] = WithoutPath(failure.what(), photos[j]);
    }
  });
  for (size_t j = 0; j < failures.size(); ++j) {
    if (!failures[j]) continue;
    photos_.push_back({photos[j], 0, std::move(*failures[j])});
    plan_blocked_ = true;
  }
}

// What only the whole plan shows: folders that cannot be made, names that clash or land on a
// photo, a copy rule the photo folder rules out. The plan stops at the first; it writes nothing.
void ProjectChecker::CheckPlan() {
  RunSwitches switches;
  switches.DryRun = true;
  RunOptions options;  // a worker a core, as a build reads the photos
  SilentLog log;
  try {
    MakeRunPlan(RequestFor(opened_, switches), log, options, nullptr, cp_);
  } catch (const Abort& abort) {
    Say(0, "%s", {abort.what()});
  } catch (const Failure& failure) {
    Say(0, "%s", {failure.what()});
  }
}

}  // namespace

std::string FindingLine(const CheckFinding& finding) {
  if (finding.file.empty()) return finding.message;
  if (finding.line == 0) return finding.file + ": " + finding.message;
  return finding.file + ":" + std::to_string(finding.line) + ": " + finding.message;
}

std::vector<CheckFinding> CheckProject(const std::string& project_path, CodePage cp,
                                       CheckScope scope) {
  const FileRead read = TryReadFile(project_path, kMaxIniFileBytes);
  if (read.outcome != FileRead::Outcome::kRead) throw Failure(read.error);
  return ProjectChecker(project_path, cp, scope).Check(read.bytes);
}

}  // namespace vellumix
