// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/record_keeper.h"

#include <cassert>
#include <ctime>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "builder/thumbnail.h"

namespace vellumix {

std::optional<BuildRecord> PreviousRecord(const std::string& record_folder,
                                          const std::string& output_folder, bool photos_only) {
  if (record_folder.empty()) return std::nullopt;
  // An empty output folder stands for the current directory, so "" and "." look up the same
  // record; a folder that cannot be identified yet gives nullopt before any record is read.
  const std::optional<FileId> id = IdOf(output_folder.empty() ? "." : output_folder);
  if (!id) return std::nullopt;
  return LoadRecord(record_folder, *id, photos_only);
}

bool CopyIsCurrent(const BuildRecord& record, const ImageJob& job, const std::string& image_file,
                   const CopyRules& rules) {
  // The copy's key joins the image name, the source's modification seconds and the copy rules, so
  // renaming, touching the source or changing a rule each make the record's entry miss;
  // source_stamp is dereferenced unchecked.
  return record.Holds(image_file, CopyKey(job.image_name, job.source_stamp->modified.tv_sec, rules),
                      job.source, *job.source_stamp);
}

std::string JobThumbnailKey(const ThumbnailSettings& settings, const ImageJob& job) {
  // The key carries the orientation the settings apply, so a photo whose applied orientation
  // changes gets a new key.
  return ThumbnailKey(settings, AppliedOrientation(settings, job.metadata.orientation));
}

bool ThumbnailIsCurrent(const BuildRecord& record, const ImageJob& job,
                        const std::string& thumb_file, const ThumbnailSettings& settings) {
  return record.Holds(thumb_file, JobThumbnailKey(settings, job), job.source, *job.source_stamp);
}

RecordKeeper::RecordKeeper(std::string record_folder, const std::string& output_folder,
                           std::optional<BuildRecord> previous,
                           const std::vector<std::string>& outputs,
                           std::optional<ThumbnailSettings> thumbnail)
    : record_folder_(std::move(record_folder)), thumbnail_(std::move(thumbnail)) {
  const std::optional<FileId> id = IdOf(output_folder.empty() ? "." : output_folder);
  // With no record folder or no folder identity, record_ stays empty and every Note, Forget and
  // Keep call does nothing.
  if (record_folder_.empty() || !id) return;
  // A record read for a folder that was replaced since holds nothing of this one.
  if (!previous || previous->folder() != *id) {
    record_.emplace(*id);
    return;
  }
  // The previous record is trimmed where it stands: a copy of it would hold every path of the
  // album a second time.
  record_ = std::move(previous);
  // Photo entries are dropped here and refilled only by NotePhotos, so a photo this run never
  // lists leaves none behind.
  record_->ForgetPhotos();
  std::unordered_set<std::string_view> about_to_write;
  about_to_write.reserve(outputs.size());
  for (const std::string& output : outputs) {
    // Only a copy's or thumbnail's entry carries over to a file about to be written as one.
    if (record_->Find(output) == nullptr) record_->Erase(output);
    // Outputs about to be written skip the disk check below; Note or NoteCopy settles their
    // entries once the pass reaches them.
    about_to_write.insert(output);
  }
  std::vector<std::string> changed;
  // Any other written file whose stamp cannot be read (it is gone) or differs from the recorded
  // one is collected for erasing.
  record_->VisitWrittenFiles([&](const std::string& path, const FileStamp& stamp) {
    if (about_to_write.count(path) != 0) return;
    const std::optional<FileStamp> now = StampOf(path);
    if (!now || !(*now == stamp)) changed.push_back(path);
  });
  // Erasing after the visit keeps the record unchanged while VisitWrittenFiles walks it.
  for (const std::string& path : changed) record_->Erase(path);
}

void RecordKeeper::NotePage(const std::string& path, FileId written) {
  if (!record_) return;
  const std::optional<FileStamp> stamp = StampOf(path);
  // A file replaced at `path` after it was written has another id, so its stale entry is erased
  // instead of recorded.
  if (stamp && stamp->id == written) {
    record_->PutPage(path, *stamp);
  } else {
    record_->Erase(path);
  }
}

void RecordKeeper::Forget(const std::string& path) {
  if (record_) record_->Erase(path);
}

void RecordKeeper::NotePhotos(std::vector<ImageJob>& jobs) {
  if (!record_) return;
  for (ImageJob& job : jobs) {
    if (job.source_stamp && !job.metadata_facts.empty()) {
      record_->PutPhoto(job.source, {*job.source_stamp, std::move(job.metadata_facts)});
    }
    // Cleared for every job, recorded or not, so no job holds its metadata text after this call.
    job.metadata_facts = std::string();
  }
}

void RecordKeeper::Note(const std::string& output, const std::string& key, const ImageJob& job,
                        bool kept, std::optional<FileStamp> written) {
  // A kept output already matches its entry from the previous record, which stays as it is.
  if (!record_ || kept) return;
  // Without a written stamp or a source stamp nothing vouches for the file, so any old entry is
  // erased rather than left to claim it is current.
  if (!written || !job.source_stamp) {
    record_->Erase(output);
    return;
  }
  record_->Put(output, {key, job.source, *job.source_stamp, *written});
}

void RecordKeeper::NoteCopy(const ImageJob& job, const std::string& image_file,
                            const ImageFacts& facts, const CopyRules& rules) {
  if (!record_) return;
  if (!job.source_stamp) {
    record_->Erase(image_file);
    return;
  }
  const std::time_t source_time = job.source_stamp->modified.tv_sec;
  // The copy is given the source's time as ExportImage finds it; a copy whose time came out
  // otherwise is not the file the key promises.
  std::optional<FileStamp> copy = facts.copy;
  if (copy &&
      (copy->modified.tv_sec != ToDosTimeResolution(source_time) || copy->modified.tv_nsec != 0)) {
    copy.reset();
  }
  // The key is built from the same seconds CopyIsCurrent uses, so the next run's check can match
  // it.
  Note(image_file, CopyKey(job.image_name, source_time, rules), job, job.copy_current, copy);
}

void RecordKeeper::NoteThumbnail(const ImageJob& job, const std::string& thumb_file,
                                 std::optional<FileId> written) {
  if (!record_) return;  // a keeper that keeps nothing was given no settings either
  std::optional<FileStamp> stamp;
  if (written) {
    stamp = StampOf(thumb_file);
    // A thumbnail replaced after it was written has another id and is not recorded.
    if (stamp && stamp->id != *written) stamp.reset();
  }
  assert(thumbnail_);
  Note(thumb_file, JobThumbnailKey(*thumbnail_, job), job, job.thumbnail_current, stamp);
}

void RecordKeeper::Keep() noexcept {
  if (record_) SaveRecord(record_folder_, *record_);
}

}  // namespace vellumix
