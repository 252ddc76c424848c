// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/album_pass.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builder/image_collection.h"
#include "builder/image_export.h"
#include "builder/image_prefetch.h"
#include "builder/pages.h"
#include "builder/prune.h"
#include "builder/record_keeper.h"
#include "builder/thumbnail.h"
#include "builder/thumbnail_table.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/for_each_index.h"
#include "platform/line_list.h"
#include "platform/translation.h"
#include "template/photo_fields.h"

namespace vellumix {

namespace {

class AlbumPass {
 public:
  AlbumPass(RunPlan& plan, RunLog& log, const RunOptions& options, CodePage cp)
      : plan_(plan),
        log_(log),
        options_(options),
        cp_(cp),
        table_(plan.thumbnail ? plan.thumbnail->Column : 1, plan.templates.IndexCellTemplate,
               plan.templates.IndexIsTable, plan.templates.MenuCellTemplate,
               plan.templates.MenuIsTable) {}

  std::string Run();

 private:
  RecordKeeper OpenRecord();
  PreparedImage Prepare(const ImageJob& job) const;
  void ProcessImage(const ImageJob& job, PreparedImage prepared);
  void PlaceThumbnailOf(const ImageJob& job, PreparedImage& prepared);
  void AddCells(const ImageJob& job, const ImageFacts& facts, const FieldValues& photo,
                ThumbnailTable& table) const;
  void WriteShownPagesFirst() const;
  std::optional<std::vector<int64_t>> CopySizesWhenAllThere() const;
  std::pair<LineList, LineList> TablesPutIn(ThumbnailTable& table) const;
  std::string WriteFixedPages();
  void StopWhenAsked() const;

  RunPlan& plan_;  // the pass's own: the keeper takes its record, and the jobs' facts
  RunLog& log_;
  const RunOptions& options_;
  const CodePage cp_;
  RecordKeeper keeper_;
  ThumbnailTable table_;
  LineList page_;  // the page of the photo in hand
};

// However the pass ends once the folders are there, the record says what is on disk.
std::string AlbumPass::Run() {
  // Before all else: it writes only where every copy and thumbnail was found, so the folders are
  // there already, and the browser waits for nothing the pass does first.
  WriteShownPagesFirst();
  MakeOutputFolders(plan_.layout, cp_);
  // Decided before the keeper takes the previous record over; the pass writes only files of its
  // own, so what is left over from earlier runs is the same now as after it.
  const PrunePlan prune = PlanPruning(plan_);
  keeper_ = OpenRecord();
  try {
    const size_t count = plan_.jobs.size();
    // Decoding is the only work worth spreading over the cores; with no thumbnail to make, none
    // is started.
    const bool decodes =
        std::any_of(plan_.jobs.begin(), plan_.jobs.end(),
                    [&](const ImageJob& job) {
                      return plan_.MakesThumbnail(job) || plan_.MakesWebCopy(job);
                    });
    const size_t threads = decodes ? std::min(options_.threads, count) : 0;
    // Behind one slow photo the other workers may prepare 16 photos each, or 64 megapixels of
    // decoding each, whichever comes first: enough to stay busy behind a large progressive photo
    // among ordinary ones (5120 x 2880 among 2560 x 1600, fifteen times the work; with a window
    // of four photos, two workers spent a sixth of their time waiting behind such photos), and a
    // bound on the temporary thumbnails held and on what a stopped run has done in vain.
    const PrefetchWindow window{16 * threads, int64_t{64'000'000} * static_cast<int64_t>(threads)};
    ImagePrefetcher prefetcher(count, threads, window,
                               [this](size_t j) { return Prepare(plan_.jobs[j]); });
    for (const ImageJob& job : plan_.jobs) {
      StopWhenAsked();
      ProcessImage(job, prefetcher.Take(job.index));
    }
    StopWhenAsked();
    std::string index_path = WriteFixedPages();
    // Only now that the album is whole: a run that stops before it removes nothing.
    const auto forget = [this](const std::string& path) { keeper_.Forget(path); };
    Prune(prune, plan_.layout, log_, forget, cp_);
    keeper_.Keep();
    return index_path;
  } catch (...) {
    keeper_.Keep();
    throw;
  }
}

RecordKeeper AlbumPass::OpenRecord() {
  if (!plan_.keeps_record) {
    // An HTML-only run read its photos' metadata from it, and needs it no more.
    plan_.last_record.reset();
    return {};
  }
  // The entries of the files the pass is about to write carry over: those it does not reach keep
  // them.
  std::vector<std::string> outputs;
  for (const ImageJob& job : plan_.jobs) {
    if (plan_.export_mode == ExportMode::kCopy) outputs.push_back(plan_.ImageFile(job));
    if (plan_.WritesThumbnail(job)) outputs.push_back(plan_.ThumbFile(job));
  }
  RecordKeeper keeper(options_.record_folder, plan_.layout.OutputFolder(),
                      std::exchange(plan_.last_record, std::nullopt), outputs, plan_.thumbnail);
  keeper.NotePhotos(plan_.jobs);
  return keeper;
}

// Runs on the prefetch workers while the pass goes on.
PreparedImage AlbumPass::Prepare(const ImageJob& job) const {
  PreparedImage prepared;
  const int64_t pixels = int64_t{job.image->Width()} * job.image->Height();
  if (plan_.MakesWebCopy(job)) {
    prepared.work += pixels;
    try {
      prepared.copy = PrepareWebCopy(*job.image, plan_.ImageFile(job), CopyRulesOf(plan_.photo),
                                     job.metadata.orientation);
    } catch (...) {
      // The pass stops at the copy: no thumbnail is made for it.
      prepared.copy_failure = std::current_exception();
      return prepared;
    }
  }
  if (!plan_.MakesThumbnail(job)) return prepared;
  prepared.work += pixels;
  try {
    prepared.thumbnail =
        PrepareThumbnailFile(*job.image, *plan_.thumbnail, plan_.ThumbFile(job),
                             AppliedOrientation(*plan_.thumbnail, job.metadata.orientation));
  } catch (...) {
    prepared.failure = std::current_exception();
  }
  return prepared;
}

void AlbumPass::StopWhenAsked() const {
  if (options_.stop != nullptr && options_.stop->load()) {
    throw Abort(Native(Tr("中止しました"), cp_));
  }
  const std::function<bool()>& superseded = options_.preview.superseded;
  if (plan_.switches.HtmlOnly && superseded && superseded()) throw Superseded();
}

// One photo: its log line, its page begun, the export, the thumbnail and cells, the page
// written. A failure met while preparing the thumbnail is raised at the step that met it, so the
// files written before it are exactly those a run one step at a time would have written.
void AlbumPass::ProcessImage(const ImageJob& job, PreparedImage prepared) {
  const size_t count = plan_.jobs.size();
  log_.AddLine(std::string(FileNamePart(job.source, cp_)));
  const FieldValues photo =
      PhotoFields(job.metadata, plan_.photo.DateFormat, plan_.photo.StripLocation, cp_);
  StartImagePage(plan_.templates.ImageTemplate, job.index, count, job.image_name, photo, page_,
                 cp_);

  const ExportMode mode = job.copy_current ? ExportMode::kKeepCopy : plan_.export_mode;
  const CopyRules rules = CopyRulesOf(plan_.photo);
  if (prepared.copy_failure) std::rethrow_exception(prepared.copy_failure);
  const std::string image_file = plan_.ImageFile(job);
  ImageFacts facts =
      ExportImage(*job.image, job.source, job.image_name, image_file, mode, rules,
                  job.metadata.orientation, log_, cp_, prepared.copy ? &*prepared.copy : nullptr);
  // The size the plan gave the pages, also where the copy is not read (an HTML-only run).
  facts.width = job.shown.width;
  facts.height = job.shown.height;
  if (plan_.export_mode == ExportMode::kCopy) keeper_.NoteCopy(job, image_file, facts, rules);
  if (plan_.thumbnail) {
    if (prepared.failure) std::rethrow_exception(prepared.failure);
    PlaceThumbnailOf(job, prepared);
    AddCells(job, facts, photo, table_);
  }

  if (!page_.Empty()) {
    FinishImagePage(page_, plan_.jobs, job.index, facts, plan_.names, photo, cp_);
    const std::string page_file = plan_.PageFile(job);
    if (const std::optional<FileId> written =
            WriteImagePage(page_, job.page_name, page_file, log_, cp_)) {
      keeper_.NotePage(page_file, *written);
    }
  }
  log_.Progress(job.index + 1, count);
}

void AlbumPass::PlaceThumbnailOf(const ImageJob& job, PreparedImage& prepared) {
  if (!plan_.HasThumbFile(job)) return;
  const std::string thumb_file = plan_.ThumbFile(job);
  const ThumbnailWrite action = plan_.switches.HtmlOnly ? ThumbnailWrite::kRequire
                                : job.thumbnail_current ? ThumbnailWrite::kKeep
                                                        : ThumbnailWrite::kWrite;
  PendingFile* made = prepared.thumbnail ? &*prepared.thumbnail : nullptr;
  const std::optional<FileId> written = made ? std::optional(made->id()) : std::nullopt;
  PlaceThumbnail(job.thumb_name, thumb_file, action, made, log_, cp_);
  if (plan_.WritesThumbnail(job)) keeper_.NoteThumbnail(job, thumb_file, written);
}

void AlbumPass::AddCells(const ImageJob& job, const ImageFacts& facts, const FieldValues& photo,
                         ThumbnailTable& table) const {
  CellValues values;
  values.href = plan_.CellHref(job);
  values.src = plan_.CellSrc(job);
  values.cell_width = job.cell.width;
  values.cell_height = job.cell.height;
  values.index = job.index + 1;
  values.image_name = job.image_name;
  values.file_size = facts.file_size;
  values.pixel_width = facts.width;
  values.pixel_height = facts.height;
  values.photo = photo;
  table.AddCells(job.index, values, cp_);
}

// Under the live preview, a template saved rebuilds the pages alone, and the browser waits for
// the page it shows: that page and the index are made and written here, before the others, and
// the browser is told at once. Nothing is logged: the pass makes them again in their turn, finds
// the files already holding their text, leaves them and logs them as ever. Where the pass would
// stop before the index (a copy or thumbnail missing, a stop asked for), nothing is written
// ahead, so that the pass ends with the same files and log; a page that cannot be written ahead
// is left for the pass to fail at in its turn.
void AlbumPass::WriteShownPagesFirst() const {
  const PreviewRun& preview = options_.preview;
  if (!plan_.switches.HtmlOnly || !preview.shown_pages_ready || plan_.jobs.empty()) return;
  const std::optional<std::vector<int64_t>> sizes = CopySizesWhenAllThere();
  if (!sizes || (options_.stop != nullptr && options_.stop->load())) return;
  const std::set<std::string> shown(preview.shown_pages.begin(), preview.shown_pages.end());
  ThumbnailTable table(plan_.thumbnail ? plan_.thumbnail->Column : 1,
                       plan_.templates.IndexCellTemplate, plan_.templates.IndexIsTable,
                       plan_.templates.MenuCellTemplate, plan_.templates.MenuIsTable);
  std::vector<std::pair<std::string, LineList>> pages;  // written only once all are made
  LineList page;
  try {
    for (const ImageJob& job : plan_.jobs) {
      ImageFacts facts;
      facts.file_size = (*sizes)[job.index];
      facts.width = job.shown.width;
      facts.height = job.shown.height;
      const FieldValues photo =
          PhotoFields(job.metadata, plan_.photo.DateFormat, plan_.photo.StripLocation, cp_);
      if (plan_.thumbnail) AddCells(job, facts, photo, table);
      if (shown.count(plan_.CellHref(job)) == 0) continue;
      StartImagePage(plan_.templates.ImageTemplate, job.index, plan_.jobs.size(), job.image_name,
                     photo, page, cp_);
      if (page.Empty()) continue;
      FinishImagePage(page, plan_.jobs, job.index, facts, plan_.names, photo, cp_);
      pages.emplace_back(plan_.PageFile(job), std::move(page));
    }
    auto [index, menu] = TablesPutIn(table);
    LinkMenuAndBlankPages(menu, plan_.templates.BlankTemplate, index, plan_.layout, cp_);
    LinkFirstAndLastPages(index, plan_.jobs, cp_);
    for (const auto& [path, text] : pages) SavePage(text, path);
    SavePage(index, plan_.layout.IndexPageFile());
  } catch (const std::exception&) {
    return;  // the pass meets it again in its turn, and says so there
  }
  preview.shown_pages_ready();
}

// What an HTML-only pass reads of each copy before its page, its size, when every copy and
// every thumbnail the pass requires is there; nothing when the pass would stop at one. Looked for
// on the workers' threads: on a large album these are most of the time before the shown pages.
std::optional<std::vector<int64_t>> AlbumPass::CopySizesWhenAllThere() const {
  std::vector<int64_t> sizes(plan_.jobs.size());
  std::atomic<bool> missing{false};
  ForEachIndex(plan_.jobs.size(), options_.threads, [&](size_t j) {
    const ImageJob& job = plan_.jobs[j];
    const std::optional<int64_t> size = ReadableFileSize(plan_.ImageFile(job));
    if (!size || (plan_.HasThumbFile(job) && !IsFile(plan_.ThumbFile(job)))) {
      missing = true;
      return;
    }
    sizes[j] = *size;
  });
  if (missing) return std::nullopt;
  return sizes;
}

// The index and menu pages' texts with `table`'s rows, completed, put in place. The plan's
// templates are filled in copies: the plan stays as it was made.
std::pair<LineList, LineList> AlbumPass::TablesPutIn(ThumbnailTable& table) const {
  if (plan_.thumbnail) table.CloseRows(plan_.thumbnail->BlankCell);
  std::pair<LineList, LineList> pages{plan_.templates.IndexTemplate, plan_.templates.MenuTemplate};
  PutRowsIntoTemplate(pages.first, table.TakeIndexRows());
  PutRowsIntoTemplate(pages.second, table.TakeMenuRows());
  return pages;
}

// The tables completed and put in place, then the menu and blank pages, and the index page last.
std::string AlbumPass::WriteFixedPages() {
  auto [index, menu] = TablesPutIn(table_);
  for (const WrittenPage& page : WriteMenuAndBlankPages(menu, plan_.templates.BlankTemplate, index,
                                                        plan_.layout, log_, cp_)) {
    keeper_.NotePage(page.path, page.id);
  }
  const WrittenPage page = WriteIndexPage(index, plan_.jobs, plan_.layout, log_, cp_);
  keeper_.NotePage(page.path, page.id);
  return page.path;
}

}  // namespace

std::string RunPass(RunPlan plan, RunLog& log, const RunOptions& options, CodePage cp) {
  return AlbumPass(plan, log, options, cp).Run();
}

}  // namespace vellumix
