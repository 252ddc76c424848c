// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/build_run.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "builder/build_record.h"
#include "builder/image_collection.h"
#include "builder/image_export.h"
#include "builder/image_prefetch.h"
#include "builder/open_project.h"
#include "builder/output_check.h"
#include "builder/output_layout.h"
#include "builder/output_names.h"
#include "builder/pages.h"
#include "builder/project_settings.h"
#include "builder/thumbnail.h"
#include "builder/thumbnail_table.h"
#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/jpeg_image.h"
#include "template/template_loader.h"

namespace vellumix {

namespace {

// One run's settings, lists and files: everything the stages share, alive exactly as long as
// the run. Only the run's own thread changes it; the image workers read the settings, the source
// images and the names, which nothing changes once the pass has begun.
class AlbumBuild {
 public:
  AlbumBuild(const RunRequest& request, RunOutcome& outcome, RunLog& log,
             const RunOptions& options, CodePage cp)
      : request_(request), outcome_(outcome), log_(log), options_(options), cp_(cp),
        project_(request.ProjectPath) {}

  void Run();

 private:
  void Build();
  void PrepareTemplates();
  void PlanOutputFiles();
  void OpenRecord();
  void KeepRecord() noexcept;
  void NoteOutput(const std::string& output, const std::string& key, size_t j,
                  const PreparedImage& prepared, bool kept, std::optional<FileStamp> written);
  void NoteCopy(size_t j, const PreparedImage& prepared, const ImageFacts& facts);
  bool WritesThumbnail(size_t j) const {
    return !request_.HtmlOnly && thumbnail_ && !work_.ThumbNames[j].empty();
  }
  PreparedImage PrepareImage(size_t j) const;
  void ProcessImage(size_t j, PreparedImage prepared, ThumbnailTable& table);
  void StopWhenAsked() const;

  bool NoThumbnail() const { return !thumbnail_.has_value(); }
  const LineList& SourceImages() const { return outcome_.SourceImages; }

  const RunRequest& request_;
  RunOutcome& outcome_;
  RunLog& log_;
  const RunOptions& options_;
  const CodePage cp_;
  const IniFile project_;

  NameSettings names_;
  std::optional<ThumbnailSettings> thumbnail_;  // none: the run's NoThumbnail
  std::optional<OutputLayout> layout_;
  ExportMode export_mode_ = ExportMode::kCopy;

  // The run's work lists.
  struct WorkLists {
    LoadedTemplates templates;  // ImageTemplate, IndexTemplate, MenuTemplate, BlankTemplate
    LineList PageLines;
    std::vector<std::string> Texts;
    LineList ImageNames;
    LineList ThumbNames;
  } work_;
  // Where each image's copy and thumbnail go, made once the names are known.
  std::vector<std::string> image_files_;
  std::vector<std::string> thumb_files_;

  // The build record. `last_record_` is what the previous run left, read once before the pass
  // and only read after, by the workers too; `record_` is what this run leaves, changed by the
  // run's own thread alone.
  bool recording_ = false;
  std::optional<BuildRecord> last_record_;
  std::optional<BuildRecord> record_;
  std::string thumbnail_key_;
};

void AlbumBuild::PrepareTemplates() {
  TemplateContext context;
  context.project_dir = request_.ProjectDir;
  context.sub_dir_name = names_.SubDirName;
  context.img_dir_name = names_.ImgDirName;
  context.column = thumbnail_ ? thumbnail_->Column : 1;
  context.has_thumbnail = !NoThumbnail();
  context.texts = work_.Texts;
  context.image_count = SourceImages().Count();
  LoadedTemplates& t = work_.templates;
  // The resolved paths are handed back even when a later template aborts the run.
  const auto publish_paths = [&] {
    outcome_.IndexPage = t.IndexPage;
    outcome_.ImagePage = t.ImagePage;
    outcome_.MenuPage = t.MenuPage;
    outcome_.BlankPage = t.BlankPage;
  };
  try {
    LoadTemplates(project_, context, t, cp_);
  } catch (...) {
    publish_paths();
    throw;
  }
  publish_paths();
}

// Every file the run writes is known before the first one is written: a name that would leave
// the output folder, land on one of the user's photos or on another file of the album stops the
// run before anything lands. A page counts when its template has text, even if its conditional
// blocks leave nothing of it for one image: the check errs on the safe side.
void AlbumBuild::PlanOutputFiles() {
  const bool html_only = request_.HtmlOnly;
  std::vector<PlannedFile> files;
  for (size_t i = 0; i < work_.ImageNames.Count(); ++i) {
    image_files_.push_back(layout_->ImageFile(work_.ImageNames[i]));
    thumb_files_.push_back(layout_->ThumbnailFile(work_.ThumbNames[i]));
    files.push_back({image_files_.back(), export_mode_ == ExportMode::kCopy});
    if (thumbnail_ && !work_.ThumbNames[i].empty()) {
      files.push_back({thumb_files_.back(), !html_only});
    }
    if (!work_.templates.ImageTemplate.Empty()) {
      const std::string page = PageName(work_.ImageNames[i], names_.HtmlExt, cp_);
      files.push_back({layout_->ImagePageFile(page)});
    }
  }
  if (!work_.templates.MenuTemplate.Empty()) files.push_back({layout_->MenuPageFile()});
  if (!work_.templates.BlankTemplate.Empty()) files.push_back({layout_->BlankPageFile()});
  files.push_back({layout_->IndexPageFile()});
  CheckPlannedFiles(files, SourceImages(), cp_);
}

// Reads image `j`'s header and, when the run will write its thumbnail, makes it beside its place.
// Runs on the prefetch workers while the pass goes on.
PreparedImage AlbumBuild::PrepareImage(size_t j) const {
  PreparedImage prepared;
  const std::string& source = SourceImages()[j];
  // Taken before the file is read: a change made while it is read then shows in the next run.
  if (recording_) prepared.source_stamp = SettledStampOf(source);
  try {
    prepared.image = JpegImage::Load(source);
  } catch (...) {
    prepared.load_failure = std::current_exception();
    return prepared;
  }
  const std::optional<FileStamp>& stamp = prepared.source_stamp;
  const bool comparable = last_record_ && stamp;
  if (comparable && export_mode_ == ExportMode::kCopy) {
    prepared.copy_current = last_record_->Holds(
        image_files_[j], CopyKey(work_.ImageNames[j], stamp->modified.tv_sec), source, *stamp);
  }
  if (WritesThumbnail(j)) {
    if (comparable && last_record_->Holds(thumb_files_[j], thumbnail_key_, source, *stamp)) {
      prepared.thumbnail_current = true;
      return prepared;
    }
    try {
      prepared.thumbnail = PrepareThumbnailFile(*prepared.image, *thumbnail_, thumb_files_[j]);
    } catch (...) {
      prepared.thumbnail_failure = std::current_exception();
    }
  }
  return prepared;
}

void AlbumBuild::StopWhenAsked() const {
  if (options_.stop != nullptr && options_.stop->load()) {
    throw Abort(Native("中止しました", cp_));
  }
}

// One image: its log line, its page begun, the export, the thumbnail and cells, the page
// written. A failure met while preparing the image is raised at the step that met it, so the
// files written before it are exactly those a run one step at a time would have written.
void AlbumBuild::ProcessImage(size_t j, PreparedImage prepared, ThumbnailTable& table) {
  const std::string& source_path = SourceImages()[j];
  const size_t count = SourceImages().Count();
  const std::string& image_name = work_.ImageNames[j];
  const std::string page_name = PageName(image_name, names_.HtmlExt, cp_);

  log_.AddLine(std::string(FileNamePart(source_path, cp_)));
  StartImagePage(work_.templates.ImageTemplate, j, count, image_name, work_.PageLines, cp_);

  if (prepared.load_failure) std::rethrow_exception(prepared.load_failure);
  const JpegImage& image = *prepared.image;
  const ExportMode mode = prepared.copy_current ? ExportMode::kKeepCopy : export_mode_;
  const ImageFacts facts =
      ExportImage(image, source_path, image_name, image_files_[j], mode, log_, cp_);
  if (export_mode_ == ExportMode::kCopy) NoteCopy(j, prepared, facts);
  if (thumbnail_) {
    if (prepared.thumbnail_failure) std::rethrow_exception(prepared.thumbnail_failure);
    PendingFile* made = prepared.thumbnail ? &*prepared.thumbnail : nullptr;
    const ThumbnailWrite action = request_.HtmlOnly            ? ThumbnailWrite::kRequire
                                  : prepared.thumbnail_current ? ThumbnailWrite::kKeep
                                                               : ThumbnailWrite::kWrite;
    const FileId written = made != nullptr ? made->id() : FileId{};
    const Size cell = MakeThumbnail(image, work_.ThumbNames[j], thumb_files_[j], *thumbnail_,
                                    action, log_, made, cp_);
    if (WritesThumbnail(j)) {
      std::optional<FileStamp> stamp;
      if (made != nullptr) {
        stamp = StampOf(thumb_files_[j]);
        if (stamp && stamp->id != written) stamp.reset();
      }
      NoteOutput(thumb_files_[j], thumbnail_key_, j, prepared, prepared.thumbnail_current, stamp);
    }
    CellValues values;
    values.href = names_.SubDirName + "/" + page_name;
    values.src = names_.SubDirName + "/" + work_.ThumbNames[j];
    values.cell_width = cell.width;
    values.cell_height = cell.height;
    values.index = j + 1;
    values.image_name = image_name;
    values.file_size = facts.file_size;
    values.pixel_width = facts.width;
    values.pixel_height = facts.height;
    table.AddCells(j, values, cp_);
  }

  if (!work_.PageLines.Empty()) {
    FinishImagePage(work_.PageLines, {j, &work_.ImageNames, facts}, names_, cp_);
    WriteImagePage(work_.PageLines, page_name, *layout_, log_, cp_);
  }
  log_.Progress(j + 1, count);
}

// Brings the record of `output`, image `j`'s copy or thumbnail, up to date with what the run just
// did: an output left as it was keeps its entry; one written gets a new entry when the source's
// stamp vouches for what was read and `written` is the file as written; any other loses its
// entry.
void AlbumBuild::NoteOutput(const std::string& output, const std::string& key, size_t j,
                            const PreparedImage& prepared, bool kept,
                            std::optional<FileStamp> written) {
  if (!recording_ || kept) return;
  if (!written || !prepared.source_stamp) {
    record_->Erase(output);
    return;
  }
  record_->Put(output, {key, SourceImages()[j], *prepared.source_stamp, *written});
}

void AlbumBuild::NoteCopy(size_t j, const PreparedImage& prepared, const ImageFacts& facts) {
  if (!recording_) return;
  if (!prepared.source_stamp) {
    record_->Erase(image_files_[j]);
    return;
  }
  const std::time_t source_time = prepared.source_stamp->modified.tv_sec;
  // The copy is given the source's time as ExportImage finds it; a copy whose time came out
  // otherwise is not the file the key promises.
  std::optional<FileStamp> copy = facts.copy;
  if (copy &&
      (copy->modified.tv_sec != ToDosTimeResolution(source_time) || copy->modified.tv_nsec != 0)) {
    copy.reset();
  }
  NoteOutput(image_files_[j], CopyKey(work_.ImageNames[j], source_time), j, prepared,
             prepared.copy_current, copy);
}

// Reads the previous run's record of the output folder, for a run that writes images, and starts
// this run's from the entries of the files it is about to write: those it does not reach (an
// abort, a failure) keep them.
void AlbumBuild::OpenRecord() {
  if (request_.HtmlOnly || options_.record_folder.empty()) return;
  const std::string& folder = layout_->OutputFolder();
  const std::optional<FileId> id = IdOf(folder.empty() ? "." : folder);
  if (!id) return;
  recording_ = true;
  record_.emplace(*id);
  if (thumbnail_) thumbnail_key_ = ThumbnailKey(*thumbnail_);
  if (!request_.Incremental) return;
  last_record_ = LoadRecord(options_.record_folder, *id);
  if (!last_record_) return;
  const auto carry = [&](const std::string& output) {
    if (const RecordEntry* entry = last_record_->Find(output)) record_->Put(output, *entry);
  };
  for (size_t j = 0; j < image_files_.size(); ++j) {
    if (export_mode_ == ExportMode::kCopy) carry(image_files_[j]);
    if (WritesThumbnail(j)) carry(thumb_files_[j]);
  }
}

void AlbumBuild::KeepRecord() noexcept {
  if (recording_) SaveRecord(options_.record_folder, *record_);
}

// However the run ends once the pass has begun, the record says what is on disk.
void AlbumBuild::Run() {
  try {
    Build();
  } catch (...) {
    KeepRecord();
    throw;
  }
}

void AlbumBuild::Build() {
  // The reads below take a project they cannot read for one without keys; building an album
  // from defaults the user never chose, or aborting for a reason that is not the real one, would
  // hide what is wrong. A missing project still reads as an empty one.
  if (std::optional<std::string> failure = project_.ReadFailure()) throw Failure(*failure);
  names_ = ReadNameSettings(project_, request_.NameUpperCase, cp_);
  thumbnail_ = ReadThumbnailSettings(project_);
  work_.Texts = ReadTexts(project_);

  outcome_.SourceImages = CollectSourceImages(request_.ImgSrcDir, log_, cp_);
  layout_.emplace(request_.OutputDir, names_, cp_);
  MakeOutputFolders(*layout_, cp_);
  PrepareTemplates();
  ComputeOutputNames(SourceImages(), names_.ImgNameFormat, names_.ThmNameFormat,
                     names_.NameUpperCase, work_.ImageNames, work_.ThumbNames, cp_);
  export_mode_ = ChooseExportMode(request_.ImgSrcDir, layout_->ImageFolder(), request_.HtmlOnly);
  PlanOutputFiles();
  OpenRecord();

  LoadedTemplates& t = work_.templates;
  ThumbnailTable table(thumbnail_ ? thumbnail_->Column : 1, t.IndexCellTemplate, t.IndexIsTable,
                       t.MenuCellTemplate, t.MenuIsTable);
  const size_t count = SourceImages().Count();
  // Decoding is the only work worth spreading over the cores; without thumbnails to make, the
  // files are read in the pass itself.
  const bool decodes = !request_.HtmlOnly && thumbnail_;
  const size_t threads = decodes ? std::min(options_.threads, count) : 0;
  // Behind one slow photo the other workers may prepare 16 photos each, or 64 megapixels of
  // decoding each, whichever comes first: enough to stay busy behind a large progressive photo
  // among ordinary ones (5120 x 2880 among 2560 x 1600, fifteen times the work; with a window of
  // four photos, two workers spent a sixth of their time waiting behind such photos), and a
  // bound on the temporary thumbnails held and on what a stopped run has done in vain.
  const PrefetchWindow window{16 * threads, int64_t{64'000'000} * static_cast<int64_t>(threads)};
  ImagePrefetcher prefetcher(count, threads, window, [this](size_t j) { return PrepareImage(j); });
  for (size_t j = 0; j < count; ++j) {
    StopWhenAsked();
    ProcessImage(j, prefetcher.Take(j), table);
  }
  StopWhenAsked();
  if (thumbnail_) table.CloseRows(thumbnail_->BlankCell);

  PutRowsIntoTemplate(t.IndexTemplate, table.IndexRows());
  PutRowsIntoTemplate(t.MenuTemplate, table.MenuRows());
  WriteMenuAndBlankPages(t.MenuTemplate, t.BlankTemplate, t.IndexTemplate, *layout_, log_, cp_);
  const std::string index_path =
      WriteIndexPage(t.IndexTemplate, work_.ImageNames, names_, *layout_, log_, cp_);
  KeepRecord();

  log_.AddLine(Native("終了しました", cp_));
  if (request_.OpenResult) log_.OpenIndexPage(index_path);
  if (!request_.CompleteSound.empty()) log_.PlaySound(request_.CompleteSound);
}

}  // namespace

size_t DefaultWorkerThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

RunRequest StartRun(VellumixState& state, RunLog& log, CodePage cp) {
  OpenProject(state, log, cp);
  log.AddLine("");
  log.AddLine(Native("作成開始", cp));
  state.ExecBtnEnabled = false;
  state.MenuBtnEnabled = false;
  log.ButtonsChanged(false, false);

  RunRequest request;
  request.ProjectPath = state.ProjectIni ? state.ProjectIni->Path() : state.ProjectPath;
  request.ProjectDir = state.ProjectDir;
  request.ImgSrcDir = state.ImgSrcDir;
  request.OutputDir = state.OutputDir;
  request.NameUpperCase = state.NameUpperCase;
  request.HtmlOnly = state.HtmlOnly;
  request.OpenResult = state.OpenResult;
  request.CompleteSound = state.CompleteSound;
  request.Incremental = state.Incremental;
  return request;
}

void ExecuteRun(const RunRequest& request, RunOutcome& outcome, RunLog& log,
                const RunOptions& options, CodePage cp) {
  AlbumBuild build(request, outcome, log, options, cp);
  try {
    build.Run();
  } catch (const Abort& abort) {
    outcome.LastError = Native("エラー: ", cp) + abort.what();
    log.AddLine(outcome.LastError);
    log.AddLine(Native("中断しました", cp));
    log.Beep();
  }
}

void FinishRun(VellumixState& state, RunOutcome outcome, RunLog& log) {
  state.LastError = std::move(outcome.LastError);
  state.IndexPage = std::move(outcome.IndexPage);
  state.ImagePage = std::move(outcome.ImagePage);
  state.MenuPage = std::move(outcome.MenuPage);
  state.BlankPage = std::move(outcome.BlankPage);
  state.SourceImages = std::move(outcome.SourceImages);
  state.HtmlOnly = false;
  state.ExecBtnEnabled = true;
  state.MenuBtnEnabled = true;
  log.ButtonsChanged(true, true);
}

void RunBuild(VellumixState& state, RunLog& log, const RunOptions& options, CodePage cp) {
  const RunRequest request = StartRun(state, log, cp);
  RunOutcome outcome;
  try {
    ExecuteRun(request, outcome, log, options, cp);
  } catch (...) {
    FinishRun(state, std::move(outcome), log);
    throw;
  }
  FinishRun(state, std::move(outcome), log);
}

}  // namespace vellumix
