// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/photo_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vellumix {
namespace {

// Returns the value PhotoFields gives `placeholder`, always with the same date format. It defaults
// to UTF-8 so that results do not depend on the active code page. A missing placeholder is
// reported by EXPECT_NE, and "(none)" is returned instead of dereferencing null, so the remaining
// cases still run.
std::string Field(const PhotoMetadata& metadata, const char* placeholder,
                  bool hide_location = false, CodePage cp = CodePage::kUtf8) {
  const FieldValues values = PhotoFields(metadata, "%Y/%m/%d %H:%M", hide_location, cp);
  const std::string* value = FindField(values, placeholder);
  EXPECT_NE(nullptr, value) << placeholder;
  return value ? *value : "(none)";
}

// Neither value is finite, so Positive and Degrees must reject both through isfinite rather than
// through a range check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(PhotoFields, NumbersAsPhotographersWriteThem) {
  // Shutter traces: 1/3 gives n = round(3) = 3 and |3·(1/3) − 1| < 0.05, so "1/3". 0.3 gives n =
  // round(3.33) = 3 but |0.9 − 1| = 0.1, so Decimal gives "0.3". 1e-300 gives n = 1e300, whose 301
  // digits overflow the 64-byte buffer of to_chars, so Decimal returns "" and Framed returns "".
  // Aperture 4.970854 is written with one decimal as "5.0", then its ".0" is stripped.
  const struct {
    const char* placeholder;
    std::optional<double> value;
    const char* expected;
  } cases[] = {
      {"$APERTURE$", 5.6, "f/5.6"},
      {"$APERTURE$", 8, "f/8"},
      {"$APERTURE$", 1.4, "f/1.4"},
      {"$APERTURE$", 0.95, "f/0.95"},
      {"$APERTURE$", 4.970854, "f/5"},  // an APEX value converted back
      {"$APERTURE$", 22.0000001, "f/22"},
      {"$SHUTTER$", 0.004, "1/250"},
      {"$SHUTTER$", 1.0 / 3, "1/3"},
      {"$SHUTTER$", 0.5, "1/2"},
      {"$SHUTTER$", 0.0003125, "1/3200"},
      {"$SHUTTER$", 1.0 / 8000, "1/8000"},
      {"$SHUTTER$", 0.3, "0.3"},  // no whole fraction: a tenth of a second is how cameras say it
      {"$SHUTTER$", 0.4, "0.4"},
      {"$SHUTTER$", 0.8, "0.8"},
      {"$SHUTTER$", 1, "1"},
      {"$SHUTTER$", 2.5, "2.5"},
      {"$SHUTTER$", 30, "30"},
      {"$SHUTTER$", 1e-300, ""},  // too short to be a time
      {"$FOCAL$", 50, "50mm"},
      {"$FOCAL$", 4.3, "4.3mm"},
      {"$FOCAL$", 18.04, "18mm"},
      {"$FOCAL35$", 28, "28mm"},
      {"$FOCAL35$", 24.6, "24.6mm"},
      {"$GPS_LAT$", 35.658581, "35.658581"},
      {"$GPS_LAT$", -33.8567844, "-33.856784"},
      {"$GPS_LAT$", -0.0000001, "0.000000"},
      {"$GPS_LAT$", 90, "90.000000"},
      {"$GPS_LAT$", 90.5, ""},
      {"$GPS_LON$", -0.1277583, "-0.127758"},
      {"$GPS_LON$", -180, "-180.000000"},
      {"$GPS_LON$", 139.7, "139.700000"},
      {"$GPS_LON$", 181, ""},
  };
  // Each case sets only the metadata field its own placeholder reads, so the other fields stay
  // unset and give "".
  for (const auto& c : cases) {
    PhotoMetadata metadata;
    const std::string placeholder = c.placeholder;
    if (placeholder == "$APERTURE$") metadata.f_number = c.value;
    if (placeholder == "$SHUTTER$") metadata.exposure_seconds = c.value;
    if (placeholder == "$FOCAL$") metadata.focal_length = c.value;
    if (placeholder == "$FOCAL35$") metadata.focal_length_35mm = c.value;
    if (placeholder == "$GPS_LAT$") metadata.latitude = c.value;
    if (placeholder == "$GPS_LON$") metadata.longitude = c.value;
    EXPECT_EQ(c.expected, Field(metadata, c.placeholder)) << c.placeholder << " " << *c.value;
  }
}

// A default PhotoMetadata holds no facts, so every one of the twelve values must be "".
TEST(PhotoFields, UnknownOrNonsenseFactsGiveNothing) {
  const PhotoMetadata none;
  for (const FieldValue& field : PhotoFields(none, "%Y", false, CodePage::kUtf8)) {
    EXPECT_EQ("", field.value) << field.placeholder;
  }
  for (double nonsense : {0.0, -2.8, kNaN, kInfinity}) {
    PhotoMetadata metadata;
    metadata.f_number = metadata.exposure_seconds = metadata.focal_length =
        metadata.focal_length_35mm = nonsense;
    // Zero and −2.8 are valid degrees, so finite nonsense is replaced by 200, which lies beyond
    // both the ±90 and ±180 limits. NaN and infinity are kept so that isfinite must reject them.
    metadata.latitude = metadata.longitude = std::isfinite(nonsense) ? 200.0 : nonsense;
    for (const FieldValue& field : PhotoFields(metadata, "%Y", false, CodePage::kUtf8)) {
      EXPECT_EQ("", field.value) << field.placeholder << " " << nonsense;
    }
  }
  // $ISO$ is written only when the value is above zero, so zero and negative speeds both give "".
  for (int64_t iso : {0, -100}) {
    PhotoMetadata metadata;
    metadata.iso = iso;
    EXPECT_EQ("", Field(metadata, "$ISO$")) << iso;
  }
}

TEST(PhotoFields, EveryPlaceholderOfAFullRecord) {
  PhotoMetadata m;
  m.taken = CaptureTime{2024, 2, 3, 14, 30, 5, 540};
  m.camera = "Canon EOS R5";
  m.lens = "RF24-105mm F4 L IS USM";
  m.f_number = 5.6;
  m.exposure_seconds = 0.004;
  m.iso = 200;
  m.focal_length = 50;
  m.focal_length_35mm = 50;
  m.title = "Tom & Jerry's \"best\" <day>";
  m.caption = "Line one\nLine two";
  m.latitude = 35.658581;
  m.longitude = 139.745433;
  const FieldValues expected = {
      {"$TAKEN$", "2024-02-03 (Sat) 14:30"},
      {"$CAMERA$", "Canon EOS R5"},
      {"$LENS$", "RF24-105mm F4 L IS USM"},
      {"$APERTURE$", "f/5.6"},
      {"$SHUTTER$", "1/250"},
      {"$ISO$", "200"},
      {"$FOCAL$", "50mm"},
      {"$FOCAL35$", "50mm"},
      {"$TITLE$", "Tom &amp; Jerry&#39;s &quot;best&quot; &lt;day&gt;"},
      {"$CAPTION$", "Line one&#10;Line two"},
      {"$GPS_LAT$", "35.658581"},
      {"$GPS_LON$", "139.745433"},
  };
  // FieldValues compare element by element with the defaulted ==, so this also checks that the
  // placeholders come in the order the header lists them.
  EXPECT_EQ(expected, PhotoFields(m, "%F (%a) %R", false, CodePage::kUtf8));

  // Hidden, the location is gone and nothing else changes.
  FieldValues hidden = expected;
  // Indices 10 and 11 are $GPS_LAT$ and $GPS_LON$, the last two in PhotoFields' order.
  hidden[10].value = hidden[11].value = "";
  EXPECT_EQ(hidden, PhotoFields(m, "%F (%a) %R", true, CodePage::kUtf8));
}

TEST(PhotoFields, TextsAreWrittenInTheCodePage) {
  PhotoMetadata m;
  m.taken = CaptureTime{2024, 2, 3, 0, 0, 0, std::nullopt};
  m.title = "夕焼け©";
  // HtmlText writes the "$" signs as "&#36;", so a caption that reads like a placeholder can never
  // be matched later by ReplaceFields. The emoji, which the code page lacks, becomes a numeric
  // reference.
  m.caption = "$CAPTION$ 😀";
  // The date format is already in the code page: 年 is 0x94 0x4E in Shift_JIS.
  const FieldValues values = PhotoFields(m, "%Y\x94\x4E(%J)", false, CodePage::kCp932);
  EXPECT_EQ("2024\x94\x4E(\x93\x79)", *FindField(values, "$TAKEN$"));
  // The © that the code page lacks becomes "&#169;", while the other characters stay as code-page
  // bytes.
  EXPECT_EQ("\x97\x5B\x8F\xC4\x82\xAF&#169;", *FindField(values, "$TITLE$"));
  EXPECT_EQ("&#36;CAPTION&#36; &#128512;", *FindField(values, "$CAPTION$"));
}

}  // namespace
}  // namespace vellumix
