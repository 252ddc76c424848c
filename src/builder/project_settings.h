// SPDX-License-Identifier: GPL-2.0-or-later
// A project's settings as plain values: the keys of sections InOut, Thumbnail and Others with
// their defaults, caps and normalisation, read in the order a build run reads them. A run reads
// them once and hands each stage only the values it uses, so a stage is testable without a
// window's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/ini_file.h"

namespace vellumix {

// A folder value as the program holds it: unchanged when empty, otherwise ending with "/".
std::string NormaliseFolder(std::string_view value);

// What opening a project reads of section InOut.
struct FolderSettings {
  bool NameUpperCase = false;
  std::string ImgSrcDir;  // empty or ending with "/"
  std::string OutputDir;  // empty or ending with "/"; keeps the case it was written in, since
                          // file names are case-sensitive here and only the names the program
                          // makes are upper-cased
};

// NameUpperCase, ImgSrcDir and OutputDir of section InOut, normalised.
FolderSettings ReadFolderSettings(const IniFile& project);

// The naming keys of section InOut, as a run uses them.
struct NameSettings {
  std::string SubDirName;     // without a trailing "/"; may be "" (the output folder itself)
  std::string ImgDirName;     // likewise
  std::string IndexName;
  std::string HtmlExt;        // with the "." put in front
  std::string ImgNameFormat;
  std::string ThmNameFormat;  // "" when no thumbnails are named
  bool NameUpperCase = false;
};

// SubDirName, ImgDirName, IndexName, HtmlExt, ImgNameFormat and ThmNameFormat, in that order, the
// names the program makes upper-cased when `name_upper_case`. Throws
// Abort("サブディレクトリが無指定です") or Abort("画像サブディレクトリが無指定です") for an empty
// folder name; the keys after it are not read.
NameSettings ReadNameSettings(const IniFile& project, bool name_upper_case,
                              CodePage cp = ActiveCodePage());

// The range Column is held to. The table layout divides by the column count, and the last row
// of a table is padded with filler cells up to it, so a huge value would write a page of
// nothing but filler cells: 10,000,000 took 860 MB and wrote a 110 MB index page.
inline constexpr int32_t kMinColumn = 1;
inline constexpr int32_t kMaxColumn = 1000;

// The keys of section Thumbnail.
struct ThumbnailSettings {
  int32_t Width = 50;
  int32_t Height = 50;
  int32_t Percent = 0;    // at most 100; 0 fits the picture into the Width x Height box
  int32_t Column = 5;     // kMinColumn .. kMaxColumn
  int32_t Quality = 100;  // 1 .. 100
  bool FillSpace = false;
  int32_t SpaceColor = 0xFFFFFF;  // red in the lowest byte, then green, then blue
  std::string BlankCell;
  // Thumbnails made smooth (scaled by libjpeg, then area-averaged) rather than sampled. Off by
  // default, so that the thumbnails of an existing project keep every pixel.
  bool Smooth = false;
  // Thumbnails turned upright as the photo's Orientation tag says, as browsers show the photo.
  // A photo without the tag, or with tag 1, keeps every pixel either way.
  bool AutoRotate = true;
};

// The section's values when it holds any key; nullopt (the run's NoThumbnail) when it does not.
// Percent and Quality are capped at 100; Column is clamped to kMinColumn .. kMaxColumn, and a
// Quality below 1 is used as 1, since the encoder knows none below 1. Smooth is read last, after
// the keys the program always had.
std::optional<ThumbnailSettings> ReadThumbnailSettings(const IniFile& project);

// The order the photos are put in ([InOut] SortBy).
enum class PhotoOrder {
  kName,   // by file name, the user's collation without regard to case (the default)
  kDate,   // by capture date, else a date in the file name, else the modification time
  kMtime,  // by the file's modification time
};

// What a run makes of the photos themselves, besides their names and thumbnails: the keys that
// arrived with photo metadata.
struct PhotoSettings {
  PhotoOrder SortBy = PhotoOrder::kName;   // [InOut] SortBy: "name", "date" or "mtime"
  bool SortReverse = false;                // [InOut] SortReverse
  bool StripLocation = false;              // [InOut] StripLocation: copies without GPS
  int32_t CopySize = 0;                    // [InOut] CopySize: 0 keeps byte-exact copies
  int32_t CopyQuality = 90;                // [InOut] CopyQuality, 1 .. 100
  bool AutoRotate = true;                  // [Thumbnail] AutoRotate, read also without the
                                           // section, since page sizes follow it
  std::string DateFormat = "%Y/%m/%d %H:%M";  // [Others] DateFormat, in the active code page
};

// The keys of PhotoSettings. An unknown SortBy is read as "name"; CopySize below 0 as 0;
// CopyQuality is clamped to 1 .. 100; an empty DateFormat is the default.
PhotoSettings ReadPhotoSettings(const IniFile& project);

// Text1 .. Text10 of section Others, always ten entries ("" for a missing key).
std::vector<std::string> ReadTexts(const IniFile& project);

}  // namespace vellumix
