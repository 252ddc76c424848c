// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_encoder.h"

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

namespace vellumix {
namespace {

using testing::MakeTestJpeg;

// What libjpeg reads from a JPEG's headers, for checking the encoder's choices.
struct HeaderFacts {
  int width, height, components;
  bool progressive;
  int max_quant_value;
};

HeaderFacts ReadHeaderFacts(const std::string& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);  // the bytes are our own encoder's; an error ends the test
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  HeaderFacts facts{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                    cinfo.num_components, cinfo.progressive_mode != 0, 0};
  for (JQUANT_TBL* table : cinfo.quant_tbl_ptrs) {
    if (table == nullptr) continue;
    for (UINT16 q : table->quantval) {
      facts.max_quant_value = std::max<int>(facts.max_quant_value, q);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return facts;
}

TEST(EncodeJpeg, WritesBaselineThreeComponentJpeg) {
  RgbImage canvas(37, 21);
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
    ASSERT_NEAR(canvas.pixels[i], decoded.pixels[i], 3) << "byte " << i;
  }
}

TEST(EncodeJpeg, QualityIsClampedAndBaselineEnforced) {
  RgbImage picture = JpegImage::FromBytes(MakeTestJpeg(40, 30)).DecodeFull();
  // Quality 1 scales the standard tables far beyond 255; baseline caps every entry at 255.
  EXPECT_EQ(255, ReadHeaderFacts(EncodeJpeg(picture, 1)).max_quant_value);
  EXPECT_EQ(EncodeJpeg(picture, 1), EncodeJpeg(picture, 0));
  EXPECT_EQ(EncodeJpeg(picture, 1), EncodeJpeg(picture, -5));
  EXPECT_EQ(EncodeJpeg(picture, 100), EncodeJpeg(picture, 101));
  EXPECT_NE(EncodeJpeg(picture, 100), EncodeJpeg(picture, 99));
}

TEST(EncodeJpeg, EmptyCanvasThrowsFailure) {
  EXPECT_THROW(EncodeJpeg(RgbImage(0, 0), 75), Failure);
}

}  // namespace
}  // namespace vellumix
