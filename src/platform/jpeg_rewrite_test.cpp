// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_rewrite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// clang-format would sort it among the standard headers.
#include <exiv2/exiv2.hpp>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/jpeg_image.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"
#include "testing/test_metadata.h"

namespace vellumix {
namespace {

using testing::ExifMarker;
using testing::FromFirstScan;
using testing::IccMarker;
using testing::IptcMarker;
using testing::MarkersOf;
using testing::TestMarker;
using testing::WithMarkers;
using testing::XmpMarker;

// What Exiv2 reads back from a file, as any other program would.
struct ReadBack {
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Exiv2::IptcData iptc;
  // Stays empty when the file defines no colour profile, so a test cannot tell an absent profile
  // from an empty one.
  std::string icc;
  // Overwritten by ReadMetadata with the byte order Exiv2 reports for the EXIF block, which lets a
  // test check that a rewritten block kept its endianness.
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;

  // A missing key gives an empty string, as do Xmp and Iptc below, so an expected "" cannot tell a
  // missing datum from one whose text is empty.
  std::string Exif(const char* key) const {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? "" : it->toString();
  }
  std::string Xmp(const char* key) const {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? "" : it->toString();
  }
  std::string Iptc(const char* key) const {
    const auto it = iptc.findKey(Exiv2::IptcKey(key));
    return it == iptc.end() ? "" : it->toString();
  }
  // The keys that name a place: the GPS IFD, its pointer, XMP's GPS properties.
  std::vector<std::string> LocationKeys() const {
    std::vector<std::string> keys;
    for (const auto& datum : exif) {
      // The IFD0 pointer counts on its own, so a GPS IFD that Exiv2 cannot read still shows up as
      // a location key through its pointer.
      if (datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag") {
        keys.push_back(datum.key());
      }
    }
    for (const auto& datum : xmp) {
      // Any XMP key containing "GPS" anywhere counts, whatever its namespace.
      if (datum.key().find("GPS") != std::string::npos) keys.push_back(datum.key());
    }
    return keys;
  }
  bool HasThumbnail() const {
    // Exiv2 files IFD1's entries, the EXIF thumbnail, under the group "Thumbnail".
    for (const auto& datum : exif) {
      if (datum.groupName() == "Thumbnail") return true;
    }
    return false;
  }
};

ReadBack ReadMetadata(const std::string& path) {
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  ReadBack back;
  // The data is copied into ReadBack, so nothing depends on `image` after this function returns.
  back.exif = image->exifData();
  back.xmp = image->xmpData();
  back.iptc = image->iptcData();
  if (image->iccProfileDefined()) {
    const Exiv2::DataBuf* icc = image->iccProfile();
    // The profile's bytes go into a string so that two profiles can be compared with ==.
    back.icc.assign(reinterpret_cast<const char*>(icc->pData_), icc->size_);
  }
  back.order = image->byteOrder();
  return back;
}

// Takes the list by value and keeps the rest in their order, so two files can be compared on every
// marker but the APP1 blocks the copy rewrites.
std::vector<TestMarker> Without(std::vector<TestMarker> markers, int code) {
  std::erase_if(markers, [code](const TestMarker& m) { return m.code == code; });
  return markers;
}

// The source always goes to in/photo.jpg and the copy to out/photo.jpg, so each case of a looping
// test overwrites the same two files.
class JpegRewriteTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the source and returns its path.
  std::string Source(const std::string& bytes) {
    dir_.WriteFile("in/photo.jpg", bytes);
    return dir_.Path("in/photo.jpg");
  }
  std::string Copy() const { return dir_.ReadFile("out/photo.jpg"); }
  std::string CopyPath() const { return dir_.Path("out/photo.jpg"); }

  // out/ must exist before a copy is written; the failure tests check it is still empty afterwards
  // to show that no partial file was left.
  void SetUp() override { dir_.MakeDir("out"); }

  testing::TempDir dir_;
};

TEST_F(JpegRewriteTest, CopyWithoutLocationLeavesOutOnlyThePlaces) {
  // Run once per byte order, so the rewritten EXIF block must keep the source's TIFF byte order,
  // checked against back.order below.
  for (const bool big_endian : {false, true}) {
    const std::vector<TestMarker> markers = {
        ExifMarker({.gps = true, .orientation = 6, .big_endian = big_endian}),
        XmpMarker(/*gps=*/true),
        IptcMarker(),
        IccMarker("RGB "),
        {0xFE, "a comment"}};
    const std::string source = WithMarkers(testing::MakeTestJpeg(40, 30), markers);
    // Checks first that the source carries a location in EXIF, in the IFD0 pointer and in XMP, so
    // an empty result below cannot come from a source without one.
    ASSERT_THAT(ReadMetadata(Source(source)).LocationKeys(),
                ::testing::IsSupersetOf(
                    {"Exif.Image.GPSTag", "Exif.GPSInfo.GPSLatitude", "Xmp.exif.GPSLatitude"}));
    CopyWithoutLocation(Source(source), CopyPath());

    const std::string copy = Copy();
    // The picture from its first scan on must be the source's byte for byte, whatever happened to
    // the header segments.
    EXPECT_EQ(FromFirstScan(source), FromFirstScan(copy)) << big_endian;
    // Every marker but the two rewritten ones is the source's, in the source's order.
    EXPECT_EQ(Without(MarkersOf(source), 0xE1), Without(MarkersOf(copy), 0xE1)) << big_endian;
    const ReadBack back = ReadMetadata(CopyPath());
    EXPECT_THAT(back.LocationKeys(), ::testing::IsEmpty()) << big_endian;
    EXPECT_EQ(big_endian ? Exiv2::bigEndian : Exiv2::littleEndian, back.order);
    EXPECT_EQ("Vellumix Test", back.Exif("Exif.Image.Make"));
    // Unlike the resized copy, this copy keeps the stored picture, so the orientation must stay 6.
    EXPECT_EQ("6", back.Exif("Exif.Image.Orientation"));
    EXPECT_EQ("2024:05:06 07:08:09", back.Exif("Exif.Photo.DateTimeOriginal"));
    EXPECT_EQ("lang=\"x-default\" Harbour", back.Xmp("Xmp.dc.title"));
    EXPECT_EQ("Harbour", back.Iptc("Iptc.Application2.ObjectName"));
  }
}

// A JPEG with a restart marker after every row of blocks.
std::string JpegWithRestarts() {
  std::vector<uint8_t> pixels(size_t{48} * 40 * 3);
  // The values wrap modulo 256 (i = 40 gives 280, stored as 24), giving a busy picture whose
  // compressed rows hold real data between the restart markers.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  // With one restart interval per row of blocks, the compressed data holds 0xD0 to 0xD7 codes that
  // NextMarker must step over instead of treating them as the picture's end.
  return testing::EncodePixels(48, 40, 3, pixels,
                               [](jpeg_compress_struct& cinfo) { cinfo.restart_in_rows = 1; });
}

TEST_F(JpegRewriteTest, CopyWithoutLocationOfAPhotoWithoutOneIsIdentical) {
  const std::string jpeg = testing::MakeTestJpeg(33, 17);
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"no metadata", jpeg},
      {"metadata without places",
       WithMarkers(jpeg, {ExifMarker({.orientation = 3, .thumbnail = true}), XmpMarker(false, 3),
                          IptcMarker(), IccMarker("RGB ")})},
      // Several scans, with the tables between them.
      {"progressive",
       WithMarkers(testing::MakeTestJpeg(33, 17, {.progressive = true}), {ExifMarker({})})},
      {"restart markers", JpegWithRestarts()},
      {"cut short in its picture", jpeg.substr(0, jpeg.size() - 40)},
      // A fill byte before a marker and a stray byte after a segment, which libjpeg skips.
      {"fill and stray bytes", std::string("\xFF\xD8\xFF\xFF\xFE\x00\x04"
                                           "ab"
                                           "\x00",
                                           10) +
                                   jpeg.substr(2)},
  };
  for (const auto& c : cases) {
    // For the fill and stray bytes case, the 0xFF fill byte before the comment and the zero after
    // it are kept in the raw bytes of the segment they precede, so they come back in place.
    CopyWithoutLocation(Source(c.source), CopyPath());
    // EXPECT_TRUE on == reports only the case name on failure, not the binary contents of both
    // files.
    EXPECT_TRUE(Copy() == c.source) << c.name;
  }
}

TEST_F(JpegRewriteTest, WhatFollowsThePictureIsLeftOut) {
  // A multi-picture file: its index, and a second picture with a location of its own after the
  // first one's end.
  const TestMarker index = {0xE2, std::string("MPF\0II*\0\x08\0\0\0", 12)};
  const std::string jpeg = testing::MakeTestJpeg(40, 30, {.progressive = true});
  const std::string second = WithMarkers(testing::MakeTestJpeg(8, 8), {ExifMarker({.gps = true})});
  // The second picture follows the first one's end marker; CopyPicture stops at that marker, and
  // the MPF index is skipped as a multi-picture block, so the copy is the first picture with its
  // IPTC block alone.
  const std::string source = WithMarkers(jpeg, {IptcMarker(), index}) + second;
  CopyWithoutLocation(Source(source), CopyPath());
  EXPECT_TRUE(Copy() == WithMarkers(jpeg, {IptcMarker()}));
}

TEST_F(JpegRewriteTest, BlocksThatCannotBeCheckedAreLeftOut) {
  const std::string xmp_header("http://ns.adobe.com/xap/1.0/\0", 29);
  const std::string extended_header("http://ns.adobe.com/xmp/extension/\0", 35);
  const struct {
    const char* name;
    TestMarker block;
  } cases[] = {
      {"EXIF that is no TIFF structure", {0xE1, std::string("Exif\0\0", 6) + "GPS, not TIFF"}},
      {"EXIF cut short in its header", {0xE1, std::string("Exif\0", 5)}},
      {"XMP that is no XML", {0xE1, xmp_header + "<x:xmpmeta><exif:GPSLatitude>35,40.5N"}},
      {"extended XMP",
       {0xE1, extended_header + std::string(32, 'A') + std::string(8, '\0') +
                  "<rdf:Description exif:GPSLatitude='35,40.5N'/>"}},
  };
  const std::string jpeg = testing::MakeTestJpeg(24, 16);
  for (const auto& c : cases) {
    // The block sits between IPTC and an RGB profile, so the expected copy shows that its
    // neighbours survive in order while it alone is dropped.
    const std::string source = WithMarkers(jpeg, {IptcMarker(), c.block, IccMarker("RGB ")});
    CopyWithoutLocation(Source(source), CopyPath());
    EXPECT_TRUE(Copy() == WithMarkers(jpeg, {IptcMarker(), IccMarker("RGB ")})) << c.name;
    // Dropping a block must not touch the picture data that follows the header segments.
    EXPECT_EQ(FromFirstScan(source), FromFirstScan(Copy())) << c.name;
  }
}

// `exif`, a little-endian EXIF block, with the entry count of its GPS IFD made absurd, so that
// Exiv2 refuses to read that IFD while the pointer to it stays in IFD0.
TestMarker WithDamagedGpsIfd(TestMarker exif) {
  std::string& tiff = exif.data;
  // Offsets inside the TIFF structure count from its header, which begins right after the six-byte
  // EXIF name.
  constexpr size_t kTiff = 6;  // after "Exif\0\0"
  const auto u16 = [&](size_t at) {
    // Reads little-endian only, which is why `exif` must be a little-endian block.
    return static_cast<uint8_t>(tiff[kTiff + at]) | static_cast<uint8_t>(tiff[kTiff + at + 1]) << 8;
  };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // Bytes 4 to 7 of the TIFF header hold the offset of IFD0.
  const size_t ifd0 = u32(4);
  for (int i = 0; i < u16(ifd0); ++i) {
    // Entries are 12 bytes each after the IFD's 2-byte count: with IFD0 at 8, entry 2 sits at 8 +
    // 2 + 24 = 34.
    const size_t entry = ifd0 + 2 + 12 * static_cast<size_t>(i);
    // 0x8825 is the EXIF tag for the pointer to the GPS IFD.
    if (u16(entry) == 0x8825) {
      // The entry's value field, 8 bytes in, holds the GPS IFD's offset; its first two bytes there
      // are the IFD's entry count, now 0xFFFF, 65535 entries.
      tiff[kTiff + u32(entry + 8)] = '\xFF';
      tiff[kTiff + u32(entry + 8) + 1] = '\xFF';
      return exif;
    }
  }
  // The test then goes on with the block as it was, so its later expectations fail as well.
  ADD_FAILURE() << "no GPS IFD";
  return exif;
}

TEST_F(JpegRewriteTest, APointerToADamagedGpsIfdIsLeftOut) {
  const std::string source = Source(
      WithMarkers(testing::MakeTestJpeg(24, 16), {WithDamagedGpsIfd(ExifMarker({.gps = true}))}));
  // Exiv2 sees no GPS IFD, only the pointer to it.
  ASSERT_THAT(ReadMetadata(source).LocationKeys(), ::testing::ElementsAre("Exif.Image.GPSTag"));
  CopyWithoutLocation(source, CopyPath());
  const ReadBack back = ReadMetadata(CopyPath());
  EXPECT_THAT(back.LocationKeys(), ::testing::IsEmpty());
  EXPECT_EQ("Vellumix Test", back.Exif("Exif.Image.Make"));
}

TEST_F(JpegRewriteTest, CopyWithoutLocationRefusesWhatIsNoJpegAndLeavesNoFile) {
  const std::string jpeg = testing::MakeTestJpeg(24, 16);
  const struct {
    std::string source;
    const char* message;
  } rejects[] = {
      {"GIF89a", ": Not a JPEG file"},
      {jpeg.substr(0, 100), ": JPEG file ends before its picture data"},
  };
  for (const auto& r : rejects) {
    const std::string source = Source(r.source);
    EXPECT_THAT([&] { CopyWithoutLocation(source, CopyPath()); },
                ::testing::ThrowsMessage<Failure>(::testing::StrEq(source + r.message)));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("out"))) << r.message;
  }
}

// A stored 64 x 32 picture of four solid quadrants.
std::string QuadrantJpeg() {
  constexpr int kWidth = 64;
  constexpr int kHeight = 32;
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The top half picks colours 0 and 1, the bottom half 2 and 3: pixel (40, 20) gets 2 + 1 =
      // 3, white.
      const uint8_t* colour = colours[(y < kHeight / 2 ? 0 : 2) + (x < kWidth / 2 ? 0 : 1)];
      pixels.insert(pixels.end(), colour, colour + 3);
    }
  }
  // The configure callback changes nothing, so the encoder's defaults apply.
  return testing::EncodePixels(kWidth, kHeight, 3, pixels, [](jpeg_compress_struct&) {});
}

TEST_F(JpegRewriteTest, ResizedCopyIsUpright) {
  // Quadrant colours of the picture as shown, top left, top right, bottom left, bottom right;
  // stored, they are red, green, blue and white.
  const struct {
    int orientation;
    int width;
    int height;
    const char* shown;
  } cases[] = {
      {1, 32, 16, "RGBW"}, {0, 32, 16, "RGBW"},  // 0: no orientation known, kept as stored
      {3, 32, 16, "WBGR"}, {6, 16, 32, "BRWG"}, {8, 16, 32, "GWRB"},
  };
  // One loaded image serves every case, since WriteResizedCopy takes it by const reference.
  const JpegImage image = JpegImage::Load(Source(QuadrantJpeg()));
  for (const auto& c : cases) {
    // Width and height are the upright size: orientations 6 and 8 swap sides, so the 64 x 32
    // stored picture becomes 16 x 32.
    WriteResizedCopy(image, {c.width, c.height, c.orientation, 90, false}, CopyPath());
    const RgbImage copy = JpegImage::Load(CopyPath()).DecodeFull();
    ASSERT_EQ(c.width, copy.width) << c.orientation;
    ASSERT_EQ(c.height, copy.height) << c.orientation;
    for (int q = 0; q < 4; ++q) {
      // Samples each quadrant at its centre: for width 32, quadrant 1 is read at x = 3 * 32 / 4 =
      // 24, y = 16 / 4 = 4.
      const int x = (q % 2 == 0 ? 1 : 3) * c.width / 4;
      const int y = (q < 2 ? 1 : 3) * c.height / 4;
      const uint8_t* pixel = copy.Row(y) + static_cast<size_t>(x) * 3;
      // For orientation 6, a quarter turn clockwise, the stored bottom-left blue comes to the top
      // left and red to the top right, hence "BRWG".
      const char colour = c.shown[q];
      const int expected[3] = {colour == 'R' || colour == 'W' ? 255 : 0,
                               colour == 'G' || colour == 'W' ? 255 : 0,
                               colour == 'B' || colour == 'W' ? 255 : 0};
      for (int i = 0; i < 3; ++i) {
        // Lossy encoding and averaging move the solid colours, so each channel is allowed 40
        // either way.
        EXPECT_NEAR(expected[i], pixel[i], 40)
            << "orientation " << c.orientation << " quadrant " << q;
      }
    }
  }
}

TEST_F(JpegRewriteTest, ResizedCopyCarriesMetadataUpright) {
  const std::vector<TestMarker> markers = {ExifMarker({.gps = true,
                                                       .orientation = 6,
                                                       .thumbnail = true,
                                                       .pixel_width = 64,
                                                       .pixel_height = 32}),
                                           XmpMarker(/*gps=*/true, 6),
                                           IptcMarker(),
                                           IccMarker("RGB "),
                                           {0xFE, "a comment"}};
  const std::string source = Source(WithMarkers(QuadrantJpeg(), markers));
  const ReadBack original = ReadMetadata(source);
  ASSERT_TRUE(original.HasThumbnail());
  ASSERT_THAT(original.LocationKeys(),
              ::testing::IsSupersetOf({"Exif.GPSInfo.GPSLatitude", "Xmp.exif.GPSLatitude"}));
  for (const bool strip : {false, true}) {
    // The 64 x 32 stored picture is 32 x 64 upright; 16 x 32 is that halved.
    WriteResizedCopy(JpegImage::Load(source), {16, 32, 6, 90, strip}, CopyPath());
    const ReadBack back = ReadMetadata(CopyPath());
    EXPECT_EQ("1", back.Exif("Exif.Image.Orientation")) << strip;
    EXPECT_EQ("16", back.Exif("Exif.Photo.PixelXDimension")) << strip;
    EXPECT_EQ("32", back.Exif("Exif.Photo.PixelYDimension")) << strip;
    EXPECT_EQ("Vellumix Test", back.Exif("Exif.Image.Make")) << strip;
    // The thumbnail shows the picture as stored, so it must not come along into an upright copy.
    EXPECT_FALSE(back.HasThumbnail()) << strip;
    EXPECT_EQ("1", back.Xmp("Xmp.tiff.Orientation")) << strip;
    EXPECT_EQ("lang=\"x-default\" Harbour", back.Xmp("Xmp.dc.title")) << strip;
    EXPECT_EQ("Harbour", back.Iptc("Iptc.Application2.ObjectName")) << strip;
    // The profile is RGB, so it comes along unchanged.
    EXPECT_EQ(original.icc, back.icc) << strip;
    EXPECT_FALSE(back.icc.empty());
    if (strip) {
      EXPECT_THAT(back.LocationKeys(), ::testing::IsEmpty());
    } else {
      // Without stripping, the same location keys come back, in the same order.
      EXPECT_EQ(original.LocationKeys(), back.LocationKeys());
      EXPECT_EQ(original.Exif("Exif.GPSInfo.GPSLatitude"), back.Exif("Exif.GPSInfo.GPSLatitude"));
    }
    const std::vector<TestMarker> copy_markers = MarkersOf(Copy());
    // The comment marker is carried as it was, with no edit.
    EXPECT_THAT(copy_markers, ::testing::Contains(TestMarker{0xFE, "a comment"})) << strip;
  }
}

TEST_F(JpegRewriteTest, ResizedCopyThatFailsLeavesNoFile) {
  // A progressive picture with more scans than any real one: the decoder refuses it only after
  // the copy has been begun.
  const std::string source = Source(WithMarkers(
      testing::WithRepeatedLastScan(testing::MakeTestJpeg(64, 48, {.progressive = true}), 600),
      {ExifMarker({.orientation = 6})}));
  EXPECT_THAT(
      [&] {
        WriteResizedCopy(JpegImage::Load(source), {24, 32, 6, 90, false}, CopyPath());
      },
      ::testing::ThrowsMessage<Failure>(
          ::testing::StrEq(source + ": JPEG image has more than 500 scans")));
  // The exception leaves the PendingFile uncommitted, and nothing of it may remain in out/.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("out")));
}

TEST_F(JpegRewriteTest, ResizedCopyKeepsOnlyAnRgbColourProfile) {
  // The copy's pixels are RGB, whatever the source's were: another space's profile would
  // misdescribe them.
  for (const char* space : {"RGB ", "CMYK", "GRAY"}) {
    const std::string source =
        Source(WithMarkers(testing::MakeTestJpeg(64, 48), {IccMarker(space)}));
    WriteResizedCopy(JpegImage::Load(source), {32, 24, 1, 90, false}, CopyPath());
    const std::string icc = ReadMetadata(CopyPath()).icc;
    // Only an RGB profile is carried over; ReadMetadata gives "" when the copy defines none.
    if (std::string(space) == "RGB ") {
      EXPECT_EQ(ReadMetadata(source).icc, icc);
    } else {
      EXPECT_EQ("", icc) << space;
    }
  }
}

}  // namespace
}  // namespace vellumix
