// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_encoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"
#include "testing/test_jpeg.h"
#include "testing/test_metadata.h"

namespace vellumix {
namespace {

using testing::MakeTestJpeg;

// What libjpeg reads from a JPEG's headers, for checking the encoder's choices.
struct HeaderFacts {
  // Read back from the image's headers as libjpeg reports them.
  int width, height, components;
  bool progressive;
  // The largest entry across every quantisation table defined in the file.
  int max_quant_value;
};

// Reads only the headers, which is enough for the size, the component count, the scan mode and the
// quantisation tables.
HeaderFacts ReadHeaderFacts(const std::string& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);  // the bytes are our own encoder's; an error ends the test
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  HeaderFacts facts{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                    cinfo.num_components, cinfo.progressive_mode != 0, 0};
  // Table slots that the file does not define are null.
  for (JQUANT_TBL* table : cinfo.quant_tbl_ptrs) {
    if (table == nullptr) continue;
    for (UINT16 q : table->quantval) {
      facts.max_quant_value = std::max<int>(facts.max_quant_value, q);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return facts;
}

// 37x21 is not a multiple of the 8-pixel block, so the encoder has to fill out partial blocks at
// the right and bottom edges.
TEST(EncodeJpeg, WritesBaselineThreeComponentJpeg) {
  RgbImage canvas(37, 21);
  // The loop steps one RGB pixel (3 bytes) at a time, giving a single flat colour.
  for (size_t i = 0; i < canvas.pixels.size(); i += 3) {
    canvas.pixels[i] = 200;
    canvas.pixels[i + 1] = 40;
    canvas.pixels[i + 2] = 90;
  }
  const std::string bytes = EncodeJpeg(canvas, 90);
  const HeaderFacts facts = ReadHeaderFacts(bytes);
  EXPECT_EQ(37, facts.width);
  EXPECT_EQ(21, facts.height);
  EXPECT_EQ(3, facts.components);
  EXPECT_FALSE(facts.progressive);

  const RgbImage decoded = JpegImage::FromBytes(bytes).DecodeFull();
  ASSERT_EQ(canvas.pixels.size(), decoded.pixels.size());
  for (size_t i = 0; i < decoded.pixels.size(); ++i) {
    // A flat colour at quality 90 comes back within 3 of each byte, which lossy coding allows.
    ASSERT_NEAR(canvas.pixels[i], decoded.pixels[i], 3) << "byte " << i;
  }
}

TEST(EncodeJpeg, QualityIsClampedAndBaselineEnforced) {
  RgbImage picture = JpegImage::FromBytes(MakeTestJpeg(40, 30)).DecodeFull();
  // Quality 1 scales the standard tables far beyond 255; baseline caps every entry at 255.
  EXPECT_EQ(255, ReadHeaderFacts(EncodeJpeg(picture, 1)).max_quant_value);
  // Quality 0 and -5 are clamped to 1, so the bytes are identical.
  EXPECT_EQ(EncodeJpeg(picture, 1), EncodeJpeg(picture, 0));
  EXPECT_EQ(EncodeJpeg(picture, 1), EncodeJpeg(picture, -5));
  EXPECT_EQ(EncodeJpeg(picture, 100), EncodeJpeg(picture, 101));
  // Quality 99 differs from 100, so the clamp only touches values outside 1..100.
  EXPECT_NE(EncodeJpeg(picture, 100), EncodeJpeg(picture, 99));
}

// A 0x0 picture fails inside jpeg_start_compress, which reaches the caller as a Failure.
TEST(EncodeJpeg, EmptyCanvasThrowsFailure) {
  EXPECT_THROW(EncodeJpeg(RgbImage(0, 0), 75), Failure);
}

// Whatever the sink throws reaches the caller as it was thrown, not as a Failure, whether the
// encoder's buffer filled while rows were written or the last bytes went out at Finish().
TEST(JpegRowWriter, SinkFailurePassesOnUnchanged) {
  // A type that nothing in the encoder knows, so if it arrives unchanged it cannot have become a
  // Failure.
  struct DiskFull {};
  const struct {
    int side;
    bool while_writing_rows;
  } cases[] = {
      {16, false},
      {512, true},  // noise at quality 100: far more bytes than the encoder's buffer holds
  };
  for (const auto& c : cases) {
    int calls = 0;
    // The sink throws on its first call, so calls counts every delivery attempt.
    JpegRowWriter writer(c.side, c.side, 100, [&calls](const char*, size_t) {
      ++calls;
      throw DiskFull{};
    });
    std::vector<uint8_t> row(static_cast<size_t>(c.side) * 3);
    uint32_t noise = 12345;
    bool thrown = false;
    // The writer is not used again after a throw, so the loop stops.
    for (int y = 0; y < c.side && !thrown; ++y) {
      for (uint8_t& value : row) {
        // The pseudo-random noise resists compression, so a 512x512 picture at quality 100
        // overflows the 65536-byte buffer mid-way, while 16x16 fits and is first delivered at
        // Finish.
        noise = noise * 1103515245 + 12345;
        value = static_cast<uint8_t>(noise >> 16);
      }
      try {
        writer.WriteRow(row.data());
      } catch (const DiskFull&) {
        thrown = true;
      }
    }
    EXPECT_EQ(c.while_writing_rows, thrown) << c.side;
    if (!thrown) {
      EXPECT_THROW(writer.Finish(), DiskFull) << c.side;
    }
    // Exactly one call shows that nothing more is delivered after the failure, and the destructor
    // sends nothing either.
    EXPECT_EQ(1, calls) << c.side;
  }
}

// Width 0 makes jpeg_start_compress fail inside the constructor, which shows how the name is
// joined to libjpeg's message.
TEST(JpegRowWriter, FailuresStartWithTheName) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"thumbs/a.jpg", "thumbs/a.jpg: Empty JPEG image (DNL not supported)"},
      {"", "Empty JPEG image (DNL not supported)"},
  };
  const ByteSink sink = [](const char*, size_t) {};
  for (const auto& c : cases) {
    EXPECT_THAT([&] { JpegRowWriter(0, 10, 75, sink, c.name); },
                ::testing::ThrowsMessage<Failure>(::testing::StrEq(c.message)))
        << c.name;
  }
}

TEST(JpegRowWriter, MarkersFollowTheEncodersOwnInTheirOrder) {
  std::string bytes;
  JpegRowWriter writer(8, 8, 75,
                       [&bytes](const char* data, size_t size) { bytes.append(data, size); });
  // A marker's 16-bit length counts its own two bytes, so the data can be at most 65535 - 2 =
  // 65533 bytes.
  const std::string longest(65533, 'x');
  // The data holds NUL bytes, so the length 11 is given explicitly.
  writer.WriteMarker(0xE1, std::string_view("Exif\0\0first", 11));
  writer.WriteMarker(0xFE, "second");
  writer.WriteMarker(0xE2, longest);
  // One byte too many is rejected, and the writer still takes the rows below.
  EXPECT_THAT([&] { writer.WriteMarker(0xE2, longest + "x"); },
              ::testing::ThrowsMessage<Failure>(::testing::StrEq("Bogus marker length")));
  const std::vector<uint8_t> row(size_t{8} * 3, 128);
  for (int y = 0; y < 8; ++y) writer.WriteRow(row.data());
  writer.Finish();

  const std::vector<testing::TestMarker> markers = testing::MarkersOf(bytes);
  ASSERT_GE(markers.size(), 4u);
  // libjpeg writes its own JFIF APP0 first, ahead of every marker added through WriteMarker.
  EXPECT_EQ(0xE0, markers[0].code);  // JFIF
  EXPECT_EQ((testing::TestMarker{0xE1, std::string("Exif\0\0first", 11)}), markers[1]);
  EXPECT_EQ((testing::TestMarker{0xFE, "second"}), markers[2]);
  EXPECT_EQ((testing::TestMarker{0xE2, longest}), markers[3]);
  // Decoding the output confirms that the added markers still leave a readable file.
  EXPECT_EQ(8, JpegImage::FromBytes(bytes).DecodeFull().width);
}

}  // namespace
}  // namespace vellumix
