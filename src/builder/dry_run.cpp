// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/dry_run.h"

#include <set>
#include <string>
#include <string_view>

#include "builder/pages.h"
#include "builder/prune.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/line_list.h"
#include "platform/translation.h"
#include "template/photo_fields.h"

namespace vellumix {

namespace {

// What becomes of a file, after its name, as the catalogue's texts: each is looked up when said,
// once the language has been chosen.
const char* Written() { return Tr(" [書き込み]"); }
const char* AlreadyRight() { return Tr(" [変更なし]"); }
const char* Renamed() { return Tr(" [名前の変更]"); }
const char* UsedAsItIs() { return Tr(" [既存を使用]"); }
const char* Removed() { return Tr(" [削除]"); }

class PlanPrinter {
 public:
  PlanPrinter(const RunPlan& plan, RunLog& log, CodePage cp) : plan_(plan), log_(log), cp_(cp) {}

  void Print() {
    for (const ImageJob& job : plan_.jobs) PrintJob(job);
    if (!plan_.templates.MenuTemplate.Empty()) PrintPage(plan_.layout.MenuPageName());
    if (!plan_.templates.BlankTemplate.Empty()) PrintPage(plan_.layout.BlankPageName());
    PrintPage(plan_.layout.IndexPageName());
    const PrunePlan prune = PlanPruning(plan_);
    for (const std::string& file : prune.files) PrintPruned(file, false);
    for (const std::string& folder : prune.folders) PrintPruned(folder, true);
    log_.AddLine(Native(Tr("ドライランを終了しました: 何も書き込んでいません"), cp_));
  }

 private:
  void Append(std::string_view separator, const std::string& name, std::string_view status) {
    log_.AppendToLastLine(Native(separator, cp_) + name + Native(status, cp_));
  }
  void PrintPage(const std::string& name) {
    log_.AddLine(Native("→ ", cp_) + name + Native(Written(), cp_));
  }

  void PrintPruned(const std::string& path, bool folder) {
    log_.AddLine(PrunedName(plan_.layout, path, folder) + Native(Removed(), cp_));
  }

  void PrintJob(const ImageJob& job) {
    log_.AddLine(std::string(FileNamePart(job.source, cp_)));
    PrintCopy(job);
    if (plan_.HasThumbFile(job)) PrintThumbnail(job);
    // A page whose conditional blocks leave nothing of it for this photo is not written.
    StartImagePage(
        plan_.templates.ImageTemplate, job.index, plan_.jobs.size(), job.image_name,
        PhotoFields(job.metadata, plan_.photo.DateFormat, plan_.photo.StripLocation, cp_), page_,
        cp_);
    if (!page_.Empty()) Append("/  →", job.page_name, Written());
  }

  void PrintCopy(const ImageJob& job) {
    switch (plan_.export_mode) {
      case ExportMode::kCopy:
      case ExportMode::kKeepCopy:
        Append("  →", job.image_name, job.copy_current ? AlreadyRight() : Written());
        return;
      case ExportMode::kVerify:
        if (!ReadableFileSize(plan_.ImageFile(job)))
          throw Abort(Native(Tr("画像ファイルがありません"), cp_));
        Append("  →", job.image_name, UsedAsItIs());
        return;
      case ExportMode::kInPlace: {
        // The renames happen one after the other: a name is free when nothing is there, or when
        // an earlier photo moved away from it, and taken when an earlier photo moved to it.
        const std::string from(FileNamePart(job.source, cp_));
        if (from == job.image_name) {
          Append("  →", job.image_name, AlreadyRight());
          return;
        }
        const bool taken =
            taken_.count(job.image_name) != 0 ||
            (EntryExists(plan_.ImageFile(job)) && vacated_.count(job.image_name) == 0);
        if (taken) throw Abort(Native(Tr("ファイル名の変更に失敗しました"), cp_));
        vacated_.insert(from);
        taken_.insert(job.image_name);
        Append("  →", job.image_name, Renamed());
        return;
      }
    }
  }

  void PrintThumbnail(const ImageJob& job) {
    if (!plan_.WritesThumbnail(job)) {
      if (!IsFile(plan_.ThumbFile(job))) throw Abort(Native(Tr("サムネイルがありません"), cp_));
      Append("/  →", job.thumb_name, UsedAsItIs());
      return;
    }
    Append("/  →", job.thumb_name, job.thumbnail_current ? AlreadyRight() : Written());
  }

  const RunPlan& plan_;
  RunLog& log_;
  const CodePage cp_;
  LineList page_;
  std::set<std::string> vacated_;  // names in the image folder photos were renamed away from
  std::set<std::string> taken_;    // names photos were renamed to
};

}  // namespace

void PrintPlan(const RunPlan& plan, RunLog& log, CodePage cp) {
  PlanPrinter(plan, log, cp).Print();
}

}  // namespace vellumix
