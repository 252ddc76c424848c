// SPDX-License-Identifier: GPL-2.0-or-later
// A new album in one step: a project file and a theme's templates beside it, which the user owns
// from then on. Nothing is built.
#pragma once

#include <string>
#include <vector>

#include "builder/themes.h"
#include "platform/code_page.h"

namespace vellumix {

struct NewAlbumRequest {
  std::string project;     // the project file to write, "*.prj"
  std::string photos;      // the photo folder
  std::string output;      // the album's folder; "" proposes one (ProposedOutputFolder)
  std::string title;       // Text1, in the code page; "" uses the photo folder's name
  int thumbnail_size = 0;  // the thumbnails' box in pixels; 0 takes the theme's
};

// What CreateNewAlbum wrote, for a front end to report.
struct NewAlbum {
  std::string project;                 // the project file
  std::vector<std::string> templates;  // the templates copied beside it
  std::string output;                  // the album's folder, as the project names it
  int photos = 0;                      // how many photos the folder holds
};

// How many "*.jpg" and "*.jpeg" files (any letter case) `folder` holds directly; 0 when it is
// no folder.
int CountPhotos(const std::string& folder);

// Where the album of `photos` goes unless the user says otherwise: beside the photo folder,
// named after it with "-album": "/home/u/Trip/" gives "/home/u/Trip-album/".
std::string ProposedOutputFolder(const std::string& photos);

// Writes the project `request.project` for the photos of `request.photos` with `theme`, and the
// theme's templates beside it. Folders are written as absolute paths, so the project builds
// from any current folder. New projects get the settings that suit most albums today: photos in
// the order they were taken, copies without location and at most 2560 pixels, smooth
// thumbnails at twice the size the theme shows them.
// Throws std::runtime_error, having written nothing, when the photo folder is missing or holds
// no photo, or when the project or a template is already there (never overwritten); names the
// file or folder in the message. A failure part way removes what it wrote.
NewAlbum CreateNewAlbum(const NewAlbumRequest& request, const Theme& theme,
                        CodePage cp = ActiveCodePage());

}  // namespace vellumix
