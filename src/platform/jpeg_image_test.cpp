// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/jpeg_resample.h"
#include "platform/rgb_image.h"
#include "testing/jpeg_test_support.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using testing::CountScans;
using testing::MakeTestJpeg;
using testing::PeakRssKiB;
using testing::SamePixels;
using testing::Sampling;
using testing::TempDir;
using testing::TestJpegOptions;
using testing::WithClaimedSize;
using testing::WithRepeatedLastScan;

TEST(JpegImage, GreyscaleDecodesToGreyRgb) {
  const JpegImage image = JpegImage::FromBytes(MakeTestJpeg(31, 17, {Sampling::kGrey}));
  for (const RgbImage& decoded : {image.DecodeFull(), image.DecodeStretched(12, 40)}) {
    bool saw_dark = false, saw_light = false;
    for (size_t i = 0; i < decoded.pixels.size(); i += 3) {
      ASSERT_EQ(decoded.pixels[i], decoded.pixels[i + 1]) << "pixel " << i / 3;
      ASSERT_EQ(decoded.pixels[i], decoded.pixels[i + 2]) << "pixel " << i / 3;
      saw_dark |= decoded.pixels[i] < 64;
      saw_light |= decoded.pixels[i] > 192;
    }
    EXPECT_TRUE(saw_dark && saw_light);  // a real picture, not one flat grey
  }
}

TEST(JpegImage, LoadReadsHeaderSizeAndSaveToCopiesBytes) {
  TempDir dir;
  const std::string bytes = MakeTestJpeg(123, 45);
  dir.WriteFile("src.jpg", bytes);
  const JpegImage image = JpegImage::Load(dir.Path("src.jpg"));
  EXPECT_EQ(dir.Path("src.jpg"), image.Path());
  EXPECT_EQ(123, image.Width());
  EXPECT_EQ(45, image.Height());

  dir.WriteFile("out.jpg", std::string(bytes.size() * 2, 'x'));  // longer: must be replaced whole
  image.SaveTo(dir.Path("out.jpg"));
  EXPECT_EQ(bytes, dir.ReadFile("out.jpg"));
}

// The file is decoded as it is read, through a source of our own: it must give what libjpeg's
// memory source gives for the same bytes, a file cut short included.
TEST(JpegImage, LoadedFileDecodesLikeItsBytes) {
  const std::string whole = MakeTestJpeg(150, 97, {Sampling::k420, true, 90});
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"baseline", MakeTestJpeg(150, 97)},
      {"progressive", whole},
      {"cut short", whole.substr(0, whole.size() * 2 / 3)},
      // Larger than the source's read buffer, so that it is refilled.
      {"multi-buffer", MakeTestJpeg(700, 500, {Sampling::k444, false, 100})},
  };
  TempDir dir;
  for (const auto& c : cases) {
    dir.WriteFile("p.jpg", c.bytes);
    const JpegImage from_file = JpegImage::Load(dir.Path("p.jpg"));
    const JpegImage from_bytes = JpegImage::FromBytes(c.bytes);
    EXPECT_TRUE(SamePixels(from_bytes.DecodeFull(), from_file.DecodeFull())) << c.name;
    EXPECT_TRUE(SamePixels(from_bytes.DecodeStretched(61, 40), from_file.DecodeStretched(61, 40)))
        << c.name;
  }
}

TEST(JpegImage, FileErrorsThrowFailure) {
  TempDir dir;
  EXPECT_THAT([&] { JpegImage::Load(dir.Path("missing.jpg")); },
              ::testing::ThrowsMessage<Failure>(
                  ::testing::StrEq(dir.Path("missing.jpg") + ": No such file or directory")));
  dir.MakeDir("taken.jpg");  // a folder where the file must go
  const JpegImage image = JpegImage::FromBytes(MakeTestJpeg(8, 8));
  EXPECT_THROW(image.SaveTo(dir.Path("taken.jpg")), Failure);
  // A loaded image whose file has gone cannot be copied or decoded; both say which file.
  dir.WriteFile("gone.jpg", MakeTestJpeg(8, 8));
  const JpegImage gone = JpegImage::Load(dir.Path("gone.jpg"));
  ASSERT_EQ(0, std::remove(dir.Path("gone.jpg").c_str()));
  const std::string message = dir.Path("gone.jpg") + ": No such file or directory";
  EXPECT_THAT([&] { gone.SaveTo(dir.Path("copy.jpg")); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
  EXPECT_THAT([&] { gone.DecodeStretched(4, 4); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
  EXPECT_FALSE(dir.Exists("copy.jpg"));
}

// A pipe with no writer would hold a reader forever and a device would never end: both are
// refused at once, as a folder is.
TEST(JpegImage, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.Path("pipe.jpg").c_str(), 0600));
  ASSERT_EQ(0, ::symlink("/dev/zero", dir.Path("zero.jpg").c_str()));
  dir.MakeDir("folder.jpg");
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"pipe.jpg", ": not a regular file"},
      {"zero.jpg", ": not a regular file"},
      {"folder.jpg", ": Is a directory"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Path(c.name);
    EXPECT_THAT([&] { JpegImage::Load(path); },
                ::testing::ThrowsMessage<Failure>(::testing::StrEq(path + c.message)))
        << c.name;
  }
}

TEST(JpegImage, RejectedBytesFailWithDecoderMessage) {
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string("GIF89a\x01\x00\x01\x00", 10), "Not a JPEG file: starts with 0x47 0x49"},
      {std::string("\x89PNG\r\n\x1a\n", 8), "Not a JPEG file: starts with 0x89 0x50"},
      {"", "Empty input file"},
      {"\xFF\xD8\xFF\xD9", "JPEG datastream contains no image"},  // SOI, EOI and nothing else
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Bytes in memory have no name; a file's path comes first, as the run gave it.
    EXPECT_THAT([&] { JpegImage::FromBytes(c.bytes); },
                ::testing::ThrowsMessage<Failure>(::testing::StrEq(c.message)))
        << c.message;
    dir.WriteFile("my photo.jpg", c.bytes);
    EXPECT_THAT([&] { JpegImage::Load(dir.Path("my photo.jpg")); },
                ::testing::ThrowsMessage<Failure>(
                    ::testing::StrEq(dir.Path("my photo.jpg") + ": " + c.message)))
        << c.message;
  }
}

// A header libjpeg accepts whose scan names a Huffman table that was never defined: the failure
// comes when decoding starts, and still names the file.
TEST(JpegImage, DecoderFailureAfterTheHeaderNamesTheFile) {
  std::string bytes = MakeTestJpeg(32, 16);
  const size_t sos = bytes.find("\xFF\xDA");
  ASSERT_NE(std::string::npos, sos);
  bytes[sos + 6] = '\x33';  // the first component's tables: DC 3 and AC 3
  TempDir dir;
  dir.WriteFile("a.jpg", bytes);
  const JpegImage image = JpegImage::Load(dir.Path("a.jpg"));
  EXPECT_THAT([&] { image.DecodeStretched(8, 4); },
              ::testing::ThrowsMessage<Failure>(
                  ::testing::StrEq(dir.Path("a.jpg") + ": Huffman table 0x03 was not defined")));
}

TEST(JpegImage, TruncatedFileDecodesQuietlyToFullSize) {
  const std::string whole = MakeTestJpeg(96, 64);
  const JpegImage image = JpegImage::FromBytes(whole.substr(0, whole.size() / 2));
  ::testing::internal::CaptureStderr();
  const RgbImage full = image.DecodeFull();
  const RgbImage stretched = image.DecodeStretched(40, 30);
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());  // warnings are not printed
  EXPECT_EQ(96, full.width);
  EXPECT_EQ(64, full.height);
  EXPECT_TRUE(SamePixels(StretchNearest(full, 40, 30), stretched));
}

TEST(JpegImage, SourcesAboveTheGigapixelLimitAreRefusedAtLoad) {
  const std::string small = MakeTestJpeg(32, 32);
  TempDir dir;
  const struct {
    int width, height;
    const char* message;  // after the path; none: accepted
  } cases[] = {
      {31622, 31622, nullptr},  // 999,950,884 pixels
      {65500, 15267, nullptr},  // 999,988,500
      {31623, 31623, ": Image of 31623x31623 pixels exceeds the limit of 1000000000 pixels"},
      {65000, 65000, ": Image of 65000x65000 pixels exceeds the limit of 1000000000 pixels"},
      {65500, 15268, ": Image of 65500x15268 pixels exceeds the limit of 1000000000 pixels"},
  };
  for (const auto& c : cases) {
    dir.WriteFile("big.jpg", WithClaimedSize(small, c.width, c.height));
    const std::string path = dir.Path("big.jpg");
    if (c.message == nullptr) {
      const JpegImage image = JpegImage::Load(path);
      EXPECT_EQ(c.width, image.Width());
      EXPECT_EQ(c.height, image.Height());
    } else {
      EXPECT_THAT([&] { JpegImage::Load(path); },
                  ::testing::ThrowsMessage<Failure>(::testing::StrEq(path + c.message)))
          << c.width << "x" << c.height;
    }
  }
}

TEST(JpegImage, ProgressiveSourceNeedingTooMuchMemoryFailsBeforeAllocating) {
  // A progressive decode buffers every coefficient of the picture: 4:2:0 at 25000 x 25000 needs
  // 1.8 GB, more than one decoder may have.
  TempDir dir;
  dir.WriteFile("p.jpg",
                WithClaimedSize(MakeTestJpeg(32, 32, {Sampling::k420, true}), 25000, 25000));
  const JpegImage image = JpegImage::Load(dir.Path("p.jpg"));
  const long rss_before = PeakRssKiB();
  const std::string message = dir.Path("p.jpg") +
                              ": Image of 25000x25000 pixels needs 1790 MiB to decode, more than "
                              "the limit of 1024 MiB";
  EXPECT_THAT([&] { image.DecodeStretched(50, 50); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
  // A scaled decode needs every coefficient just the same.
  EXPECT_THAT([&] { image.DecodeSmooth(50, 50); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
  EXPECT_LT(PeakRssKiB() - rss_before, 64 * 1024);
}

TEST(JpegImage, DecodingStopsPastTheScanLimit) {
  const std::string progressive = MakeTestJpeg(48, 32, {Sampling::k420, true});
  const int own_scans = CountScans(progressive);
  const std::string at_limit = WithRepeatedLastScan(progressive, 500 - own_scans);
  const std::string past_limit = WithRepeatedLastScan(progressive, 501 - own_scans);
  ASSERT_EQ(500, CountScans(at_limit));
  ASSERT_EQ(501, CountScans(past_limit));
  TempDir dir;
  dir.WriteFile("500.jpg", at_limit);
  dir.WriteFile("501.jpg", past_limit);

  EXPECT_EQ(48, JpegImage::Load(dir.Path("500.jpg")).DecodeStretched(48, 32).width);
  EXPECT_EQ(12, JpegImage::Load(dir.Path("500.jpg")).DecodeSmooth(12, 8).width);
  const JpegImage too_many = JpegImage::Load(dir.Path("501.jpg"));
  const std::string message = dir.Path("501.jpg") + ": JPEG image has more than 500 scans";
  EXPECT_THAT([&] { too_many.DecodeStretched(12, 8); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
  EXPECT_THAT([&] { too_many.DecodeSmooth(12, 8); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
  EXPECT_THAT([&] { too_many.DecodeFull(); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq(message)));
}

// A file far larger than its picture (here 96 MiB of padding after the end marker, as a huge
// file named .jpg could be) is never read into memory: not for its header, not for decoding,
// not for its copy, which is still byte for byte.
TEST(JpegImage, LargeFileIsStreamedNotHeld) {
  TempDir dir;
  const std::string picture = MakeTestJpeg(64, 48);
  dir.WriteFile("big.jpg", picture);
  constexpr off_t kPadded = off_t{96} << 20;
  ASSERT_EQ(0, ::truncate(dir.Path("big.jpg").c_str(), kPadded));

  const long rss_before = PeakRssKiB();
  const JpegImage image = JpegImage::Load(dir.Path("big.jpg"));
  const RgbImage thumb = image.DecodeStretched(16, 12);
  image.SaveTo(dir.Path("copy.jpg"));
  EXPECT_LT(PeakRssKiB() - rss_before, 32 * 1024);

  EXPECT_EQ(16, thumb.width);
  std::ifstream original(dir.Path("big.jpg"), std::ios::binary);
  std::ifstream copy(dir.Path("copy.jpg"), std::ios::binary);
  constexpr std::streamsize kChunk = 1 << 16;
  std::vector<char> a(kChunk), b(kChunk);
  off_t compared = 0;
  while (original.read(a.data(), kChunk), copy.read(b.data(), kChunk),
         original.gcount() > 0 || copy.gcount() > 0) {
    ASSERT_EQ(original.gcount(), copy.gcount()) << "at " << compared;
    ASSERT_TRUE(std::equal(a.begin(), a.begin() + original.gcount(), b.begin()))
        << "in the block at " << compared;
    compared += original.gcount();
  }
  EXPECT_EQ(kPadded, compared);
}

// Above kLargeDecodeMemory, a buffered decode holds the gate for its whole life: a second one
// waits for it, while a small one does not.
TEST(JpegDecodeGate, LargeBufferedDecodesRunOneAtATime) {
  // 4:2:0 at 4800 x 4800 buffers 69 MB of coefficients, just above the 64 MiB threshold.
  const std::string large =
      WithClaimedSize(MakeTestJpeg(32, 32, {Sampling::k420, true}), 4800, 4800);
  const std::string small =
      WithClaimedSize(MakeTestJpeg(32, 32, {Sampling::k420, true}), 2000, 2000);
  TempDir dir;
  dir.WriteFile("large1.jpg", large);
  dir.WriteFile("large2.jpg", large);
  dir.WriteFile("small.jpg", small);
  const JpegImage first = JpegImage::Load(dir.Path("large1.jpg"));
  const JpegImage second = JpegImage::Load(dir.Path("large2.jpg"));
  const JpegImage other = JpegImage::Load(dir.Path("small.jpg"));

  auto holder = std::make_unique<StretchedRows>(first, 10, 10);  // decoding, not finished
  std::atomic<bool> small_done{false};
  std::atomic<bool> second_started{false};
  std::thread small_thread([&] {
    other.DecodeStretched(10, 10);
    small_done = true;
  });
  std::thread second_thread([&] {
    // A smooth decode takes the same gate as a sampled one.
    SmoothRows rows(second, 10, 10);
    second_started = true;
    for (int y = 0; y < 10; ++y) rows.NextRow();
  });
  small_thread.join();
  EXPECT_TRUE(small_done);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(second_started) << "two large decodes at once";
  for (int y = 0; y < 10; ++y) holder->NextRow();  // the last row frees the decoder and the gate
  second_thread.join();
  EXPECT_TRUE(second_started);
}

// The row makers pass over rows through the decoder and count on Scanline(): after any skip the
// row read is the one a decode of every row gives there, and Scanline() counts each row read or
// passed over.
TEST(JpegDecoder, RowsAfterSkipsAreTheRowsOfAFullDecode) {
  const struct {
    const char* name;
    TestJpegOptions options;
  } sources[] = {
      {"4:2:0", {Sampling::k420, false, 90}},
      {"4:2:2", {Sampling::k422, false, 90}},
      {"grey", {Sampling::kGrey, false, 90}},
      {"progressive 4:2:0", {Sampling::k420, true, 90}},
  };
  // Rows skipped before each read, in a 37 x 61 picture (4:2:0 decodes 16 rows at a time).
  const std::vector<int> skip_runs[] = {
      {0, 0, 0}, {3, 0, 7, 1}, {15, 15, 15}, {17, 8, 33}, {60},
  };
  for (const auto& source : sources) {
    const JpegImage image = JpegImage::FromBytes(MakeTestJpeg(37, 61, source.options));
    const RgbImage full = image.DecodeFull();
    for (const std::vector<int>& skips : skip_runs) {
      JpegDecoder decoder(image);
      decoder.Start();
      ASSERT_FALSE(decoder.Cmyk());
      ASSERT_EQ(37, decoder.OutputWidth());
      ASSERT_EQ(61, decoder.OutputHeight());
      std::vector<uint8_t> row(size_t{37} * 3);
      int y = -1;
      for (const int skip : skips) {
        decoder.ReadRow(skip, row.data());
        y += skip + 1;
        EXPECT_EQ(y + 1, decoder.Scanline()) << source.name << ", row " << y;
        EXPECT_TRUE(std::equal(row.begin(), row.end(), full.Row(y)))
            << source.name << ", row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace vellumix
