// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail of one image: its size by percentage or box fit, the optional filled box, and the
// JPEG file in the sub folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "builder/project_settings.h"
#include "builder/run_log.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"

namespace vellumix {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The longest thumbnail side made. A box or percentage asking for more is clamped to it, so that
// no setting can ask the encoder for more than it takes (65500 a side) or for thumbnails of
// gigapixels, minutes and gigabytes; ordinary thumbnails are far below it and stay as they were.
inline constexpr int32_t kMaxThumbnailSide = 16384;

// The orientation a thumbnail is made in for a photo whose EXIF Orientation tag is `tag`: the tag
// itself when AutoRotate is on and the tag is 2 to 8, else 1 (the picture as stored). Every
// function below takes this applied orientation, and treats any value but 2 to 8 as 1.
int AppliedOrientation(const ThumbnailSettings& settings, int tag);

// The size of a width x height picture as shown in `orientation`: the sides swapped for 5 to 8.
// The thumbnail's size is fitted to it: FittedSize(displayed.width, displayed.height, settings).
Size DisplayedSize(int32_t width, int32_t height, int orientation);

// The size the picture is scaled to. Percent not 0: each side times Percent * 0.01 in 80-bit
// extended precision, truncated (so 640 x 480 at 10 gives 63 x 47). Percent 0: fitted into the
// Width x Height box with one side equal to the box's, enlarging small images. A side below 1 is
// made 1. A size with a side above kMaxThumbnailSide is replaced by the picture fitted into a
// kMaxThumbnailSide square, keeping its proportions.
Size FittedSize(int32_t image_width, int32_t image_height, const ThumbnailSettings& settings);

// The size handed to the cells: the box, each side clamped to kMaxThumbnailSide, when FillSpace
// applies (Percent 0), else `fitted`.
Size CellSize(Size fitted, const ThumbnailSettings& settings);

// The thumbnail picture, whole in memory: the image as shown in `orientation` (an applied
// orientation, see AppliedOrientation) stretched to its fitted size (sampled as StretchedRows
// does, or made smooth as SmoothRows does when Smooth is set), centred on a box of the cell size
// filled with SpaceColor when FillSpace applies (the odd pixel of the margin to the right or
// bottom). The size is fitted to the displayed size (DisplayedSize). A turned or mirrored picture
// is sampled or made smooth at its fitted size as stored, then turned (Oriented): the turn costs
// a pass over the thumbnail, never one over the photo. EncodeThumbnail encodes these pixels; this
// is their plain form, for tests and tools. Throws Failure as EncodeThumbnail does.
RgbImage RenderThumbnail(const JpegImage& image, const ThumbnailSettings& settings,
                         int orientation = 1);

// The thumbnail file's bytes: RenderThumbnail's picture encoded at Quality. In orientation 1 they
// are made row by row as the image is decoded, so that memory follows one row whatever the size
// (beyond the bytes themselves and the coefficients of a buffered source, see JpegImage); a turned
// or mirrored thumbnail is first made whole at its stored orientation, one thumbnail's pixels,
// then encoded row by row as turned. Throws Failure ("<image path>: <message>") when the image
// cannot be decoded.
std::string EncodeThumbnail(const JpegImage& image, const ThumbnailSettings& settings,
                            int orientation = 1);

// EncodeThumbnail's bytes written, as they are made, to a temporary file beside `path`, closed
// and left to be put in place by Commit(); nothing of the file is held in memory. Throws Failure
// as EncodeThumbnail does, or naming `path` when the file cannot be written; nothing is left then.
PendingFile PrepareThumbnailFile(const JpegImage& image, const ThumbnailSettings& settings,
                                 const std::string& path, int orientation = 1);

// Every setting the bytes of a thumbnail file depend on, besides the source and the program, and
// the applied orientation: two thumbnails of one source with equal keys are the same bytes.
// Settings that only shape the pages (Column, BlankCell) are not part of it. An orientation of 2
// to 8 appends " orientation=N"; any other is 1, and leaves the key as it always was, so that the
// records of upright thumbnails stay valid.
std::string ThumbnailKey(const ThumbnailSettings& settings, int orientation = 1);

// What MakeThumbnail does with the file.
enum class ThumbnailWrite {
  kWrite,    // writes it
  kKeep,     // the file at the path already holds exactly what kWrite would write: left as it is
  kRequire,  // an HTML-only run: writes nothing, and the file must be there
};

// Puts the thumbnail `thumb_name` at `path` as `action` says and appends "/  →" + name to the log
// line: kWrite commits `made`, the file PrepareThumbnailFile wrote for `path`; with kKeep the line
// is the same and nothing is written; with kRequire nothing is logged, and it throws
// Abort("サムネイルがありません") when that file is missing. Throws Failure when the file cannot be
// put in place. REQUIRES: `made` for kWrite.
void PlaceThumbnail(std::string_view thumb_name, const std::string& path, ThumbnailWrite action,
                    PendingFile* made, RunLog& log, CodePage cp = ActiveCodePage());

}  // namespace vellumix
