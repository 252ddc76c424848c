// SPDX-License-Identifier: GPL-2.0-or-later
// JpegImage is one JPEG photo and its pixel size, and JpegDecoder decodes it row by row, over
// libjpeg-turbo's jpeglib API; this is the decoding side, while platform/jpeg_resample.h turns
// the decoded rows into rows of another size and platform/jpeg_encoder.h writes JPEGs. A photo
// loaded from a file is never held in memory: its header is read from the file, decoding streams
// from the file, and its copy is streamed from file to file. libjpeg's errors never end the
// process: they become Failure exceptions carrying libjpeg's own message after the photo's path,
// while corrupt-data warnings are ignored and do not fail.
//
// Resources stay bounded for any input:
// - a source of more than kMaxSourcePixels pixels is refused when it is loaded;
// - a source that libjpeg must buffer whole to decode (progressive, or one scan per component)
//   needs all its DCT coefficients, 128 bytes a block; more than kMaxDecoderMemory of them is
//   refused before anything is allocated, and above kLargeDecodeMemory only one such decode runs
//   at a time in the whole process, the others waiting for it;
// - a decode stops past kMaxScans scans;
// - decoding goes row by row, so the picture itself is never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/photo_metadata.h"
#include "platform/rgb_image.h"

namespace vellumix {

// The largest source accepted, in pixels (width times height): a gigapixel, far beyond any
// camera, while the 65500 x 65500 that libjpeg accepts would be over four times as much. A
// baseline source of that size is sampled in little memory, but takes seconds to decode.
inline constexpr int64_t kMaxSourcePixels = 1'000'000'000;
// libjpeg's memory for one decode of a buffered source: room for the coefficients of a
// progressive 4:2:0 picture of about 350 megapixels (4:4:4, about 175). A buffered source meets
// this limit before the pixel limit: the coefficients of a gigapixel would take 3 to 6 GB, which
// a file of a few hundred bytes could then claim.
inline constexpr int64_t kMaxDecoderMemory = int64_t{1} << 30;
// Buffered decodes needing more than this (a 4:2:0 picture of about 22 megapixels) run one at a
// time across all threads.
inline constexpr int64_t kLargeDecodeMemory = int64_t{64} << 20;
// The most bytes of metadata markers one load saves (see JpegImage::Load), each marker counted
// with kSavedMarkerOverhead more for its keeping: room for an EXIF block, a main and a 4 MiB
// extended XMP packet and a megabyte of Photoshop resources, while a file of nothing but
// markers could otherwise make a header read hold gigabytes. Markers past it are passed over.
inline constexpr int64_t kMaxSavedMarkerBytes = int64_t{8} << 20;
inline constexpr int64_t kSavedMarkerOverhead = 64;
// The most scans a decode reads, as libjpeg-turbo's own tools allow: a real progressive file has
// about ten, while each scan of a hostile file can cost a pass over the whole picture.
inline constexpr int kMaxScans = 500;

class JpegImage {
 public:
  // Opens the file and reads its header for the pixel size; the rest of the file is not read.
  // Throws Failure naming the path when the file cannot be opened or is not a regular file (a
  // FIFO, a device, a folder), when libjpeg rejects the header ("<path>: Not a JPEG file: starts
  // with 0x.. 0x..") or when the picture has more than kMaxSourcePixels pixels.
  //
  // With `markers`, also saves the header's metadata markers there, in file order: each APP1
  // (EXIF, XMP), APP13 (Photoshop, IPTC) and COM marker, up to 65533 bytes each and
  // kMaxSavedMarkerBytes in all, for ReadPhotoMetadata. Decoding is the same either way, and
  // without `markers` nothing is saved. `markers` is replaced on success and left as it was on
  // failure.
  static JpegImage Load(const std::string& path, MetadataMarkers* markers = nullptr);
  // The same from bytes held in memory (kept by the image); failures carry no path.
  static JpegImage FromBytes(std::string bytes, MetadataMarkers* markers = nullptr);

  // The path the image was loaded from, as given; "" for one made from bytes.
  const std::string& Path() const { return path_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Writes the image's bytes unchanged to `path`, replacing an existing file: a loaded image's
  // file is streamed by CopyFileContents. Returns the identity of the file written. Throws
  // Failure naming the path that failed.
  FileId SaveTo(const std::string& path) const;

  // DecodeStretched and DecodeSmooth are the row makers of platform/jpeg_resample.h run to the
  // end, and are defined there.
  //
  // The picture stretched to out_width x out_height, whole; see StretchedRows for the pixels.
  // Memory grows with the output, so a run streams StretchedRows instead.
  // REQUIRES: out_width >= 1, out_height >= 1. Throws Failure as StretchedRows does.
  RgbImage DecodeStretched(int out_width, int out_height) const;

  // The picture made smooth at out_width x out_height, whole; see SmoothRows for the pixels.
  // Memory grows with the output, so a run streams SmoothRows instead.
  // REQUIRES: out_width >= 1, out_height >= 1. Throws Failure as SmoothRows does.
  RgbImage DecodeSmooth(int out_width, int out_height) const;

  // The whole picture at full size, as JpegDecoder gives it with CMYK turned into RGB; the
  // straightforward reference for tests. Throws Failure as JpegDecoder does.
  RgbImage DecodeFull() const;

 private:
  friend class JpegDecoder;

  JpegImage(std::string path, std::string bytes, int width, int height)
      : path_(std::move(path)), bytes_(std::move(bytes)), width_(width), height_(height) {}

  std::string path_;
  std::string bytes_;  // only for an image made from bytes
  int width_ = 0;
  int height_ = 0;
};

// One decode of a JpegImage, row by row, with libjpeg's default decompression settings, to RGB
// (a greyscale source becomes grey RGB) or, for a CMYK or YCCK source, which libjpeg cannot turn
// into RGB, to CMYK that CmykToRgb converts. Only the current row is held, besides the
// coefficients a buffered source needs. Every failure is a Failure with libjpeg's message (or
// this unit's, for a limit) after the image's path ("<path>: <message>"), the message alone for
// an image made from bytes. Rows, sizes and counts are plain numbers and bytes, so that code
// working on the rows needs nothing of libjpeg.
class JpegDecoder {
 public:
  // Opens the image's file, or reads its bytes in place, and reads the header again, whatever
  // the image was loaded with. REQUIRES: `image` outlives the decoder when it was made from
  // bytes. Throws Failure as JpegImage::Load does.
  explicit JpegDecoder(const JpegImage& image);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // The picture's size, from the header.
  int Width() const;
  int Height() const;
  // Whether rows come as CMYK, 4 bytes a pixel, rather than RGB, 3 bytes a pixel; and whether
  // that CMYK is inverted (255 = no ink), as Photoshop and most cameras store it and mark it
  // with an Adobe APP14 marker.
  bool Cmyk() const;
  bool InvertedCmyk() const;

  // The RGB of one CMYK pixel of a row, `inverted` as InvertedCmyk() says: each channel is what
  // its ink leaves of white times what the black ink leaves, over 255, rounded.
  static void CmykToRgb(const uint8_t* cmyk, bool inverted, uint8_t* rgb) {
    int k = cmyk[3];
    if (!inverted) k = 255 - k;
    for (int i = 0; i < 3; ++i) {
      const int ink = inverted ? cmyk[i] : 255 - cmyk[i];
      rgb[i] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
  }

  // Starts decoding at full size, or at `scale_eighths` eighths of it (1 to 8) when not 0, each
  // side rounded up. A buffered source is read whole here; one needing more than
  // kMaxDecoderMemory for its coefficients is refused first, and above kLargeDecodeMemory this
  // waits while another such decode runs, holding the gate itself until the decoder goes.
  // REQUIRES: called once. Throws Failure on a limit, a fatal decoder error, or a libjpeg that
  // does not scale to `scale_eighths` eighths.
  void Start(int scale_eighths = 0);

  // Once started: the size rows come out at, and the number of rows read or skipped so far.
  int OutputWidth() const;
  int OutputHeight() const;
  int Scanline() const;

  // Passes over `skip` rows, then reads the next one into `row`: OutputWidth() pixels of 3 or 4
  // bytes (see Cmyk()). The rows after a skip are those reading every row gives, for any
  // layout: where libjpeg's own skip would go astray, the rows are read and dropped.
  // REQUIRES: started; skip >= 0; Scanline() + skip < OutputHeight(). Throws Failure.
  void ReadRow(int skip, uint8_t* row);

  // Ends the decode, reading the rest of the data. REQUIRES: every row read. Throws Failure.
  void Finish();

  struct Job;  // libjpeg's structs, defined where they are used

 private:
  friend class JpegImage;

  // Reads `path`, or `bytes` when not null, saving the header's metadata markers into `markers`
  // when not null.
  JpegDecoder(const std::string& path, const std::string* bytes,
              MetadataMarkers* markers = nullptr);

  struct JobDeleter {
    void operator()(Job* job) const;
  };
  // A place at the process-wide gate for large buffered decodes, from Take() until destroyed.
  class GateTicket {
   public:
    GateTicket() = default;
    ~GateTicket();
    GateTicket(const GateTicket&) = delete;
    GateTicket& operator=(const GateTicket&) = delete;
    // Waits for the gate and takes it.
    void Take();

   private:
    bool held_ = false;
  };

  void Run(void (*body)(Job*));
  std::string SizeText() const;

  const std::string path_;
  std::optional<InputFile> file_;
  GateTicket ticket_;  // released only after the job below has freed libjpeg's memory
  std::unique_ptr<Job, JobDeleter> job_;
};

// The JPEG library this program was built with and its version, e.g. "libjpeg-turbo 2001005":
// decoded and encoded pixels may change with it.
std::string JpegCodecVersion();

}  // namespace vellumix
