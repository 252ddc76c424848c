// SPDX-License-Identifier: GPL-2.0-or-later
// The build record's part in a run (see BuildRecord): before it, what the previous run's record
// says of each photo's copy and thumbnail; during the pass, RecordKeeper notes what became of each
// output, and keeps the record for the next run however the pass ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "builder/build_record.h"
#include "builder/image_export.h"
#include "builder/image_job.h"
#include "builder/project_settings.h"
#include "platform/file_system.h"

namespace vellumix {

// The record the previous run left in `record_folder` for the output folder `output_folder`;
// nullopt when there is none or it is no valid record, and when the folder is not there yet.
// With `photos_only`, only its photos are kept (BuildRecord::Parse).
std::optional<BuildRecord> PreviousRecord(const std::string& record_folder,
                                          const std::string& output_folder,
                                          bool photos_only = false);

// The key of job's thumbnail made with `settings`: ThumbnailKey with the orientation the settings
// apply to that photo (AppliedOrientation of its metadata's).
std::string JobThumbnailKey(const ThumbnailSettings& settings, const ImageJob& job);

// Whether `record` shows that job's copy at `image_file`, made by `rules`, or its thumbnail at
// `thumb_file` made with `settings`, is exactly the file the run would write now. REQUIRES:
// job.source_stamp, taken before its header was read.
bool CopyIsCurrent(const BuildRecord& record, const ImageJob& job, const std::string& image_file,
                   const CopyRules& rules);
bool ThumbnailIsCurrent(const BuildRecord& record, const ImageJob& job,
                        const std::string& thumb_file, const ThumbnailSettings& settings);

class RecordKeeper {
 public:
  // Keeps nothing.
  RecordKeeper() = default;
  // Starts the record of the output folder `output_folder` in `record_folder`, from the record
  // the previous run left, `previous`, which it takes over rather than copies: of its entries it
  // keeps those for `outputs`, the copies and thumbnails the run is about to write (those it does
  // not reach, after an abort or a failure, keep them), and every other file `previous` names that
  // is still exactly as that run left it (a page, an output the run no longer makes), so that a
  // later run asked to prune still knows it for one of ours; of its photos, none (NotePhotos
  // notes this run's). `thumbnail` is what the thumbnails are made with, none when the run makes
  // none. Keeps nothing when the folder cannot be identified. REQUIRES: the output folder has
  // been made.
  RecordKeeper(std::string record_folder, const std::string& output_folder,
               std::optional<BuildRecord> previous, const std::vector<std::string>& outputs,
               std::optional<ThumbnailSettings> thumbnail);

  // Brings the entry of job's copy at `image_file`, or thumbnail at `thumb_file`, up to date with
  // what the pass did: an output left as it was keeps its entry; one written gets a new entry
  // when the source's stamp vouches for what was read and the file at the path is still the one
  // written (`facts.copy`, made by `rules`, or the file whose identity is `written`); any other
  // loses its entry. REQUIRES for NoteThumbnail: the keeper was given thumbnail settings.
  void NoteCopy(const ImageJob& job, const std::string& image_file, const ImageFacts& facts,
                const CopyRules& rules);
  void NoteThumbnail(const ImageJob& job, const std::string& thumb_file,
                     std::optional<FileId> written);
  // Records the page at `path`, written as the file `written`, when that file is still there.
  void NotePage(const std::string& path, FileId written);
  // Forgets the file at `path`: it was removed.
  void Forget(const std::string& path);

  // Records what the plan read of each photo's own metadata (job.metadata_facts), for every job
  // whose source stamp vouches for what was read: the next run reads it from here. The facts
  // are moved into the record, leaving the jobs' empty: the run needs them nowhere else.
  void NotePhotos(std::vector<ImageJob>& jobs);

  // Writes the record. Never throws: a record is a help, and failing to keep one fails nothing.
  void Keep() noexcept;

 private:
  void Note(const std::string& output, const std::string& key, const ImageJob& job, bool kept,
            std::optional<FileStamp> written);

  std::string record_folder_;
  std::optional<BuildRecord> record_;  // none: nothing is kept
  std::optional<ThumbnailSettings> thumbnail_;
};

}  // namespace vellumix
