// SPDX-License-Identifier: GPL-2.0-or-later
// RunPlan is a build run decided before anything is written: the project's settings, where every
// file goes, the templates as loaded, and one ImageJob per photo holding everything the pass needs
// about that photo, together with its outputs. Making the plan only reads (the project, the photo
// folder, the templates, every photo's header, the build record), and its checks refuse a run that
// would lose data or stop half-way before the first file is written. The pass (album_pass.h) only
// carries the plan out; a dry run (dry_run.h) prints it.
//
// A new fact about a photo is a field of ImageJob, read where the plan reads the photo's header; a
// new output is a field of ImageJob and a step of the pass.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/build_record.h"
#include "builder/image_export.h"
#include "builder/image_job.h"
#include "builder/output_check.h"
#include "builder/output_layout.h"
#include "builder/project_settings.h"
#include "builder/run_log.h"
#include "builder/run_request.h"
#include "builder/thumbnail.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/jpeg_image.h"
#include "template/template_loader.h"

namespace vellumix {

struct RunPlan {
  RunPlan(RunSwitches switches_, NameSettings names_, OutputLayout layout_)
      : switches(switches_), names(std::move(names_)), layout(std::move(layout_)) {}

  RunSwitches switches;
  NameSettings names;
  std::optional<ThumbnailSettings> thumbnail;  // none when the project has no Thumbnail section
  std::vector<std::string> texts;              // Text1 .. Text10
  PhotoSettings photo;                         // order, copies, dates, orientation
  OutputLayout layout;
  ExportMode export_mode = ExportMode::kCopy;  // kVerify for an HTML-only run
  LoadedTemplates templates;
  std::vector<ImageJob> jobs;  // in the order of the album
  // The record the previous run left for the output folder, when records are kept and this run
  // either keeps one or may trust it. What it says carries on into this run's record, and tells
  // pruning which files are ours; only a run that may trust it (TrustedRecord) takes the verdicts
  // of its jobs from it, and the metadata of the photos that are unchanged since (also an
  // HTML-only run, which keeps no record itself).
  std::optional<BuildRecord> last_record;
  bool keeps_record = false;  // the pass keeps a record: a run that writes images, with a folder

  // The previous record when the run may trust it (not --full), or null.
  const BuildRecord* TrustedRecord() const {
    return switches.Incremental && last_record ? &*last_record : nullptr;
  }

  // Job's outputs: its copy; its thumbnail, "" when none is made or required (no Thumbnail
  // section, or no thumbnail name); its page, "" when the project has no image page template.
  std::string ImageFile(const ImageJob& job) const { return layout.ImageFile(job.image_name); }
  bool HasThumbFile(const ImageJob& job) const { return thumbnail && !job.thumb_name.empty(); }
  std::string ThumbFile(const ImageJob& job) const {
    return HasThumbFile(job) ? layout.ThumbnailFile(job.thumb_name) : std::string();
  }
  std::string PageFile(const ImageJob& job) const {
    return templates.ImageTemplate.Empty() ? std::string() : layout.ImagePageFile(job.page_name);
  }

  // Whether the run writes job's thumbnail (rather than only requiring it, or making none).
  bool WritesThumbnail(const ImageJob& job) const {
    return !switches.HtmlOnly && HasThumbFile(job);
  }
  // Whether the run re-encodes job's copy (CopySize), which it then does ahead on the workers.
  bool MakesWebCopy(const ImageJob& job) const {
    return export_mode == ExportMode::kCopy && !job.copy_current && job.image &&
           WebCopySize(job.image->Width(), job.image->Height(), job.metadata.orientation,
                       photo.CopySize)
               .has_value();
  }
  // Whether a thumbnail must be made for `job`: written, and not already right.
  bool MakesThumbnail(const ImageJob& job) const {
    return WritesThumbnail(job) && !job.thumbnail_current;
  }

  // The links of job's cell as the index and menu pages use them: its page's and its
  // thumbnail's, in the sub folder.
  std::string CellHref(const ImageJob& job) const { return names.SubDirName + "/" + job.page_name; }
  std::string CellSrc(const ImageJob& job) const { return names.SubDirName + "/" + job.thumb_name; }

  // Every file the run writes or needs, in the order the run meets them: each photo's copy,
  // thumbnail and page, then the menu, blank and index pages. A page counts when its template has
  // text, even if its conditional blocks leave nothing of it for one photo.
  std::vector<PlannedFile> Outputs() const;
  // The same files handed to `visit` one at a time, without being gathered.
  void VisitOutputs(const std::function<void(const PlannedFile&)>& visit) const;
};

// The plan of the last build of a live preview, kept for the next. After a template is saved,
// the preview builds the pages alone, and such a run takes its photos from here, in order, with
// their names, headers, metadata and sizes, instead of listing the photo folder and reading every
// photo's header again: on an album of 20,000 photos that is most of its time before the first
// page. The templates it reads afresh, and it checks what it writes as any run does. The plan of
// a run that renames the photos where they stand is not kept: their names change under it.
//
// What is kept stands for the project file and the photos as they were when it was made, so
// whoever keeps it must Forget it as soon as either may have changed (the preview's watcher tells).
// One run at a time may use it.
class KeptPlan {
 public:
  // The plan kept for a run of `request`'s project with the same folders, or null.
  const RunPlan* For(const RunRequest& request) const;
  // Keeps what `plan`, made for `request`, says of the photos, in place of what was kept before.
  void Keep(const RunRequest& request, const RunPlan& plan);
  void Forget() { plan_.reset(); }

  // Whether the outputs of `plan`, an HTML-only run's plan made from the one kept, were all
  // checked when that was made (CheckPlannedFiles): it writes only pages, and those of no
  // template that was empty then.
  bool Checked(const RunPlan& plan) const;

 private:
  // The templates of the plan kept that had text, and so made pages.
  struct Pages {
    bool image = false;
    bool menu = false;
    bool blank = false;
  };
  static Pages PagesOf(const RunPlan& plan);

  RunRequest request_;
  std::optional<RunPlan> plan_;  // without its templates and previous record
  Pages pages_;
};

// Makes the plan of the run `request` asks for, reading everything it needs and writing nothing.
// Logs what a run logs before its first write: the number of photos. Throws the aborts a run
// raises before it writes anything, in the order it meets them: the project's settings, no photos,
// a folder that cannot be made (CheckOutputFolders), the templates, an image folder that reaches
// the photo folder only through a link, an output that would land on a photo or on another
// output. Throws Failure for a project file that cannot be read, a name that leads outside the
// output folder, and a photo whose header cannot be read (a file that is no JPEG, empty, above
// the pixel limit, not a regular file), naming the first such photo. `resolved`, when given,
// receives the template paths as soon as they are resolved, also when the run aborts at a later
// template. Headers are read on `options.threads` threads. With a kept plan
// (options.preview.kept_plan), an HTML-only run for the same project takes the photos from it
// (KeptPlan), logging and checking as a run that read them; any other run that makes its plan
// keeps it there.
RunPlan MakeRunPlan(const RunRequest& request, RunLog& log, const RunOptions& options,
                    TemplatePaths* resolved = nullptr, CodePage cp = ActiveCodePage());

}  // namespace vellumix
