// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/image_export.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/byte_string.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/jpeg_rewrite.h"
#include "platform/rgb_image.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

// The copy keeps the source's date, as far as the two-second steps of a DOS date allow, so that
// albums made on either system carry the same times.
void CopyModificationTime(const std::string& source_path, const std::string& destination) {
  if (const auto time = LastWriteTime(source_path)) {
    SetLastWriteTime(destination, ToDosTimeResolution(*time));
  }
}

int64_t SizeOrZero(const std::string& path) { return ReadableFileSize(path).value_or(0); }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder's path from the root as text, with "." and empty parts dropped: two such texts are
// equal when the project names one folder twice, whatever the current folder.
std::string AbsoluteText(const std::string& folder) {
  std::error_code ignored;
  return WithoutTrailingSlashes(
      std::filesystem::absolute(folder, ignored).lexically_normal().string());
}

}  // namespace

ExportMode ChooseExportMode(const std::string& img_src_dir, const std::string& image_folder,
                            bool html_only, CodePage cp) {
  if (html_only) return ExportMode::kVerify;
  if (!SameFileOnDisk(img_src_dir, image_folder)) return ExportMode::kCopy;
  if (AbsoluteText(img_src_dir) == AbsoluteText(image_folder)) return ExportMode::kInPlace;
  // The photo folder may be named through a link of the user's (the folder itself stays the
  // photo folder); an image folder that only leads there through a link is another place in the
  // user's mind, and renaming the originals there would take them by surprise.
  const std::string link = WithoutTrailingSlashes(image_folder);
  if (IsSymbolicLink(link)) {
    throw Abort(Native(Tr("画像ディレクトリが元画像のディレクトリへのリンクです: "), cp) + link);
  }
  return ExportMode::kInPlace;
}

CopyRules CopyRulesOf(const PhotoSettings& photo) {
  return {photo.CopySize, photo.CopyQuality, photo.StripLocation};
}

std::optional<Size> WebCopySize(int32_t width, int32_t height, int orientation, int32_t copy_size) {
  if (copy_size <= 0) return std::nullopt;
  const bool swap = SwapsSides(orientation);
  const int64_t shown_width = swap ? height : width;
  const int64_t shown_height = swap ? width : height;
  const int64_t long_side = std::max(shown_width, shown_height);
  if (long_side <= copy_size) return std::nullopt;
  const auto fitted = [&](int64_t side) {
    return static_cast<int32_t>(
        std::max<int64_t>(1, (2 * side * copy_size + long_side) / (2 * long_side)));
  };
  if (shown_width >= shown_height) return Size{copy_size, fitted(shown_height)};
  return Size{fitted(shown_width), copy_size};
}

std::string CopyKey(std::string_view image_name, std::time_t source_time, const CopyRules& rules) {
  std::string key = "copy name=" + std::string(image_name) +
                    " time=" + std::to_string(ToDosTimeResolution(source_time));
  if (rules.strip_location) key += " location=stripped";
  if (rules.copy_size > 0) {
    key += " size=" + std::to_string(rules.copy_size) +
           " quality=" + std::to_string(std::clamp(rules.quality, 1, 100));
  }
  return key;
}

std::optional<PendingFile> PrepareWebCopy(const JpegImage& image, const std::string& destination,
                                          const CopyRules& rules, int orientation) {
  const std::optional<Size> size =
      WebCopySize(image.Width(), image.Height(), orientation, rules.copy_size);
  if (!size) return std::nullopt;
  return PrepareResizedCopy(
      image, {size->width, size->height, orientation, rules.quality, rules.strip_location},
      destination);
}

ImageFacts ExportImage(const JpegImage& image, const std::string& source_path,
                       const std::string& image_name, const std::string& destination,
                       ExportMode mode, const CopyRules& rules, int orientation, RunLog& log,
                       CodePage cp, PendingFile* made) {
  ImageFacts facts;
  facts.width = image.Width();
  facts.height = image.Height();
  // Photos renamed where they stand are the user's originals: they are never rewritten.
  const std::optional<Size> resized =
      mode == ExportMode::kInPlace
          ? std::nullopt
          : WebCopySize(image.Width(), image.Height(), orientation, rules.copy_size);
  if (resized) {
    facts.width = resized->width;
    facts.height = resized->height;
    facts.upright = true;
  }

  switch (mode) {
    case ExportMode::kVerify: {
      const auto size = ReadableFileSize(destination);
      if (!size) throw Abort(Native(Tr("画像ファイルがありません"), cp));
      facts.file_size = *size;
      return facts;
    }
    case ExportMode::kCopy: {
      FileId written;
      if (resized && made != nullptr) {
        made->Commit();
        written = made->id();
      } else if (resized) {
        written = WriteResizedCopy(
            image,
            {resized->width, resized->height, orientation, rules.quality, rules.strip_location},
            destination);
      } else if (rules.strip_location) {
        written = CopyWithoutLocation(source_path, destination);
      } else {
        written = image.SaveTo(destination);
      }
      CopyModificationTime(source_path, destination);
      facts.copy = StampOf(destination);
      if (facts.copy && facts.copy->id != written) facts.copy.reset();
      facts.file_size = SizeOrZero(destination);
      log.AppendToLastLine(Native("  →", cp) + image_name);
      return facts;
    }
    case ExportMode::kKeepCopy:
      facts.file_size = SizeOrZero(destination);
      log.AppendToLastLine(Native("  →", cp) + image_name);
      return facts;
    case ExportMode::kInPlace:
      // The photos already lie in the image folder: give them their new names where they stand.
      // Both folders are the same on disk, so the names alone tell whether anything must move.
      if (FileNamePart(source_path, cp) != image_name) {
        if (!RenameNoReplace(source_path, destination)) {
          throw Abort(Native(Tr("ファイル名の変更に失敗しました"), cp));
        }
        log.AppendToLastLine(Native("  →", cp) + image_name);
      }
      facts.file_size = SizeOrZero(destination);
      return facts;
  }
  return facts;
}

}  // namespace vellumix
