// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_resample.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/jpeg_encoder.h"
#include "platform/jpeg_image.h"
#include "platform/rgb_image.h"
#include "testing/jpeg_test_support.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using testing::EncodePixels;
using testing::MakeTestJpeg;
using testing::PeakRssKiB;
using testing::SamePixels;
using testing::Sampling;
using testing::TestJpegOptions;
using testing::WithClaimedSize;

// A four-component JPEG written from CMYK bytes: inverted with an Adobe marker as Photoshop
// writes it, or plain without one, and stored as CMYK or as YCCK.
std::string MakeCmykJpeg(int width, int height, const std::vector<uint8_t>& cmyk, bool adobe,
                         J_COLOR_SPACE stored_as) {
  return EncodePixels(width, height, 4, cmyk, [&](jpeg_compress_struct& cinfo) {
    jpeg_set_colorspace(&cinfo, stored_as);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 95, TRUE);
  });
}

TEST(JpegImage, DecodeStretchedSamplesLikeFullDecodeThenStretch) {
  const struct {
    const char* name;
    TestJpegOptions options;
  } sources[] = {
      {"4:2:0", {Sampling::k420, false, 90}},
      {"4:2:2", {Sampling::k422, false, 90}},
      {"4:4:4", {Sampling::k444, false, 90}},
      {"grey", {Sampling::kGrey, false, 90}},
      {"progressive 4:2:0", {Sampling::k420, true, 90}},
      {"progressive 4:4:4", {Sampling::k444, true, 90}},
  };
  const struct {
    int width, height, out_width, out_height;
  } sizes[] = {
      {640, 480, 63, 47}, {640, 480, 50, 37}, {640, 480, 1, 1}, {640, 480, 640, 480},
      {64, 64, 4, 4},  // every sampled row starts an iMCU row
      {40, 30, 50, 37},   {17, 1000, 3, 170}, {1, 1, 1, 1},     {1, 1, 5, 3},
      {7, 5, 7, 5},       {7, 5, 13, 11},     {7, 5, 3, 2},     {33, 47, 32, 46},
  };
  for (const auto& source : sources) {
    for (const auto& s : sizes) {
      const JpegImage image = JpegImage::FromBytes(MakeTestJpeg(s.width, s.height, source.options));
      const RgbImage expected = StretchNearest(image.DecodeFull(), s.out_width, s.out_height);
      EXPECT_TRUE(SamePixels(expected, image.DecodeStretched(s.out_width, s.out_height)))
          << source.name << " " << s.width << "x" << s.height << " -> " << s.out_width << "x"
          << s.out_height;
    }
  }
}

TEST(JpegImage, StretchNearestDropsAndRepeatsRowsAndColumns) {
  RgbImage source(3, 2);
  for (size_t i = 0; i < 6; ++i) source.pixels[i * 3] = static_cast<uint8_t>(10 * (i + 1));
  // Reducing 3x2 -> 2x1 keeps columns 0 and 1 (x * 3 / 2) of row 0.
  RgbImage reduced = StretchNearest(source, 2, 1);
  EXPECT_EQ((std::vector<uint8_t>{10, 0, 0, 20, 0, 0}), reduced.pixels);
  // Enlarging 3x2 -> 4x3: columns 0,0,1,2 and rows 0,0,1.
  RgbImage enlarged = StretchNearest(source, 4, 3);
  const int expected_red[3][4] = {{10, 10, 20, 30}, {10, 10, 20, 30}, {40, 40, 50, 60}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(expected_red[y][x], enlarged.Row(y)[static_cast<size_t>(x) * 3]) << x << "," << y;
    }
  }
}

// The weights of a plain resampling of `source` pixels to `out` along one side, in doubles:
// where the output is smaller, each output pixel is the mean of the interval [i, i + 1) * source
// / out of source pixels, each taken by the length it lies in it; where larger, bilinear
// interpolation between pixel centres, the edge pixels repeated beyond the outermost centres.
std::vector<std::vector<std::pair<int, double>>> ReferenceWeights(int source, int out) {
  std::vector<std::vector<std::pair<int, double>>> weights(static_cast<size_t>(out));
  const double step = static_cast<double>(source) / out;
  for (int i = 0; i < out; ++i) {
    if (source >= out) {
      const double low = i * step;
      const double high = (i + 1) * step;
      for (int j = static_cast<int>(low); j < source && j < high; ++j) {
        const double overlap = std::min(high, j + 1.0) - std::max(low, static_cast<double>(j));
        if (overlap > 0) weights[i].emplace_back(j, overlap / step);
      }
    } else {
      const double centre = std::clamp((i + 0.5) * step - 0.5, 0.0, source - 1.0);
      const int left = static_cast<int>(centre);
      weights[i].emplace_back(left, 1.0 - (centre - left));
      weights[i].emplace_back(std::min(left + 1, source - 1), centre - left);
    }
  }
  return weights;
}

// `picture` resampled pixel by pixel with the weights above on both sides.
RgbImage ReferenceResample(const RgbImage& picture, int out_width, int out_height) {
  const auto columns = ReferenceWeights(picture.width, out_width);
  const auto rows = ReferenceWeights(picture.height, out_height);
  RgbImage out(out_width, out_height);
  for (int y = 0; y < out_height; ++y) {
    for (int x = 0; x < out_width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (const auto& [sy, wy] : rows[y]) {
          for (const auto& [sx, wx] : columns[x]) {
            sum += wy * wx * picture.Row(sy)[static_cast<size_t>(sx) * 3 + c];
          }
        }
        out.Row(y)[static_cast<size_t>(x) * 3 + c] =
            static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

// Names the first pixel further than `tolerance` from the expected one.
::testing::AssertionResult NearPixels(const RgbImage& expected, const RgbImage& actual,
                                      int tolerance) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure()
           << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
           << "x" << expected.height;
  }
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width * 3; ++x) {
      if (std::abs(expected.Row(y)[x] - actual.Row(y)[x]) > tolerance) {
        return ::testing::AssertionFailure()
               << "pixel (" << x / 3 << ", " << y << ") channel " << x % 3 << " is "
               << int{actual.Row(y)[x]} << ", expected " << int{expected.Row(y)[x]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(SmoothScale, IsTheSmallestEighthStillCoveringTheOutput) {
  const struct {
    int width, height, out_width, out_height, eighths;
  } cases[] = {
      {2560, 1600, 160, 120, 1},  // 320 x 200
      {4000, 3000, 160, 120, 1},
      {640, 480, 160, 120, 2},  // exactly a quarter
      {640, 480, 161, 120, 3},  // a pixel more than a quarter: 240 wide
      {640, 480, 160, 121, 3},  // likewise in height
      {801, 600, 101, 75, 2},   // 100.125 at an eighth: a part-filled block is not a pixel
      {800, 600, 100, 75, 1},
      {640, 480, 600, 450, 8},  // above seven eighths
      {640, 480, 640, 480, 8},
      {40, 30, 50, 37, 8},  // enlarged
      {6000, 10, 50, 1, 1},
      {17, 1000, 30, 900, 8},  // enlarged across, reduced down
      {65500, 65500, 16384, 16384, 3},
      {1, 1, 1, 1, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.eighths, SmoothScale(c.width, c.height, c.out_width, c.out_height))
        << c.width << "x" << c.height << " -> " << c.out_width << "x" << c.out_height;
  }
}

// Where libjpeg decodes at full size, the smooth picture is the plain resampling of the full
// decode, but for rounding; at the same size it is the full decode itself.
TEST(JpegImage, DecodeSmoothAtFullScaleResamplesTheFullDecode) {
  const struct {
    const char* name;
    TestJpegOptions options;
  } sources[] = {
      {"4:2:0", {Sampling::k420, false, 90}},
      {"4:2:2", {Sampling::k422, false, 90}},
      {"grey", {Sampling::kGrey, false, 90}},
      {"progressive 4:4:4", {Sampling::k444, true, 90}},
  };
  const struct {
    int width, height, out_width, out_height;
  } sizes[] = {
      {640, 480, 640, 480}, {640, 480, 600, 450}, {33, 47, 32, 46},
      {7, 5, 7, 5},         {40, 30, 50, 37},     {7, 5, 13, 11},
      {1, 1, 5, 3},         {17, 1000, 30, 900},  {64, 48, 100, 40},
  };
  for (const auto& source : sources) {
    for (const auto& s : sizes) {
      ASSERT_EQ(8, SmoothScale(s.width, s.height, s.out_width, s.out_height));
      const JpegImage image = JpegImage::FromBytes(MakeTestJpeg(s.width, s.height, source.options));
      const RgbImage full = image.DecodeFull();
      const RgbImage smooth = image.DecodeSmooth(s.out_width, s.out_height);
      const bool same_size = s.width == s.out_width && s.height == s.out_height;
      EXPECT_TRUE(same_size
                      ? SamePixels(full, smooth)
                      : NearPixels(ReferenceResample(full, s.out_width, s.out_height), smooth, 1))
          << source.name << " " << s.width << "x" << s.height << " -> " << s.out_width << "x"
          << s.out_height;
    }
  }
}

// At a reduced scale libjpeg's inverse DCT stands in for the average of each block's pixels: on
// a picture without sharp detail the result stays within a few levels of the plain area average
// of the full decode.
TEST(JpegImage, DecodeSmoothAtReducedScaleIsCloseToTheAreaAverage) {
  RgbImage gradient(640, 480);
  for (int y = 0; y < gradient.height; ++y) {
    for (int x = 0; x < gradient.width; ++x) {
      uint8_t* pixel = gradient.Row(y) + static_cast<size_t>(x) * 3;
      pixel[0] = static_cast<uint8_t>(x * 255 / 639);
      pixel[1] = static_cast<uint8_t>(y * 255 / 479);
      pixel[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + 2 * y) / 60.0));
    }
  }
  // Encoded in 4:2:0, whose colour libjpeg scales by blocks of 16 pixels: the colour channels
  // come out a little blurred, since they are averaged over a wider area than the output pixel.
  const JpegImage image = JpegImage::FromBytes(EncodeJpeg(gradient, 95));
  const RgbImage full = image.DecodeFull();
  for (const auto& [w, h] : {std::pair{70, 50}, std::pair{160, 120}, std::pair{100, 75},
                             std::pair{300, 200}, std::pair{1, 1}}) {
    ASSERT_LT(SmoothScale(640, 480, w, h), 8);
    EXPECT_TRUE(NearPixels(ReferenceResample(full, w, h), image.DecodeSmooth(w, h), 6))
        << w << "x" << h;
  }
}

TEST(JpegImage, HugeClaimedSizeIsSampledWithoutFullSizeBuffers) {
  const JpegImage image = JpegImage::FromBytes(WithClaimedSize(MakeTestJpeg(32, 32), 30000, 30000));
  EXPECT_EQ(30000, image.Width());
  EXPECT_EQ(30000, image.Height());
  for (const bool smooth : {false, true}) {
    const long rss_before = PeakRssKiB();
    ::testing::internal::CaptureStderr();
    const RgbImage thumb = smooth ? image.DecodeSmooth(50, 50) : image.DecodeStretched(50, 50);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(50, thumb.width);
    EXPECT_EQ(50, thumb.height);
    // A full-size bitmap would be 2.7 GB; a few source rows are well under 64 MiB.
    EXPECT_LT(PeakRssKiB() - rss_before, 64 * 1024) << (smooth ? "smooth" : "sampled");
  }
}

TEST(JpegImage, CmykSourcesDecodeToRgb) {
  const struct {
    const char* name;
    bool adobe;
    J_COLOR_SPACE stored_as;
    uint8_t cmyk[4];
    uint8_t rgb[3];
  } cases[] = {
      // Inverted (Adobe): 255 means no ink.
      {"Adobe CMYK", true, JCS_CMYK, {255, 128, 0, 255}, {255, 128, 0}},
      {"Adobe CMYK, half black", true, JCS_CMYK, {255, 128, 0, 128}, {128, 64, 0}},
      {"Adobe YCCK", true, JCS_YCCK, {255, 128, 0, 128}, {128, 64, 0}},
      // Plain: 255 means full ink.
      {"plain CMYK", false, JCS_CMYK, {0, 127, 255, 0}, {255, 128, 0}},
  };
  for (const auto& c : cases) {
    const int w = 24, h = 16;
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < w * h; ++i) cmyk.insert(cmyk.end(), c.cmyk, c.cmyk + 4);
    const JpegImage image = JpegImage::FromBytes(MakeCmykJpeg(w, h, cmyk, c.adobe, c.stored_as));
    const RgbImage decoded = image.DecodeStretched(5, 4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.rgb[i], decoded.pixels[i], 3) << c.name << " " << i;
    // Scaled to an eighth by libjpeg, converted, then averaged.
    const RgbImage smooth = image.DecodeSmooth(3, 2);
    for (size_t i = 0; i < smooth.pixels.size(); ++i) {
      EXPECT_NEAR(c.rgb[i % 3], smooth.pixels[i], 3) << c.name << ", smooth, " << i;
    }
  }

  // A gradient in every channel: the stretched decode converts the same pixels as the full one.
  const int w = 45, h = 70;
  std::vector<uint8_t> cmyk;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto bar = static_cast<uint8_t>(x % 5 == 0 ? 255 : 40);
      cmyk.insert(cmyk.end(), {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3), bar,
                               static_cast<uint8_t>(255 - y * 2)});
    }
  }
  for (const bool adobe : {true, false}) {
    const JpegImage image = JpegImage::FromBytes(MakeCmykJpeg(w, h, cmyk, adobe, JCS_CMYK));
    for (const auto& [ow, oh] : {std::pair{11, 9}, std::pair{90, 100}, std::pair{45, 70}}) {
      EXPECT_TRUE(
          SamePixels(StretchNearest(image.DecodeFull(), ow, oh), image.DecodeStretched(ow, oh)))
          << (adobe ? "Adobe " : "plain ") << ow << "x" << oh;
    }
    // The smooth decode converts each pixel before averaging.
    for (const auto& [ow, oh] : {std::pair{42, 66}, std::pair{90, 100}, std::pair{45, 70}}) {
      EXPECT_TRUE(
          NearPixels(ReferenceResample(image.DecodeFull(), ow, oh), image.DecodeSmooth(ow, oh), 1))
          << (adobe ? "Adobe " : "plain ") << ow << "x" << oh << ", smooth";
    }
  }
}

// A JPEG with the sampling factors (h, v) of each component given: greyscale for one pair, else
// YCbCr from an RGB gradient with stripes.
std::string MakeJpegWithFactors(int width, int height,
                                const std::vector<std::pair<int, int>>& factors, bool progressive) {
  const int components = factors.size() == 1 ? 1 : 3;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        pixels.push_back(static_cast<uint8_t>((x * 37 + y * 91 + c * 50 + y % 3 * 60) % 256));
      }
    }
  }
  return EncodePixels(width, height, components, pixels, [&](jpeg_compress_struct& cinfo) {
    for (size_t c = 0; c < factors.size(); ++c) {
      cinfo.comp_info[c].h_samp_factor = factors[c].first;
      cinfo.comp_info[c].v_samp_factor = factors[c].second;
    }
    if (progressive) jpeg_simple_progression(&cinfo);
  });
}

// Layouts for which libjpeg's skipping of rows does not land where reading them would, found
// by fuzz/jpeg_fuzzer; the progressive 1x4 / 1x2 one made the sampled decode loop forever.
TEST(JpegImage, DecodeStretchedSamplesUnusualSamplingFactorsLikeFullDecode) {
  using Factors = std::vector<std::pair<int, int>>;
  const struct {
    const char* name;
    Factors factors;
    bool progressive;
    int width;
  } sources[] = {
      {"1x2 on every component", {{1, 2}, {1, 2}, {1, 2}}, false, 13},
      {"luma 2x2, chroma 1x2", {{2, 2}, {1, 2}, {1, 2}}, false, 13},
      {"luma 3x2", {{3, 2}, {1, 1}, {1, 1}}, false, 13},
      {"luma 4x2", {{4, 2}, {1, 1}, {1, 1}}, true, 13},
      {"luma 1x3", {{1, 3}, {1, 1}, {1, 1}}, false, 13},
      {"luma 2x4", {{2, 4}, {1, 1}, {1, 1}}, true, 13},
      {"greyscale marked 2x2", {{2, 2}}, false, 13},
      {"greyscale marked 1x3", {{1, 3}}, true, 13},
      {"progressive luma 1x4, chroma 1x2", {{1, 4}, {1, 2}, {1, 2}}, true, 13},
      // 4:2:0 itself once the chroma is at most 2 pixels wide.
      {"4:2:0, 4 pixels wide", {{2, 2}, {1, 1}, {1, 1}}, false, 4},
      {"progressive 4:2:0, 1 pixel wide", {{2, 2}, {1, 1}, {1, 1}}, true, 1},
  };
  for (const auto& source : sources) {
    const JpegImage image = JpegImage::FromBytes(
        MakeJpegWithFactors(source.width, 46, source.factors, source.progressive));
    const RgbImage full = image.DecodeFull();
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{13, 23}, std::pair{1, 11},
                               std::pair{5, 46}, std::pair{14, 92}}) {
      EXPECT_TRUE(SamePixels(StretchNearest(full, w, h), image.DecodeStretched(w, h)))
          << source.name << " -> " << w << "x" << h;
    }
    // The smooth decode reads every row, so no skip goes astray; at full scale it is the full
    // decode resampled, and libjpeg's scaling of these layouts must not fail either.
    for (const auto& [w, h] : {std::pair{12, 44}, std::pair{26, 92}, std::pair{source.width, 46}}) {
      ASSERT_EQ(8, SmoothScale(source.width, 46, w, h)) << source.name;
      EXPECT_TRUE(NearPixels(ReferenceResample(full, w, h), image.DecodeSmooth(w, h), 1))
          << source.name << " -> " << w << "x" << h << ", smooth";
    }
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 11}, std::pair{3, 23}}) {
      const RgbImage smooth = image.DecodeSmooth(w, h);
      EXPECT_EQ(w, smooth.width) << source.name;
      EXPECT_EQ(h, smooth.height) << source.name;
    }
  }
}

// Known decoded rows, no JPEG: reducing, each output pixel is the mean of the decoded pixels it
// covers, each weighed by the source pixels it stands for, a part-filled last block only by its
// part inside the source; enlarging, the blend between the two nearest pixel centres. Along a
// row and down a column alike, every channel on its own.
TEST(ResampleSmooth, WeighsEachDecodedPixelByTheSourceItStandsFor) {
  const struct {
    const char* name;
    int source, eighths;
    std::vector<int> decoded, expected;
  } cases[] = {
      {"halved", 4, 8, {10, 20, 30, 50}, {15, 40}},
      {"a pixel and a half each", 3, 8, {0, 90, 210}, {30, 170}},
      {"same size", 3, 8, {7, 99, 250}, {7, 99, 250}},
      {"last block 2 of its 8 pixels inside", 10, 1, {80, 200}, {104}},
      {"last block half inside", 10, 2, {10, 20, 100}, {32}},
      {"doubled", 2, 8, {0, 200}, {0, 50, 150, 200}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.decoded.size());
    const int out = static_cast<int>(c.expected.size());
    for (const bool across : {true, false}) {
      RgbImage scaled(across ? n : 1, across ? 1 : n);
      for (int i = 0; i < n; ++i) {
        uint8_t* pixel = across ? scaled.Row(0) + static_cast<size_t>(i) * 3 : scaled.Row(i);
        pixel[0] = static_cast<uint8_t>(c.decoded[i]);
        pixel[1] = static_cast<uint8_t>(255 - c.decoded[i]);
        pixel[2] = static_cast<uint8_t>(c.decoded[i]);
      }
      const RgbImage result = across ? ResampleSmooth(scaled, c.source, 1, c.eighths, out, 1)
                                     : ResampleSmooth(scaled, 1, c.source, c.eighths, 1, out);
      std::vector<int> red, green;
      for (size_t i = 0; i < result.pixels.size(); i += 3) {
        red.push_back(result.pixels[i]);
        green.push_back(255 - result.pixels[i + 1]);
        EXPECT_EQ(result.pixels[i], result.pixels[i + 2]) << c.name;
      }
      EXPECT_EQ(c.expected, red) << c.name << (across ? ", across" : ", down");
      EXPECT_EQ(c.expected, green) << c.name << (across ? ", across" : ", down");
    }
  }
}

// SmoothRows is ResampleSmooth applied row by row to what the decoder gives at SmoothScale():
// the same bytes, also where the last block of a side is only part-filled, and for CMYK, which
// is converted before any averaging.
TEST(ResampleSmooth, IsWhatDecodeSmoothMakesOfTheScaledDecode) {
  std::vector<uint8_t> cmyk;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 130; ++x) {
      cmyk.insert(cmyk.end(),
                  {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 2),
                   static_cast<uint8_t>(x % 7 == 0 ? 255 : 30), static_cast<uint8_t>(200 - y)});
    }
  }
  const struct {
    const char* name;
    std::string bytes;
    int out_width, out_height;
  } cases[] = {
      {"4:2:0, 801 wide at 2/8", MakeTestJpeg(801, 600), 101, 75},
      {"4:2:0 at 1/8, both sides part-filled", MakeTestJpeg(330, 250), 41, 31},
      {"grey at 3/8", MakeTestJpeg(333, 101, {Sampling::kGrey}), 110, 33},
      {"progressive 4:4:4 at 5/8", MakeTestJpeg(99, 70, {Sampling::k444, true}), 61, 40},
      {"full scale, enlarged across", MakeTestJpeg(17, 100, {Sampling::k422}), 30, 90},
      {"Adobe CMYK at 1/8", MakeCmykJpeg(130, 90, cmyk, true, JCS_CMYK), 16, 11},
      {"plain CMYK at 4/8", MakeCmykJpeg(130, 90, cmyk, false, JCS_CMYK), 60, 40},
  };
  for (const auto& c : cases) {
    const JpegImage image = JpegImage::FromBytes(c.bytes);
    const int eighths = SmoothScale(image.Width(), image.Height(), c.out_width, c.out_height);
    JpegDecoder decoder(image);
    decoder.Start(eighths);
    RgbImage scaled(decoder.OutputWidth(), decoder.OutputHeight());
    std::vector<uint8_t> row(static_cast<size_t>(scaled.width) * 4);
    for (int y = 0; y < scaled.height; ++y) {
      decoder.ReadRow(0, row.data());
      for (int x = 0; x < scaled.width; ++x) {
        uint8_t* pixel = scaled.Row(y) + static_cast<size_t>(x) * 3;
        if (decoder.Cmyk()) {
          JpegDecoder::CmykToRgb(row.data() + static_cast<size_t>(x) * 4, decoder.InvertedCmyk(),
                                 pixel);
        } else {
          std::copy_n(row.data() + static_cast<size_t>(x) * 3, 3, pixel);
        }
      }
    }
    EXPECT_TRUE(SamePixels(
        ResampleSmooth(scaled, image.Width(), image.Height(), eighths, c.out_width, c.out_height),
        image.DecodeSmooth(c.out_width, c.out_height)))
        << c.name << ", at " << eighths << "/8";
  }
}

}  // namespace
}  // namespace vellumix
