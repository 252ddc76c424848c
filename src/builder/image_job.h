// SPDX-License-Identifier: GPL-2.0-or-later
// ImageJob is one photo of a planned run (run_plan.h) and everything the run makes of it: where
// it is, what its header says, its names, its cell, and which outputs are already right on disk.
// An album may have tens of thousands of photos, all planned before the first is written, so a
// job keeps only what cannot be derived from the rest of the plan.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "builder/thumbnail.h"
#include "platform/file_system.h"
#include "platform/jpeg_image.h"
#include "platform/photo_metadata.h"

namespace vellumix {

// One photo of the album and everything the run makes of it.
struct ImageJob {
  size_t index = 0;  // position among the photos, from 0; its number on the pages is index + 1

  // The photo.
  std::string source;                     // its path, as found in the photo folder
  std::optional<FileId> source_id;        // which file it is on disk; none when it vanished
  std::optional<FileStamp> source_stamp;  // when the run keeps a record: taken before the header
                                          // was read, when the photo had settled (IsSettled)
  std::optional<JpegImage> image;         // its header; set in every plan MakeRunPlan returns
  PhotoMetadata metadata;                 // what its EXIF, XMP, IPTC and comments say, with the
                                          // title and caption of a text file beside it first
  std::string metadata_facts;             // what its own blocks say (without the text file), as
                                          // MetadataText writes it for the build record

  // Its names: the copy's, the thumbnail's ("" when the project names no thumbnails) and the
  // page's (always made, since the other pages link to it).
  std::string image_name;
  std::string thumb_name;
  std::string page_name;

  // Its outputs' paths follow from the names and the plan's layout (RunPlan::ImageFile,
  // ThumbFile, PageFile) and are made when needed: kept here they would cost three paths a photo.

  // Its size as the pages give it ($IMG_WIDTH$, $IMG_HEIGHT$): as a browser shows the copy.
  Size shown;

  // Its cell's size in the index and menu tables (the thumbnail's, or its box when the thumbnail
  // is centred in one); only with thumbnails. The cell's links come from the names
  // (RunPlan::CellHref, CellSrc): kept here they would cost two more paths a photo.
  Size cell;

  // What the build record says is already on disk, exactly as the run would write it.
  bool copy_current = false;
  bool thumbnail_current = false;
};

}  // namespace vellumix
