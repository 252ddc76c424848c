// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/thumbnail.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/jpeg_encoder.h"
#include "platform/jpeg_resample.h"
#include "platform/translation.h"

namespace vellumix {

namespace {

int32_t AtLeastOne(int64_t side) { return static_cast<int32_t>(std::max<int64_t>(side, 1)); }

bool FillsBox(const ThumbnailSettings& settings) {
  return settings.FillSpace && settings.Percent == 0;
}

// Whether an applied orientation turns or mirrors the picture; any other value stands for 1.
bool Reorients(int orientation) { return orientation >= 2 && orientation <= 8; }

// The w x h picture fitted into the box with one side touching it. In 64 bits: a box side can be
// any int32 and a picture side up to 65535.
std::pair<int64_t, int64_t> FitInto(int64_t w, int64_t h, int64_t box_w, int64_t box_h) {
  if (box_h * w > box_w * h) return {box_w, box_w * h / w};
  return {box_h * w / h, box_h};
}

Size BoxSize(const ThumbnailSettings& settings) {
  return {std::min(AtLeastOne(settings.Width), kMaxThumbnailSide),
          std::min(AtLeastOne(settings.Height), kMaxThumbnailSide)};
}

// Where the stretched picture stands in the thumbnail.
struct Layout {
  Size canvas;   // the thumbnail
  Size picture;  // the stretched picture as shown, never larger than the canvas
  Size stored;   // the stretched picture as stored, before it is turned: `picture`, its sides
                 // swapped for orientations 5 to 8
  int left = 0;
  int top = 0;
};

Layout LayOut(const JpegImage& image, const ThumbnailSettings& settings, int orientation) {
  Layout layout;
  const Size shown = DisplayedSize(image.Width(), image.Height(), orientation);
  layout.picture = FittedSize(shown.width, shown.height, settings);
  layout.stored = DisplayedSize(layout.picture.width, layout.picture.height, orientation);
  layout.canvas = CellSize(layout.picture, settings);
  // Integer halving puts the odd pixel of an odd margin to the right or at the bottom.
  layout.left = (layout.canvas.width - layout.picture.width) / 2;
  layout.top = (layout.canvas.height - layout.picture.height) / 2;
  assert(layout.left >= 0 && layout.top >= 0);
  return layout;
}

// One row of the canvas in SpaceColor, which holds red in its lowest byte.
std::vector<uint8_t> FilledRow(int width, int32_t space_color) {
  const uint8_t fill[3] = {static_cast<uint8_t>(space_color & 0xFF),
                           static_cast<uint8_t>((space_color >> 8) & 0xFF),
                           static_cast<uint8_t>((space_color >> 16) & 0xFF)};
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (size_t i = 0; i < row.size(); i += 3) std::memcpy(&row[i], fill, 3);
  return row;
}

}  // namespace

int AppliedOrientation(const ThumbnailSettings& settings, int tag) {
  return settings.AutoRotate && Reorients(tag) ? tag : 1;
}

Size DisplayedSize(int32_t width, int32_t height, int orientation) {
  if (SwapsSides(orientation)) return {height, width};
  return {width, height};
}

Size FittedSize(int32_t image_width, int32_t image_height, const ThumbnailSettings& settings) {
  const int64_t w = image_width;
  const int64_t h = image_height;
  std::pair<int64_t, int64_t> size;
  if (settings.Percent != 0) {
    // The factor is taken as Percent times the extended-precision value nearest 0.01, which lies
    // a little below it; whole results can therefore come out one less (640 at 10 % is 63), and
    // albums rely on exactly these sizes.
    const long double factor = static_cast<long double>(settings.Percent) * 0.01L;
    size = {static_cast<int64_t>(static_cast<long double>(w) * factor),
            static_cast<int64_t>(static_cast<long double>(h) * factor)};
  } else {
    size = FitInto(w, h, settings.Width, settings.Height);
  }
  // Refitting from the picture rather than cutting the sides keeps the proportions, and leaves
  // every size within the limit exactly as it was.
  if (size.first > kMaxThumbnailSide || size.second > kMaxThumbnailSide) {
    size = FitInto(w, h, kMaxThumbnailSide, kMaxThumbnailSide);
  }
  return {AtLeastOne(size.first), AtLeastOne(size.second)};
}

Size CellSize(Size fitted, const ThumbnailSettings& settings) {
  return FillsBox(settings) ? BoxSize(settings) : fitted;
}

RgbImage RenderThumbnail(const JpegImage& image, const ThumbnailSettings& settings,
                         int orientation) {
  const Layout layout = LayOut(image, settings, orientation);
  RgbImage picture = settings.Smooth
                         ? image.DecodeSmooth(layout.stored.width, layout.stored.height)
                         : image.DecodeStretched(layout.stored.width, layout.stored.height);
  if (Reorients(orientation)) picture = Oriented(picture, orientation);
  if (!FillsBox(settings)) return picture;

  RgbImage canvas(layout.canvas.width, layout.canvas.height);
  const std::vector<uint8_t> fill = FilledRow(canvas.width, settings.SpaceColor);
  for (int y = 0; y < canvas.height; ++y) std::memcpy(canvas.Row(y), fill.data(), fill.size());
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(canvas.Row(layout.top + y) + static_cast<size_t>(layout.left) * 3, picture.Row(y),
                static_cast<size_t>(picture.width) * 3);
  }
  return canvas;
}

namespace {

// The picture's rows at its fitted size, sampled or made smooth as the settings ask.
class PictureRows {
 public:
  PictureRows(const JpegImage& image, Size size, bool smooth) {
    if (smooth) {
      smooth_.emplace(image, size.width, size.height);
    } else {
      sampled_.emplace(image, size.width, size.height);
    }
  }
  const uint8_t* NextRow() { return smooth_ ? smooth_->NextRow() : sampled_->NextRow(); }

 private:
  std::optional<StretchedRows> sampled_;
  std::optional<SmoothRows> smooth_;
};

// The rows of the picture as shown in a turned or mirrored orientation: the picture is made
// whole at its fitted size as stored (sampled or smooth, as PictureRows makes it), a thumbnail's
// pixels, and each row is gathered from it as Oriented() would place them, so that the turned
// picture is never held besides it.
class OrientedRows {
 public:
  OrientedRows(const JpegImage& image, const Layout& layout, bool smooth, int orientation)
      : stored_(smooth ? image.DecodeSmooth(layout.stored.width, layout.stored.height)
                       : image.DecodeStretched(layout.stored.width, layout.stored.height)),
        orientation_(orientation),
        row_(static_cast<size_t>(layout.picture.width) * 3) {}

  const uint8_t* NextRow() {
    OrientedRow(stored_, orientation_, y_++, row_.data());
    return row_.data();
  }

 private:
  const RgbImage stored_;
  const int orientation_;
  std::vector<uint8_t> row_;
  int y_ = 0;
};

// The thumbnail encoded from the rows of its picture (PictureRows or OrientedRows), which are
// opened before the encoder so that a picture that cannot be decoded fails first.
template <typename Rows>
void WriteThumbnail(const Layout& layout, const ThumbnailSettings& settings, Rows& picture,
                    const std::string& image_path, ByteSink sink) {
  JpegRowWriter writer(layout.canvas.width, layout.canvas.height, settings.Quality, std::move(sink),
                       image_path);
  if (!FillsBox(settings)) {
    for (int y = 0; y < layout.canvas.height; ++y) writer.WriteRow(picture.NextRow());
    writer.Finish();
    return;
  }
  // The padding is made on the fly: one row all in SpaceColor, and one whose margins keep it
  // while each picture row is put between them.
  const std::vector<uint8_t> fill = FilledRow(layout.canvas.width, settings.SpaceColor);
  std::vector<uint8_t> row = fill;
  const size_t left = static_cast<size_t>(layout.left) * 3;
  const size_t picture_bytes = static_cast<size_t>(layout.picture.width) * 3;
  for (int y = 0; y < layout.canvas.height; ++y) {
    if (y < layout.top || y >= layout.top + layout.picture.height) {
      writer.WriteRow(fill.data());
    } else {
      std::memcpy(row.data() + left, picture.NextRow(), picture_bytes);
      writer.WriteRow(row.data());
    }
  }
  writer.Finish();
}

void EncodeThumbnailTo(const JpegImage& image, const ThumbnailSettings& settings, int orientation,
                       ByteSink sink) {
  const Layout layout = LayOut(image, settings, orientation);
  if (Reorients(orientation)) {
    OrientedRows picture(image, layout, settings.Smooth, orientation);
    WriteThumbnail(layout, settings, picture, image.Path(), std::move(sink));
    return;
  }
  // As stored: the rows stream from the decoder, one held at a time.
  PictureRows picture(image, layout.picture, settings.Smooth);
  WriteThumbnail(layout, settings, picture, image.Path(), std::move(sink));
}

}  // namespace

std::string EncodeThumbnail(const JpegImage& image, const ThumbnailSettings& settings,
                            int orientation) {
  std::string bytes;
  EncodeThumbnailTo(image, settings, orientation,
                    [&bytes](const char* data, size_t size) { bytes.append(data, size); });
  return bytes;
}

PendingFile PrepareThumbnailFile(const JpegImage& image, const ThumbnailSettings& settings,
                                 const std::string& path, int orientation) {
  PendingFile file(path);
  EncodeThumbnailTo(image, settings, orientation,
                    [&file](const char* data, size_t size) { file.Write(data, size); });
  file.Close();
  return file;
}

std::string ThumbnailKey(const ThumbnailSettings& settings, int orientation) {
  std::string key = "thumbnail width=" + std::to_string(settings.Width) +
                    " height=" + std::to_string(settings.Height) +
                    " percent=" + std::to_string(settings.Percent) +
                    " quality=" + std::to_string(settings.Quality) +
                    " fill=" + std::to_string(settings.FillSpace ? 1 : 0) +
                    " color=" + std::to_string(settings.SpaceColor) +
                    " smooth=" + std::to_string(settings.Smooth ? 1 : 0);
  // Upright thumbnails keep the key they always had, and so their records.
  if (Reorients(orientation)) key += " orientation=" + std::to_string(orientation);
  return key;
}

void PlaceThumbnail(std::string_view thumb_name, const std::string& path, ThumbnailWrite action,
                    PendingFile* made, RunLog& log, CodePage cp) {
  switch (action) {
    case ThumbnailWrite::kRequire:
      if (!IsFile(path)) throw Abort(Native(Tr("サムネイルがありません"), cp));
      return;
    case ThumbnailWrite::kKeep:
      break;
    case ThumbnailWrite::kWrite:
      // Written whole beside its place before it takes the name, so a picture the decoder
      // rejects leaves no half-written thumbnail behind.
      assert(made != nullptr);
      made->Commit();
      break;
  }
  log.AppendToLastLine(Native("/  →", cp) + std::string(thumb_name));
}

}  // namespace vellumix
