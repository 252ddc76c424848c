// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/run_plan.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builder/image_collection.h"
#include "builder/output_names.h"
#include "builder/pages.h"
#include "builder/photo_order.h"
#include "builder/record_keeper.h"
#include "builder/sidecar_text.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/for_each_index.h"
#include "platform/ini_file.h"
#include "platform/line_list.h"
#include "platform/translation.h"

namespace vellumix {

std::vector<PlannedFile> RunPlan::Outputs() const {
  std::vector<PlannedFile> files;
  files.reserve(3 * jobs.size() + 3);
  VisitOutputs([&files](const PlannedFile& file) { files.push_back(file); });
  return files;
}

void RunPlan::VisitOutputs(const std::function<void(const PlannedFile&)>& visit) const {
  const bool html_only = switches.HtmlOnly;
  const bool pages = !templates.ImageTemplate.Empty();
  for (const ImageJob& job : jobs) {
    visit({ImageFile(job), export_mode == ExportMode::kCopy});
    if (HasThumbFile(job)) visit({ThumbFile(job), !html_only});
    if (pages) visit({PageFile(job)});
  }
  if (!templates.MenuTemplate.Empty()) visit({layout.MenuPageFile()});
  if (!templates.BlankTemplate.Empty()) visit({layout.BlankPageFile()});
  visit({layout.IndexPageFile()});
}

namespace {

// The parts of the plan in the order a run decides them, each step reading what the steps before
// it decided. Every abort is raised where the run has always raised it.
class PlanMaker {
 public:
  PlanMaker(const RunRequest& request, RunLog& log, const RunOptions& options,
            TemplatePaths* resolved, CodePage cp)
      : request_(request),
        log_(log),
        options_(options),
        resolved_(resolved),
        cp_(cp),
        project_(request.ProjectPath) {}

  RunPlan Make();

 private:
  RunPlan FromKept(const RunPlan& kept) const;
  void LoadTemplates(RunPlan& plan, size_t photo_count) const;
  void CheckCopyRules(const RunPlan& plan) const;
  void ReadPhotos(RunPlan& plan, const LineList& photos) const;
  void PutInOrder(RunPlan& plan) const;
  void NameJobs(RunPlan& plan) const;
  void JudgeOutputs(RunPlan& plan) const;
  void CheckOutputs(const RunPlan& plan) const;

  const RunRequest& request_;
  RunLog& log_;
  const RunOptions& options_;
  TemplatePaths* resolved_;
  const CodePage cp_;
  const IniFile project_;
  // What reading a photo's header threw, by job: raised once every cheaper check has passed.
  mutable std::vector<std::exception_ptr> header_failures_;
  // Each photo's modification time, read only to order by time.
  mutable std::vector<std::optional<std::time_t>> modified_;
};

// The photo's size as its page shows it: a web-size copy's, which is upright; else the photo's,
// turned as a browser turns it when AutoRotate is on.
Size ShownSize(const RunPlan& plan, const ImageJob& job) {
  const int orientation = job.metadata.orientation;
  if (std::optional<Size> copy =
          WebCopySize(job.image->Width(), job.image->Height(), orientation, plan.photo.CopySize)) {
    return *copy;
  }
  return DisplayedSize(job.image->Width(), job.image->Height(),
                       plan.photo.AutoRotate ? orientation : 1);
}

RunPlan PlanMaker::Make() {
  // The reads below take a project they cannot read for one without keys; building an album
  // from defaults the user never chose, or aborting for a reason that is not the real one, would
  // hide what is wrong. A missing project still reads as an empty one.
  if (std::optional<std::string> failure = project_.ReadFailure()) throw Failure(*failure);
  const RunSwitches& switches = request_.switches;
  KeptPlan* const kept = options_.preview.kept_plan.get();
  if (kept != nullptr && switches.HtmlOnly) {
    if (const RunPlan* plan = kept->For(request_)) return FromKept(*plan);
  }
  NameSettings names = ReadNameSettings(project_, request_.NameUpperCase, cp_);
  std::optional<ThumbnailSettings> thumbnail = ReadThumbnailSettings(project_);
  std::vector<std::string> texts = ReadTexts(project_);
  PhotoSettings photo = ReadPhotoSettings(project_);
  const LineList photos = CollectSourceImages(request_.ImgSrcDir, log_, cp_);

  RunPlan plan(switches, names, OutputLayout(request_.OutputDir, names, cp_));
  plan.thumbnail = std::move(thumbnail);
  plan.texts = std::move(texts);
  plan.photo = std::move(photo);
  CheckOutputFolders(plan.layout, cp_);
  LoadTemplates(plan, photos.Count());
  plan.export_mode =
      ChooseExportMode(request_.ImgSrcDir, plan.layout.ImageFolder(), switches.HtmlOnly, cp_);
  CheckCopyRules(plan);
  plan.keeps_record = !switches.HtmlOnly && !options_.record_folder.empty();
  // An HTML-only run keeps no record, but takes the photos' metadata from one; a run without
  // --full trusts it, and one that keeps a record carries it on, --full or not.
  if (!options_.record_folder.empty() && (switches.Incremental || plan.keeps_record)) {
    // A run that keeps none (an HTML-only one) needs only what the photos' metadata said.
    plan.last_record = PreviousRecord(options_.record_folder, plan.layout.OutputFolder(),
                                      /*photos_only=*/!plan.keeps_record);
  }
  ReadPhotos(plan, photos);
  PutInOrder(plan);
  NameJobs(plan);
  JudgeOutputs(plan);
  CheckOutputs(plan);
  // Only now, so that a clash is reported as it always was; but before anything is written, so
  // that a file that is no photo leaves no half-made album behind.
  for (const std::exception_ptr& failure : header_failures_) {
    if (failure) std::rethrow_exception(failure);
  }
  if (kept != nullptr) {
    // A run that renames the photos where they stand leaves none under the names it planned.
    if (plan.export_mode == ExportMode::kInPlace) {
      kept->Forget();
    } else {
      kept->Keep(request_, plan);
    }
  }
  return plan;
}

// The photos as the kept plan has them, each step that does not read them as Make does it, in
// the same order: the log and the aborts are those of a run that read them.
RunPlan PlanMaker::FromKept(const RunPlan& kept) const {
  RunPlan plan(request_.switches, kept.names, kept.layout);
  plan.thumbnail = kept.thumbnail;
  plan.texts = kept.texts;
  plan.photo = kept.photo;
  log_.AddLine(PhotoCountLine(kept.jobs.size(), cp_));
  CheckOutputFolders(plan.layout, cp_);
  LoadTemplates(plan, kept.jobs.size());
  plan.export_mode =
      ChooseExportMode(request_.ImgSrcDir, plan.layout.ImageFolder(), plan.switches.HtmlOnly, cp_);
  CheckCopyRules(plan);
  plan.jobs = kept.jobs;
  // Verdicts on copies and thumbnails belong to the run that judged them; this one writes none.
  for (ImageJob& job : plan.jobs) job.copy_current = job.thumbnail_current = false;
  // The templates decide which pages there are: a page of a template that was empty then is new.
  if (!options_.preview.kept_plan->Checked(plan)) CheckOutputs(plan);
  return plan;
}

// A copy made other than byte for byte is a new file; where the photos are renamed in place
// there is no copy, and the photo itself would have to be rewritten.
// An HTML-only run of such a project is refused too: its pages would give the sizes of copies
// that were never made.
void PlanMaker::CheckCopyRules(const RunPlan& plan) const {
  const bool in_place = plan.export_mode == ExportMode::kInPlace ||
                        (plan.export_mode == ExportMode::kVerify &&
                         SameFileOnDisk(request_.ImgSrcDir, plan.layout.ImageFolder()));
  if (!in_place) return;
  if (plan.photo.StripLocation) {
    throw Abort(Native(Tr("元画像をそのまま使うため位置情報を除けません (StripLocation=1)"), cp_));
  }
  if (plan.photo.CopySize > 0) {
    throw Abort(Native(Tr("元画像をそのまま使うため縮小したコピーを作れません (CopySize)"), cp_));
  }
}

void PlanMaker::LoadTemplates(RunPlan& plan, size_t photo_count) const {
  TemplateContext context;
  context.project_dir = request_.ProjectDir;
  context.sub_dir_name = plan.names.SubDirName;
  context.img_dir_name = plan.names.ImgDirName;
  context.column = plan.thumbnail ? plan.thumbnail->Column : 1;
  context.has_thumbnail = plan.thumbnail.has_value();
  context.texts = plan.texts;
  context.image_count = photo_count;
  // The resolved paths are handed on even when a later template aborts the run.
  try {
    vellumix::LoadTemplates(project_, context, plan.templates, cp_);
  } catch (...) {
    if (resolved_ != nullptr) *resolved_ = plan.templates.Paths();
    throw;
  }
  if (resolved_ != nullptr) *resolved_ = plan.templates.Paths();
}

// Reads what the plan needs of every photo, spread over the cores: its identity and, for the
// record, its stamp; its header and metadata; a text file beside it; and, for ordering by time,
// its modification time. Failures are kept by photo.
void PlanMaker::ReadPhotos(RunPlan& plan, const LineList& photos) const {
  plan.jobs.resize(photos.Count());
  header_failures_.assign(photos.Count(), nullptr);
  modified_.assign(photos.Count(), std::nullopt);
  const bool by_time = plan.photo.SortBy != PhotoOrder::kName;
  ForEachIndex(plan.jobs.size(), options_.threads, [&](size_t j) {
    ImageJob& job = plan.jobs[j];
    job.source = photos[j];
    // Taken before the file is read: a change made while it is read then shows in the next run.
    if (plan.keeps_record || plan.last_record) job.source_stamp = SettledStampOf(job.source);
    job.source_id = job.source_stamp ? job.source_stamp->id : IdOf(job.source);
    if (by_time) {
      modified_[j] = job.source_stamp ? std::optional(job.source_stamp->modified.tv_sec)
                                      : LastWriteTime(job.source);
    }
    // An unchanged photo's metadata comes from the record: decoding it is most of what a re-run
    // would otherwise spend on the photo.
    std::optional<PhotoMetadata> recorded;
    if (const BuildRecord* trusted = plan.TrustedRecord(); trusted && job.source_stamp) {
      if (const std::string* facts = trusted->PhotoFacts(job.source, *job.source_stamp)) {
        recorded = MetadataFromText(*facts);
        if (recorded) job.metadata_facts = *facts;
      }
    }
    MetadataMarkers markers;
    try {
      job.image = JpegImage::Load(job.source, recorded ? nullptr : &markers);
    } catch (...) {
      header_failures_[j] = std::current_exception();
      return;
    }
    if (recorded) {
      job.metadata = std::move(*recorded);
    } else {
      job.metadata = ReadPhotoMetadata(markers);
      job.metadata_facts = MetadataText(job.metadata);
    }
    if (std::optional<SidecarText> sidecar = ReadSidecar(job.source)) {
      if (!sidecar->title.empty()) job.metadata.title = std::move(sidecar->title);
      if (!sidecar->caption.empty()) job.metadata.caption = std::move(sidecar->caption);
    }
  });
}

// The album's order, with each photo's failure kept beside it.
void PlanMaker::PutInOrder(RunPlan& plan) const {
  if (plan.photo.SortBy == PhotoOrder::kName && !plan.photo.SortReverse) return;
  std::vector<OrderFacts> facts(plan.jobs.size());
  for (size_t j = 0; j < plan.jobs.size(); ++j) {
    facts[j].file_name = FileNamePart(plan.jobs[j].source, cp_);
    facts[j].taken = plan.jobs[j].metadata.taken;
    facts[j].modified = modified_[j];
  }
  const std::vector<size_t> order = OrderOfPhotos(facts, plan.photo.SortBy, plan.photo.SortReverse);
  std::vector<ImageJob> jobs;
  std::vector<std::exception_ptr> failures;
  jobs.reserve(order.size());
  failures.reserve(order.size());
  for (size_t position : order) {
    jobs.push_back(std::move(plan.jobs[position]));
    failures.push_back(std::move(header_failures_[position]));
  }
  plan.jobs = std::move(jobs);
  header_failures_ = std::move(failures);
}

// Names and outputs follow the album's order, since the names count photos in it.
void PlanMaker::NameJobs(RunPlan& plan) const {
  LineList sources;
  for (const ImageJob& job : plan.jobs) sources.Add(job.source);
  LineList image_names;
  LineList thumb_names;
  ComputeOutputNames(sources, plan.names.ImgNameFormat, plan.names.ThmNameFormat,
                     plan.names.NameUpperCase, image_names, thumb_names, cp_);
  for (size_t j = 0; j < plan.jobs.size(); ++j) {
    ImageJob& job = plan.jobs[j];
    job.index = j;
    job.image_name = image_names[j];
    job.thumb_name = thumb_names[j];
    job.page_name = PageName(job.image_name, plan.names.HtmlExt, cp_);
  }
}

// The sizes the pages show, and which outputs the previous record says are already right.
void PlanMaker::JudgeOutputs(RunPlan& plan) const {
  const bool copies = plan.export_mode == ExportMode::kCopy;
  ForEachIndex(plan.jobs.size(), options_.threads, [&](size_t j) {
    ImageJob& job = plan.jobs[j];
    if (!job.image) return;
    job.shown = ShownSize(plan, job);
    if (plan.thumbnail) {
      // The cell is the thumbnail's: the photo as shown, turned upright.
      const Size shown =
          DisplayedSize(job.image->Width(), job.image->Height(),
                        AppliedOrientation(*plan.thumbnail, job.metadata.orientation));
      job.cell = CellSize(FittedSize(shown.width, shown.height, *plan.thumbnail), *plan.thumbnail);
    }
    const BuildRecord* trusted = plan.TrustedRecord();
    if (trusted == nullptr || !job.source_stamp) return;
    if (copies) {
      job.copy_current = CopyIsCurrent(*trusted, job, plan.ImageFile(job), CopyRulesOf(plan.photo));
    }
    if (plan.WritesThumbnail(job)) {
      job.thumbnail_current =
          ThumbnailIsCurrent(*trusted, job, plan.ThumbFile(job), *plan.thumbnail);
    }
  });
}

// Every file the run writes is known before the first one is written: a name that would land
// on one of the user's photos or on another file of the album stops the run before anything
// lands.
void PlanMaker::CheckOutputs(const RunPlan& plan) const {
  std::set<FileId> photos;
  for (const ImageJob& job : plan.jobs) {
    if (job.source_id) photos.insert(*job.source_id);
  }
  PlannedFileCheck check(photos, cp_);
  plan.VisitOutputs([&check](const PlannedFile& file) { check.Add(file); });
}

}  // namespace

const RunPlan* KeptPlan::For(const RunRequest& request) const {
  const bool same =
      request.ProjectPath == request_.ProjectPath && request.ProjectDir == request_.ProjectDir &&
      request.ImgSrcDir == request_.ImgSrcDir && request.OutputDir == request_.OutputDir &&
      request.NameUpperCase == request_.NameUpperCase;
  return plan_ && same ? &*plan_ : nullptr;
}

void KeptPlan::Keep(const RunRequest& request, const RunPlan& plan) {
  plan_.reset();  // never two copies of the photos at once
  RunPlan kept(plan.switches, plan.names, plan.layout);
  kept.thumbnail = plan.thumbnail;
  kept.texts = plan.texts;
  kept.photo = plan.photo;
  kept.jobs = plan.jobs;
  request_ = request;
  plan_ = std::move(kept);
  pages_ = PagesOf(plan);
}

bool KeptPlan::Checked(const RunPlan& plan) const {
  const Pages pages = PagesOf(plan);
  return plan_ && plan.switches.HtmlOnly && (!pages.image || pages_.image) &&
         (!pages.menu || pages_.menu) && (!pages.blank || pages_.blank);
}

KeptPlan::Pages KeptPlan::PagesOf(const RunPlan& plan) {
  const LoadedTemplates& templates = plan.templates;
  return {!templates.ImageTemplate.Empty(), !templates.MenuTemplate.Empty(),
          !templates.BlankTemplate.Empty()};
}

RunPlan MakeRunPlan(const RunRequest& request, RunLog& log, const RunOptions& options,
                    TemplatePaths* resolved, CodePage cp) {
  return PlanMaker(request, log, options, resolved, cp).Make();
}

}  // namespace vellumix
