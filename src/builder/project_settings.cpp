// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/project_settings.h"

#include <algorithm>
#include <string>

#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

// These section names are shared by every reader below; ReadPhotoSettings also reads AutoRotate
// from kThumbnail, even when that section is absent.
constexpr std::string_view kInOut = "InOut";
constexpr std::string_view kThumbnail = "Thumbnail";
constexpr std::string_view kOthers = "Others";

// A sub folder name loses one trailing separator (the test looks at the last byte only, so a
// name ending in two keeps one).
std::string WithoutTrailingSeparator(std::string name) {
  if (EndsWithByte(name, '/')) name.pop_back();
  return name;
}

// The empty check runs before the trailing separator is stripped, so a bare "/" passes and becomes
// "". The message is converted to code page cp only when it is thrown. Upper-casing comes last, so
// "pages/" with upper set gives "PAGES".
std::string ReadFolderName(const IniFile& project, std::string_view key, std::string_view def,
                           std::string_view empty_message, bool upper_case, CodePage cp) {
  std::string name = project.ReadString(kInOut, key, def);
  if (name.empty()) throw Abort(Native(empty_message, cp));
  name = WithoutTrailingSeparator(std::move(name));
  return upper_case ? UpperCase(name, cp) : name;
}

// Only the bytes A to Z are folded, so multi-byte text in the active code page passes through
// unchanged; "Date" becomes "date".
std::string LowerCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// An empty value stays empty instead of becoming "/", so an unset folder stays unset; "photos"
// gives "photos/", and "photos/" or "/" is kept as is.
std::string NormaliseFolder(std::string_view value) {
  std::string folder(value);
  if (!folder.empty() && !EndsWithByte(folder, '/')) folder += '/';
  return folder;
}

FolderSettings ReadFolderSettings(const IniFile& project) {
  FolderSettings folders;
  folders.NameUpperCase = project.ReadBool(kInOut, "NameUpperCase", false);
  folders.ImgSrcDir = NormaliseFolder(project.ReadString(kInOut, "ImgSrcDir", ""));
  folders.OutputDir = NormaliseFolder(project.ReadString(kInOut, "OutputDir", ""));
  return folders;
}

NameSettings ReadNameSettings(const IniFile& project, bool name_upper_case, CodePage cp) {
  const bool upper = name_upper_case;
  NameSettings names;
  names.NameUpperCase = upper;
  // SubDirName is read and checked first, so when both names are empty its message is the one
  // thrown, and ImgDirName is never read.
  names.SubDirName = ReadFolderName(project, "SubDirName", "htmsub",
                                    Tr("サブディレクトリが無指定です"), upper, cp);
  names.ImgDirName = ReadFolderName(project, "ImgDirName", "image",
                                    Tr("画像サブディレクトリが無指定です"), upper, cp);

  names.IndexName = project.ReadString(kInOut, "IndexName", "index");
  // An empty IndexName is accepted without error, unlike the two folder names.
  if (upper) names.IndexName = UpperCase(names.IndexName, cp);

  // The dot is always put in front, so a value of ".html" gives "..html" and "" a lone ".".
  std::string ext = project.ReadString(kInOut, "HtmlExt", "htm");
  ext.insert(ext.begin(), '.');
  // The inserted dot is upper-cased along with the rest, so "htm" gives ".HTM".
  names.HtmlExt = upper ? UpperCase(ext, cp) : std::move(ext);

  // The two format strings are kept exactly as written, even when upper is set.
  names.ImgNameFormat = project.ReadString(kInOut, "ImgNameFormat", "$ORG_NAME$");
  names.ThmNameFormat = project.ReadString(kInOut, "ThmNameFormat", "$IMG_NAME$");
  return names;
}

std::optional<ThumbnailSettings> ReadThumbnailSettings(const IniFile& project) {
  // The test shows that a "[Thumbnail]" header with no keys under it yields nullopt.
  if (!project.SectionExists(kThumbnail)) return std::nullopt;
  // The default-constructed struct supplies every key's default, so the defaults live only in the
  // header's member initialisers.
  const ThumbnailSettings d;  // the defaults
  ThumbnailSettings t;
  t.Width = project.ReadInteger(kThumbnail, "Width", d.Width);
  t.Height = project.ReadInteger(kThumbnail, "Height", d.Height);
  // Percent is capped only from above: 250 gives 100, and -5 passes through unchanged.
  t.Percent = std::min(project.ReadInteger(kThumbnail, "Percent", d.Percent), 100);
  // A Quality of 150 gives 100; -3 or 0 gives 1.
  t.Quality = std::clamp(project.ReadInteger(kThumbnail, "Quality", d.Quality), 1, 100);
  // A Column of 0 or -4 gives 1; 10000000 or 0x7FFFFFFF gives 1000.
  t.Column =
      std::clamp(project.ReadInteger(kThumbnail, "Column", d.Column), kMinColumn, kMaxColumn);
  t.FillSpace = project.ReadBool(kThumbnail, "FillSpace", d.FillSpace);
  t.SpaceColor = project.ReadInteger(kThumbnail, "SpaceColor", d.SpaceColor);
  t.BlankCell = project.ReadString(kThumbnail, "BlankCell", d.BlankCell);
  t.Smooth = project.ReadBool(kThumbnail, "Smooth", d.Smooth);
  t.AutoRotate = project.ReadBool(kThumbnail, "AutoRotate", d.AutoRotate);
  return t;
}

PhotoSettings ReadPhotoSettings(const IniFile& project) {
  const PhotoSettings d;
  PhotoSettings p;
  // Any value other than "date" or "mtime" after lowering, such as "", "name" or "size", leaves
  // the default kName.
  const std::string sort_by = LowerCaseAscii(project.ReadString(kInOut, "SortBy", "name"));
  if (sort_by == "date") {
    p.SortBy = PhotoOrder::kDate;
  } else if (sort_by == "mtime") {
    p.SortBy = PhotoOrder::kMtime;
  }
  p.SortReverse = project.ReadBool(kInOut, "SortReverse", d.SortReverse);
  p.StripLocation = project.ReadBool(kInOut, "StripLocation", d.StripLocation);
  // Only negatives are raised to 0; there is no upper bound.
  p.CopySize = std::max(project.ReadInteger(kInOut, "CopySize", d.CopySize), 0);
  p.CopyQuality = std::clamp(project.ReadInteger(kInOut, "CopyQuality", d.CopyQuality), 1, 100);
  // This key is read from the Thumbnail section even when that section is missing, and then the
  // default applies.
  p.AutoRotate = project.ReadBool(kThumbnail, "AutoRotate", d.AutoRotate);
  p.DateFormat = project.ReadString(kOthers, "DateFormat", "");
  // A key that is present but blank falls back as well, not only a missing one.
  if (p.DateFormat.empty()) p.DateFormat = d.DateFormat;
  return p;
}

std::vector<std::string> ReadTexts(const IniFile& project) {
  std::vector<std::string> texts;
  // The loop always yields exactly ten entries: Text1 lands at index 0 and Text10 at index 9, and
  // higher keys such as Text11 are never read.
  for (int i = 1; i <= 10; ++i) {
    texts.push_back(project.ReadString(kOthers, "Text" + std::to_string(i), ""));
  }
  return texts;
}

}  // namespace vellumix
