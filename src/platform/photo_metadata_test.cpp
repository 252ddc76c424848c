// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/photo_metadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/jpeg_image.h"
#include "testing/jpeg_test_support.h"
#include "testing/tagged_jpeg.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::CommentMarkerOf;
using testing::ExifMarkerOf;
using testing::ExtendedXmpMarkerOf;
using testing::ExtendedXmpMarkersOf;
using testing::HeaderMarkers;
using testing::IptcDataset;
using testing::KeyValues;
using testing::MakeSolidJpeg;
using testing::MakeTestJpeg;
using testing::MetadataMarkersOf;
using testing::PhotoshopMarkerOf;
using testing::PhotoshopResource;
using testing::SamePixels;
using testing::TaggedJpeg;
using testing::Tags;
using testing::TempDir;
using testing::Utf16;
using testing::WithMetadataMarkers;
using testing::XmpMarkerOf;
using testing::XmpPacket;

// The metadata of a JPEG, its markers saved as a run saves them.
PhotoMetadata Read(const std::string& jpeg) {
  // FromBytes fills `markers` while it reads the header, and the image it returns is dropped. Only
  // the saved markers reach ReadPhotoMetadata, so each test goes through marker saving as well as
  // decoding.
  MetadataMarkers markers;
  JpegImage::FromBytes(jpeg, &markers);
  return ReadPhotoMetadata(markers);
}

// Builds a JPEG that carries `tags` and reads it back through Read. A case therefore fails whether
// the tag is lost while the markers are saved or while they are decoded.
PhotoMetadata ReadTags(const Tags& tags) { return Read(TaggedJpeg(tags)); }

// The metadata markers Exiv2 writes for `tags`.
MetadataMarkers MarkersOf(const Tags& tags) {
  // These markers feed ReadPhotoMetadata directly, with no JPEG decode, so tests can reorder,
  // repeat or mix them with hand-made markers. The loader test below checks that MetadataMarkersOf
  // keeps the same markers Load saves.
  return MetadataMarkersOf(HeaderMarkers(TaggedJpeg(tags)));
}

// Leaving `offset` out gives nullopt, which compares unequal to an offset of 0. A case that
// expects no zone therefore fails if the reader makes one up, and a UTC case fails if the reader
// drops the zone.
CaptureTime Time(int year, int month, int day, int hour, int minute, int second,
                 std::optional<int> offset = std::nullopt) {
  CaptureTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.utc_offset_minutes = offset;
  return t;
}

// Two words, each in UTF-8 and in CP932. They let the tests check that a text stored in CP932
// comes out as exactly the UTF-8 bytes of the same word.
const std::string kNihonUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC";    // 日本
const std::string kNihonCp932 = "\x93\xFA\x96\x7B";           // 日本 in CP932
const std::string kShashinCp932 = "\x8E\xCA\x90\x5E";         // 写真 in CP932
const std::string kShashinUtf8 = "\xE5\x86\x99\xE7\x9C\x9F";  // 写真

// --- Orientation

TEST(PhotoMetadata, NoMetadataSaysNothing) {
  // A solid picture with no metadata markers. Every field must keep its default, and orientation
  // must stay 0 rather than 1, so a caller can tell an unknown orientation from a picture stored
  // upright.
  const PhotoMetadata m = Read(MakeSolidJpeg(8, 8, 1, 2, 3));
  EXPECT_EQ(0, m.orientation);
  EXPECT_FALSE(m.taken);
  EXPECT_EQ("", m.camera);
  EXPECT_EQ("", m.lens);
  EXPECT_FALSE(m.f_number);
  EXPECT_FALSE(m.exposure_seconds);
  EXPECT_FALSE(m.iso);
  EXPECT_FALSE(m.focal_length);
  EXPECT_FALSE(m.focal_length_35mm);
  EXPECT_EQ("", m.title);
  EXPECT_EQ("", m.caption);
  EXPECT_FALSE(m.latitude);
  EXPECT_FALSE(m.longitude);
  // An empty marker list, with no JPEG at all, must also give the defaults and must not throw.
  EXPECT_EQ(0, ReadPhotoMetadata({}).orientation);
}

// Any value outside 1..8 counts as absent, so the next source is tried: IFD0's 0, 9 or 65535, and
// XMP's "upright" or "2.5". A valid 1 in IFD0 still beats XMP's 3. IFD1 holds the thumbnail, so an
// orientation there alone gives 0.
TEST(PhotoMetadata, OrientationFromIfd0ElseXmp) {
  const struct {
    const char* name;
    Tags tags;
    int expected;
  } cases[] = {
      {"IFD0 alone", {.exif = {{"Exif.Image.Orientation", "6"}}}, 6},
      {"IFD0, big-endian", {.exif = {{"Exif.Image.Orientation", "8"}}, .big_endian = true}, 8},
      {"XMP alone", {.xmp = {{"Xmp.tiff.Orientation", "3"}}}, 3},
      {"IFD0 over XMP",
       {.exif = {{"Exif.Image.Orientation", "6"}}, .xmp = {{"Xmp.tiff.Orientation", "3"}}},
       6},
      {"IFD0 says 1, the picture as stored",
       {.exif = {{"Exif.Image.Orientation", "1"}}, .xmp = {{"Xmp.tiff.Orientation", "3"}}},
       1},
      {"IFD0 out of range, XMP counts",
       {.exif = {{"Exif.Image.Orientation", "9"}}, .xmp = {{"Xmp.tiff.Orientation", "5"}}},
       5},
      {"IFD0 zero, XMP counts",
       {.exif = {{"Exif.Image.Orientation", "0"}}, .xmp = {{"Xmp.tiff.Orientation", "7"}}},
       7},
      {"IFD0 out of range alone", {.exif = {{"Exif.Image.Orientation", "65535"}}}, 0},
      {"XMP out of range", {.xmp = {{"Xmp.tiff.Orientation", "9"}}}, 0},
      {"XMP not a number", {.xmp = {{"Xmp.tiff.Orientation", "upright"}}}, 0},
      {"XMP a fraction", {.xmp = {{"Xmp.tiff.Orientation", "2.5"}}}, 0},
      // The thumbnail's orientation (IFD1) is not the picture's.
      {"IFD1 only", {.exif = {{"Exif.Thumbnail.Orientation", "6"}}}, 0},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure with the case name, since every case shares the one EXPECT
    // below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ReadTags(c.tags).orientation);
  }
}

// --- Dates

TEST(PhotoMetadata, TakenByPrecedence) {
  // Worked offsets: +09:00 is 9×60 = 540 minutes, and -05:30 is -(5×60 + 30) = -330. An unreadable
  // offset keeps the date with no zone. DateTimeDigitized takes OffsetTimeDigitized (+02:00, so
  // 120), never OffsetTimeOriginal's +01:00.
  const struct {
    const char* name;
    Tags tags;
    std::optional<CaptureTime> expected;
  } cases[] = {
      {"original",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"}}},
       Time(2021, 3, 4, 5, 6, 7)},
      {"original with its offset",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"},
                 {"Exif.Photo.OffsetTimeOriginal", "+09:00"}}},
       Time(2021, 3, 4, 5, 6, 7, 540)},
      {"negative offset",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"},
                 {"Exif.Photo.OffsetTimeOriginal", "-05:30"}}},
       Time(2021, 3, 4, 5, 6, 7, -330)},
      {"unreadable offset",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"},
                 {"Exif.Photo.OffsetTimeOriginal", "   :  "}}},
       Time(2021, 3, 4, 5, 6, 7)},
      {"original over digitized and XMP",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"},
                 {"Exif.Photo.DateTimeDigitized", "2022:01:01 00:00:00"}},
        .xmp = {{"Xmp.photoshop.DateCreated", "2023-01-01T00:00:00"}}},
       Time(2021, 3, 4, 5, 6, 7)},
      {"digitized without original",
       {.exif = {{"Exif.Photo.DateTimeDigitized", "2022:12:31 23:59:59"}},
        .xmp = {{"Xmp.photoshop.DateCreated", "2023-01-01T00:00:00"}}},
       Time(2022, 12, 31, 23, 59, 59)},
      {"digitized with its own offset",
       {.exif = {{"Exif.Photo.DateTimeDigitized", "2022:12:31 23:59:59"},
                 {"Exif.Photo.OffsetTimeOriginal", "+01:00"},
                 {"Exif.Photo.OffsetTimeDigitized", "+02:00"}}},
       Time(2022, 12, 31, 23, 59, 59, 120)},
      {"blank original, digitized counts",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "},
                 {"Exif.Photo.DateTimeDigitized", "2022:12:31 23:59:59"}}},
       Time(2022, 12, 31, 23, 59, 59)},
      {"zero original", {.exif = {{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"}}}, {}},
      {"impossible day", {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:02:29 10:00:00"}}}, {}},
      {"leap day",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2020:02:29 10:00:00"}}},
       Time(2020, 2, 29, 10, 0, 0)},
      {"hour 24", {.exif = {{"Exif.Photo.DateTimeOriginal", "2021:01:01 24:00:00"}}}, {}},
      {"dashes some programs write",
       {.exif = {{"Exif.Photo.DateTimeOriginal", "2021-03-04 05:06:07"}}},
       Time(2021, 3, 4, 5, 6, 7)},
      {"the file's DateTime is not when it was taken",
       {.exif = {{"Exif.Image.DateTime", "2021:03:04 05:06:07"}}},
       {}},
      {"XMP with time and zone",
       {.xmp = {{"Xmp.photoshop.DateCreated", "2019-07-08T09:10:11+02:00"}}},
       Time(2019, 7, 8, 9, 10, 11, 120)},
      {"XMP in UTC",
       {.xmp = {{"Xmp.photoshop.DateCreated", "2019-07-08T09:10:11.25Z"}}},
       Time(2019, 7, 8, 9, 10, 11, 0)},
      {"XMP without seconds",
       {.xmp = {{"Xmp.photoshop.DateCreated", "2019-07-08T09:10"}}},
       Time(2019, 7, 8, 9, 10, 0)},
      {"XMP date alone",
       {.xmp = {{"Xmp.photoshop.DateCreated", "2019-07-08"}}},
       Time(2019, 7, 8, 0, 0, 0)},
      // Scans of old prints are often dated to the month or the year alone.
      {"XMP month alone",
       {.xmp = {{"Xmp.photoshop.DateCreated", "2019-07"}}},
       Time(2019, 7, 1, 0, 0, 0)},
      {"XMP year alone",
       {.xmp = {{"Xmp.photoshop.DateCreated", "2019"}}},
       Time(2019, 1, 1, 0, 0, 0)},
      {"XMP month 13", {.xmp = {{"Xmp.photoshop.DateCreated", "2019-13"}}}, {}},
      {"XMP nonsense", {.xmp = {{"Xmp.photoshop.DateCreated", "yesterday"}}}, {}},
  };
  // Whole CaptureTime equality, offset included. Dates that are no dates give nullopt: February
  // 29th of 2021 (not a leap year), hour 24, all zeros. An XMP date fills what it omits with the
  // earliest value (month 1, day 1, 00:00:00), drops the .25 of a second and reads Z as offset 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ReadTags(c.tags).taken);
  }
}

// --- Camera, lens and exposure

TEST(PhotoMetadata, CameraNameWithoutTheMakeTwice) {
  // The cases show the make left off when the model already holds one of its words, whole and in
  // any case. "EASTMAN KODAK COMPANY" goes with a model starting KODAK, and samsung with SAMSUNG,
  // but CanonScan does not hold the word Canon. Trailing spaces of the make are trimmed before it
  // is joined with one space.
  const struct {
    const char* make;
    const char* model;
    const char* expected;
  } cases[] = {
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"NIKON CORPORATION", "NIKON D850", "NIKON D850"},
      {"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
      {"Apple", "iPhone 12 Pro", "Apple iPhone 12 Pro"},
      {"FUJIFILM", "X-T3", "FUJIFILM X-T3"},
      {"OLYMPUS IMAGING CORP.  ", "E-M5", "OLYMPUS IMAGING CORP. E-M5"},
      {"EASTMAN KODAK COMPANY", "KODAK EASYSHARE C813 ZOOM DIGITAL CAMERA",
       "KODAK EASYSHARE C813 ZOOM DIGITAL CAMERA"},
      {"samsung", "SAMSUNG SM-G991B", "SAMSUNG SM-G991B"},  // any case
      {"Canon", "CanonScan", "Canon CanonScan"},            // not the same word
      {"Canon", "", "Canon"},
      {"", "EOS R5", "EOS R5"},
      {"   ", "  ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.make) + " / " + c.model);
    Tags tags;
    // An empty make or model is left out of the tags entirely, so these cases test a missing tag
    // rather than an empty string. Only the blank "   " case writes tags that hold nothing but
    // spaces.
    if (*c.make != '\0') tags.exif.emplace_back("Exif.Image.Make", c.make);
    if (*c.model != '\0') tags.exif.emplace_back("Exif.Image.Model", c.model);
    EXPECT_EQ(c.expected, ReadTags(tags).camera);
  }
}

TEST(PhotoMetadata, ExposureFacts) {
  // Rationals are divided out: 56/10 gives 5.6, 1/250 gives 0.004 and 105/1 gives 105. IEEE
  // division rounds to the nearest double, so these quotients equal the literals exactly and plain
  // EXPECT_EQ is enough.
  const PhotoMetadata m = ReadTags({.exif = {
                                        {"Exif.Image.Make", "Canon"},
                                        {"Exif.Image.Model", "Canon EOS R5"},
                                        {"Exif.Photo.LensModel", "RF24-105mm F4 L IS USM"},
                                        {"Exif.Photo.FNumber", "56/10"},
                                        {"Exif.Photo.ExposureTime", "1/250"},
                                        {"Exif.Photo.ISOSpeedRatings", "400"},
                                        {"Exif.Photo.FocalLength", "105/1"},
                                        {"Exif.Photo.FocalLengthIn35mmFilm", "105"},
                                    }});
  EXPECT_EQ("Canon EOS R5", m.camera);
  EXPECT_EQ("RF24-105mm F4 L IS USM", m.lens);
  EXPECT_EQ(std::optional(5.6), m.f_number);
  EXPECT_EQ(std::optional(0.004), m.exposure_seconds);
  EXPECT_EQ(std::optional<int64_t>(400), m.iso);
  EXPECT_EQ(std::optional(105.0), m.focal_length);
  EXPECT_EQ(std::optional(105.0), m.focal_length_35mm);
}

TEST(PhotoMetadata, ExposureFactsOutOfNothingAreNone) {
  // A zero denominator (0/0, 1/0) or a zero value must give nullopt, never infinity, NaN or a zero
  // that would read as a real measurement.
  const PhotoMetadata m = ReadTags({.exif = {
                                        {"Exif.Photo.FNumber", "0/0"},
                                        {"Exif.Photo.ExposureTime", "1/0"},
                                        {"Exif.Photo.ISOSpeedRatings", "0"},
                                        {"Exif.Photo.FocalLength", "0/1"},
                                        {"Exif.Photo.FocalLengthIn35mmFilm", "0"},
                                    }});
  EXPECT_FALSE(m.f_number);
  EXPECT_FALSE(m.exposure_seconds);
  EXPECT_FALSE(m.iso);
  EXPECT_FALSE(m.focal_length);
  EXPECT_FALSE(m.focal_length_35mm);
}

TEST(PhotoMetadata, IsoBeyondTheShortFromIsoSpeed) {
  // ISOSpeedRatings is a SHORT, so 65535 is as high as it goes. The reader then takes ISOSpeed's
  // 102400 instead, and without an ISOSpeed it keeps the 65535.
  EXPECT_EQ(std::optional<int64_t>(102400),
            ReadTags({.exif = {{"Exif.Photo.ISOSpeedRatings", "65535"},
                               {"Exif.Photo.ISOSpeed", "102400"}}})
                .iso);
  EXPECT_EQ(std::optional<int64_t>(65535),
            ReadTags({.exif = {{"Exif.Photo.ISOSpeedRatings", "65535"}}}).iso);
}

TEST(PhotoMetadata, LensFromExifElseXmp) {
  // EXIF LensModel outranks XMP aux:Lens. The two XMP tags are each checked alone, so each
  // fallback is shown to work without the others.
  EXPECT_EQ("EXIF lens", ReadTags({.exif = {{"Exif.Photo.LensModel", "EXIF lens"}},
                                   .xmp = {{"Xmp.aux.Lens", "XMP lens"}}})
                             .lens);
  EXPECT_EQ("XMP lens", ReadTags({.xmp = {{"Xmp.aux.Lens", "XMP lens"}}}).lens);
  EXPECT_EQ("CIPA lens", ReadTags({.xmp = {{"Xmp.exifEX.LensModel", "CIPA lens"}}}).lens);
}

TEST(PhotoMetadata, CameraFactsFromXmpWhenExifHasNone) {
  // With no EXIF block at all, every camera and exposure fact comes from its XMP copy. The make is
  // left out of the camera name because the model NIKON Z 6 already holds the word NIKON.
  const PhotoMetadata m = ReadTags({.xmp = {
                                        {"Xmp.tiff.Make", "NIKON CORPORATION"},
                                        {"Xmp.tiff.Model", "NIKON Z 6"},
                                        {"Xmp.exif.FNumber", "28/10"},
                                        {"Xmp.exif.ExposureTime", "1/60"},
                                        {"Xmp.exif.ISOSpeedRatings", "800"},
                                        {"Xmp.exif.FocalLength", "50/1"},
                                        {"Xmp.exif.FocalLengthIn35mmFilm", "50"},
                                    }});
  EXPECT_EQ("NIKON Z 6", m.camera);
  EXPECT_EQ(std::optional(2.8), m.f_number);
  // 1/60 has no exact double. Comparing against the same division, 1.0 / 60, gives the identical
  // rounded value.
  EXPECT_EQ(std::optional(1.0 / 60), m.exposure_seconds);
  EXPECT_EQ(std::optional<int64_t>(800), m.iso);
  EXPECT_EQ(std::optional(50.0), m.focal_length);
  EXPECT_EQ(std::optional(50.0), m.focal_length_35mm);
}

// --- Title and caption

TEST(PhotoMetadata, TitleAndCaptionByPrecedence) {
  // The XP tags and UserComment go in exif_bytes as raw bytes: the XP tags as UTF-16 from Utf16,
  // and UserComment as its 8-byte character code followed by the text.
  const std::string xp_title = Utf16("XP title");
  const std::string xp_comment = Utf16("XP comment");
  const std::string user_comment = std::string("ASCII\0\0\0"sv) + "User comment";
  // The cases peel the sources off from the top: each drops the previous case's winner, so the
  // next source in precedence must show. The x-default entry of a language alternative wins
  // wherever it sits, and without one another language's text ("Titel") is used.
  const struct {
    const char* name;
    Tags tags;
    const char* title;
    const char* caption;
  } cases[] = {
      {"every source",
       {.exif = {{"Exif.Image.ImageDescription", "Description"}},
        .exif_bytes = {{"Exif.Image.XPTitle", xp_title},
                       {"Exif.Image.XPComment", xp_comment},
                       {"Exif.Photo.UserComment", user_comment}},
        .xmp = {{"Xmp.dc.title", "lang=\"x-default\" XMP title"},
                {"Xmp.dc.description", "lang=\"x-default\" XMP description"}},
        .iptc = {{"Iptc.Application2.ObjectName", "Object name"},
                 {"Iptc.Application2.Headline", "Headline"},
                 {"Iptc.Application2.Caption", "IPTC caption"}},
        .comment = "JPEG comment"},
       "XMP title",
       "XMP description"},
      {"IPTC after XMP",
       {.exif = {{"Exif.Image.ImageDescription", "Description"}},
        .exif_bytes = {{"Exif.Image.XPTitle", xp_title}},
        .iptc = {{"Iptc.Application2.ObjectName", "Object name"},
                 {"Iptc.Application2.Headline", "Headline"},
                 {"Iptc.Application2.Caption", "IPTC caption"}},
        .comment = "JPEG comment"},
       "Object name",
       "IPTC caption"},
      {"headline without an object name",
       {.iptc = {{"Iptc.Application2.Headline", "Headline"}}},
       "Headline",
       ""},
      {"EXIF after IPTC",
       {.exif = {{"Exif.Image.ImageDescription", "Description"}},
        .exif_bytes = {{"Exif.Image.XPTitle", xp_title},
                       {"Exif.Image.XPComment", xp_comment},
                       {"Exif.Photo.UserComment", user_comment}},
        .comment = "JPEG comment"},
       "XP title",
       "Description"},
      {"XPComment after ImageDescription",
       {.exif_bytes = {{"Exif.Image.XPComment", xp_comment},
                       {"Exif.Photo.UserComment", user_comment}},
        .comment = "JPEG comment"},
       "",
       "XP comment"},
      {"UserComment after XPComment",
       {.exif_bytes = {{"Exif.Photo.UserComment", user_comment}}, .comment = "JPEG comment"},
       "",
       "User comment"},
      {"the JPEG comment last", {.comment = "JPEG comment"}, "", "JPEG comment"},
      {"a language alternative without x-default",
       {.xmp = {{"Xmp.dc.title", "lang=\"de-DE\" Titel"}}},
       "Titel",
       ""},
      {"x-default among languages",
       {.xmp = {{"Xmp.dc.title", "lang=\"de-DE\" Titel"},
                {"Xmp.dc.title", "lang=\"x-default\" Title"}}},
       "Title",
       ""},
      {"blank XMP gives way",
       {.xmp = {{"Xmp.dc.title", "lang=\"x-default\"    "}},
        .iptc = {{"Iptc.Application2.ObjectName", "Object name"}}},
       "Object name",
       ""},
      {"trimmed",
       {.exif = {{"Exif.Image.ImageDescription", "  \tA lake at dawn \n "}}},
       "",
       "A lake at dawn"},
      {"ideographic spaces trimmed",
       {.comment = "\xE3\x80\x80" + kNihonUtf8 + "\xE3\x80\x80"},
       "",
       kNihonUtf8.c_str()},
      {"line breaks inside kept", {.comment = "one\ntwo"}, "", "one\ntwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Title and caption are checked together, since one case's sources feed both fields and a
    // wrong choice in one often shows in the other.
    const PhotoMetadata m = ReadTags(c.tags);
    EXPECT_EQ(c.title, m.title);
    EXPECT_EQ(c.caption, m.caption);
  }
}

TEST(PhotoMetadata, CameraBoilerplateIsNoCaption) {
  // Thirty-two NULs, used below as padding after a UserComment's character code and as a whole
  // XPComment or comment.
  const std::string nuls(32, '\0');
  // Each boilerplate text is tried in three places. As ImageDescription or as the IPTC caption,
  // the JPEG comment "Caption" must then win. As the only comment, the caption must stay empty.
  // The lower-case and padded entries show that matching ignores case and surrounding spaces.
  for (const std::string boilerplate :
       {"OLYMPUS DIGITAL CAMERA", "SONY DSC", "DIGITAL CAMERA", "Default", "Exif_JPEG_PICTURE",
        "olympus digital camera", "  SONY DSC  ", "                                ",
        "KONICA MINOLTA DIGITAL CAMERA", "CREATOR: gd-jpeg v1.0 (using IJG JPEG v62), quality = 90",
        "Created with GIMP"}) {
    SCOPED_TRACE(boilerplate);
    EXPECT_EQ("Caption", ReadTags({.exif = {{"Exif.Image.ImageDescription", boilerplate}},
                                   .comment = "Caption"})
                             .caption);
    EXPECT_EQ("Caption",
              ReadTags({.iptc = {{"Iptc.Application2.Caption", boilerplate}}, .comment = "Caption"})
                  .caption);
    EXPECT_EQ("", ReadTags({.comment = boilerplate}).caption);
  }
  // Padding as cameras write it: spaces or NULs after the character code, NULs in ASCII.
  const struct {
    const char* name;
    Tags tags;
  } blanks[] = {
      {"UserComment of spaces",
       {.exif_bytes = {{"Exif.Photo.UserComment",
                        std::string("ASCII\0\0\0"sv) + std::string(40, ' ')}}}},
      {"UserComment of NULs",
       {.exif_bytes = {{"Exif.Photo.UserComment", std::string("ASCII\0\0\0"sv) + nuls}}}},
      {"undefined UserComment of NULs",
       {.exif_bytes = {{"Exif.Photo.UserComment", std::string(8, '\0') + nuls}}}},
      {"UNICODE UserComment of spaces",
       {.exif_bytes = {{"Exif.Photo.UserComment",
                        std::string("UNICODE\0"sv) + Utf16("          ")}}}},
      {"XPComment of NULs", {.exif_bytes = {{"Exif.Image.XPComment", nuls}}}},
      {"comment of NULs", {.comment = nuls}},
  };
  // Each blank UserComment keeps its 8-byte character code in front: ASCII, UNICODE or eight NULs.
  // So the reader must look past the code to find that nothing follows it.
  for (const auto& c : blanks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ("", ReadTags(c.tags).caption);
  }
}

// --- Encodings

TEST(PhotoMetadata, TextsBecomeUtf8) {
  // Unmarked IPTC comes out right both when it holds UTF-8 and when it holds CP932. A marker that
  // lies must still give valid UTF-8, and the exact bytes expected pin down how undecodable input
  // is replaced. XP tags stay little-endian even in a big-endian block, and their trailing UTF-16
  // NUL is dropped.
  const struct {
    const char* name;
    Tags tags;
    std::string title;
    std::string caption;
  } cases[] = {
      {"IPTC marked UTF-8",
       {.iptc = {{"Iptc.Envelope.CharacterSet", "\x1B%G"},
                 {"Iptc.Application2.ObjectName", kNihonUtf8},
                 {"Iptc.Application2.Caption", kShashinUtf8}}},
       kNihonUtf8,
       kShashinUtf8},
      {"IPTC UTF-8 unmarked",
       {.iptc = {{"Iptc.Application2.ObjectName", kNihonUtf8}}},
       kNihonUtf8,
       ""},
      {"IPTC CP932 unmarked",
       {.iptc = {{"Iptc.Application2.ObjectName", kNihonCp932},
                 {"Iptc.Application2.Caption", kShashinCp932}}},
       kNihonUtf8,
       kShashinUtf8},
      {"IPTC CP932 wrongly marked UTF-8 stays valid UTF-8",
       {.iptc = {{"Iptc.Envelope.CharacterSet", "\x1B%G"},
                 {"Iptc.Application2.ObjectName", "A" + kNihonCp932}}},
       "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD{",
       ""},
      {"IPTC marked Latin-1",
       {.iptc = {{"Iptc.Envelope.CharacterSet", "\x1B-A"},
                 {"Iptc.Application2.ObjectName", "Caf\xE9"}}},
       "Caf\xC3\xA9",
       ""},
      {"XPTitle and XPComment in UTF-16LE",
       {.exif_bytes = {{"Exif.Image.XPTitle", Utf16(kNihonUtf8) + std::string(2, '\0')},
                       {"Exif.Image.XPComment", Utf16("caption \xF0\x9F\x93\xB7")}}},
       kNihonUtf8,
       "caption \xF0\x9F\x93\xB7"},
      {"XP tags in UTF-16LE in a big-endian block",
       {.exif_bytes = {{"Exif.Image.XPTitle", Utf16(kNihonUtf8)}}, .big_endian = true},
       kNihonUtf8,
       ""},
      {"ImageDescription UTF-8",
       {.exif = {{"Exif.Image.ImageDescription", kShashinUtf8}}},
       "",
       kShashinUtf8},
      {"ImageDescription CP932",
       {.exif = {{"Exif.Image.ImageDescription", kShashinCp932}}},
       "",
       kShashinUtf8},
      {"JPEG comment CP932", {.comment = kShashinCp932}, "", kShashinUtf8},
      {"UserComment ASCII",
       {.exif_bytes = {{"Exif.Photo.UserComment", std::string("ASCII\0\0\0"sv) + "Plain"}}},
       "",
       "Plain"},
      {"UserComment UNICODE little-endian",
       {.exif_bytes = {{"Exif.Photo.UserComment",
                        std::string("UNICODE\0"sv) + Utf16(kShashinUtf8, true)}}},
       "",
       kShashinUtf8},
      {"UserComment UNICODE big-endian",
       {.exif_bytes = {{"Exif.Photo.UserComment",
                        std::string("UNICODE\0"sv) + Utf16(kShashinUtf8, false)}},
        .big_endian = true},
       "",
       kShashinUtf8},
      {"UserComment UNICODE with a byte order mark against the block's",
       {.exif_bytes = {{"Exif.Photo.UserComment",
                        std::string("UNICODE\0"sv) + "\xFE\xFF" + Utf16(kShashinUtf8, false)}}},
       "",
       kShashinUtf8},
      {"UserComment JIS",
       {.exif_bytes = {{"Exif.Photo.UserComment",
                        std::string("JIS\0\0\0\0\0"sv) + "\x1B$BF|K\\\x1B(B!"}}},
       "",
       kNihonUtf8 + "!"},
      {"UserComment undefined UTF-8",
       {.exif_bytes = {{"Exif.Photo.UserComment", std::string(8, '\0') + kNihonUtf8}}},
       "",
       kNihonUtf8},
      {"UserComment undefined CP932",
       {.exif_bytes = {{"Exif.Photo.UserComment", std::string(8, '\0') + kNihonCp932}}},
       "",
       kNihonUtf8},
      {"XMP is UTF-8",
       {.xmp = {{"Xmp.dc.title", "lang=\"x-default\" " + kNihonUtf8}}},
       kNihonUtf8,
       ""},
  };
  // Each case sets only the sources it names, so a text that decodes wrongly cannot be hidden
  // behind a higher-ranking source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PhotoMetadata m = ReadTags(c.tags);
    EXPECT_EQ(c.title, m.title);
    EXPECT_EQ(c.caption, m.caption);
  }
}

TEST(PhotoMetadata, CameraNamesInCp932) {
  // The CP932 model is turned into UTF-8 before the make is joined. "Maker" is not a word of the
  // model, so the make goes in front.
  EXPECT_EQ(
      "Maker " + kNihonUtf8,
      ReadTags({.exif = {{"Exif.Image.Make", "Maker"}, {"Exif.Image.Model", kNihonCp932}}}).camera);
}

// --- GPS

TEST(PhotoMetadata, PlaceFromExifElseXmp) {
  // Worked example: 35/1 40/1 3000/100 is 35 + 40/60 + 30/3600 ≈ 35.675, and 139/1 45/1 0/1 is
  // 139.75. S and W negate. A bad latitude drops the longitude too, since the two come both or
  // neither. Without references the values count as north and east.
  const struct {
    const char* name;
    Tags tags;
    std::optional<double> latitude;
    std::optional<double> longitude;
  } cases[] = {
      {"EXIF north east",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "35/1 40/1 3000/100"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "139/1 45/1 0/1"}}},
       35 + 40 / 60.0 + 30 / 3600.0,
       139.75},
      {"EXIF south west, big-endian",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "S"},
                 {"Exif.GPSInfo.GPSLatitude", "33/1 52/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                 {"Exif.GPSInfo.GPSLongitude", "70/1 39/1 0/1"}},
        .big_endian = true},
       -(33 + 52 / 60.0),
       -(70 + 39 / 60.0)},
      {"EXIF decimal degrees",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "515/10 0/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                 {"Exif.GPSInfo.GPSLongitude", "1/10 0/0 0/0"}}},
       51.5,
       -0.1},
      {"EXIF over XMP",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "20/1 0/1 0/1"}},
        .xmp = {{"Xmp.exif.GPSLatitude", "1,0.0N"}, {"Xmp.exif.GPSLongitude", "2,0.0E"}}},
       10.0,
       20.0},
      {"XMP minutes",
       {.xmp = {{"Xmp.exif.GPSLatitude", "35,40.5N"}, {"Xmp.exif.GPSLongitude", "139,45.25E"}}},
       35 + 40.5 / 60,
       139 + 45.25 / 60},
      {"XMP seconds, south west",
       {.xmp = {{"Xmp.exif.GPSLatitude", "33,52,30S"}, {"Xmp.exif.GPSLongitude", "70,39,0W"}}},
       -(33 + 52 / 60.0 + 30 / 3600.0),
       -(70 + 39 / 60.0)},
      {"XMP wrong letter",
       {.xmp = {{"Xmp.exif.GPSLatitude", "35,40.5E"}, {"Xmp.exif.GPSLongitude", "139,45.25E"}}},
       {},
       {}},
      {"XMP minutes out of range",
       {.xmp = {{"Xmp.exif.GPSLatitude", "35,70N"}, {"Xmp.exif.GPSLongitude", "139,45.25E"}}},
       {},
       {}},
      {"latitude beyond the pole",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "91/1 0/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "20/1 0/1 0/1"}}},
       {},
       {}},
      {"a latitude alone",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"}}},
       {},
       {}},
      {"zero degrees over zero",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "0/0 0/0 0/0"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "0/0 0/0 0/0"}}},
       {},
       {}},
      {"no fix written as zeros",
       {.exif = {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "0/1 0/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "0/1 0/1 0/1"}}},
       {},
       {}},
      {"a void measurement",
       {.exif = {{"Exif.GPSInfo.GPSStatus", "V"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "20/1 0/1 0/1"}}},
       {},
       {}},
      {"no references",
       {.exif = {{"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"},
                 {"Exif.GPSInfo.GPSLongitude", "20/1 0/1 0/1"}}},
       10.0,
       20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PhotoMetadata m = ReadTags(c.tags);
    // has_value is asserted first so that the dereferences below never touch an empty optional.
    // Values are then compared within 1e-9, as sums of degree fractions are not exact.
    ASSERT_EQ(c.latitude.has_value(), m.latitude.has_value());
    ASSERT_EQ(c.longitude.has_value(), m.longitude.has_value());
    if (c.latitude) {
      EXPECT_NEAR(*c.latitude, *m.latitude, 1e-9);
    }
    if (c.longitude) {
      EXPECT_NEAR(*c.longitude, *m.longitude, 1e-9);
    }
  }
}

// --- Extended XMP

constexpr std::string_view kGuid = "0123456789ABCDEF0123456789ABCDEF";

// A main packet naming the extended one, and the extended packet itself.
struct SplitXmp {
  // The main packet, meant for the ordinary XMP marker, names the extended packet by GUID through
  // xmpNote:HasExtendedXMP.
  std::string main;
  std::string extended;
};

SplitXmp SplitXmpWithTitle(const std::string& title) {
  // The 150000-byte History makes the extended packet too big for one 65533-byte marker, so it has
  // to be split into chunks. The main packet's lens shows whether the main packet still counts
  // when the extended one is refused.
  return {XmpPacket(
              {{"Xmp.xmpNote.HasExtendedXMP", std::string(kGuid)}, {"Xmp.aux.Lens", "Main lens"}}),
          XmpPacket({{"Xmp.dc.title", "lang=\"x-default\" " + title},
                     // Photoshop's history and the like: what makes a packet too big for one
                     // marker.
                     {"Xmp.photoshop.History", std::string(150000, 'h')}})};
}

TEST(PhotoMetadata, ExtendedXmpIsPutTogether) {
  const SplitXmp xmp = SplitXmpWithTitle("Extended title");
  // The size check ensures the split really needs three chunks, as the next assertion expects.
  ASSERT_GT(xmp.extended.size(), 130000u);
  MetadataMarkers markers = {XmpMarkerOf(xmp.main)};
  const MetadataMarkers chunks = ExtendedXmpMarkersOf(kGuid, xmp.extended);
  ASSERT_EQ(3u, chunks.size());
  // In any order, and among the chunks of another GUID.
  markers.push_back(chunks[2]);
  markers.push_back(ExtendedXmpMarkerOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 10, 0, "0123456789"));
  markers.push_back(chunks[0]);
  markers.push_back(chunks[1]);
  PhotoMetadata m = ReadPhotoMetadata(markers);
  EXPECT_EQ("Main lens", m.lens);
  EXPECT_EQ("Extended title", m.title);

  // Through a file, as a run reads it.
  markers.insert(markers.begin(), CommentMarkerOf("Comment"));
  // The same markers written into a real JPEG, with a comment first, must survive JpegImage's
  // marker saving and still fit together.
  m = Read(WithMetadataMarkers(MakeSolidJpeg(8, 8, 0, 0, 0), markers));
  EXPECT_EQ("Extended title", m.title);
  EXPECT_EQ("Comment", m.caption);
}

TEST(PhotoMetadata, ExtendedXmpThatLiesIsLeftOut) {
  const SplitXmp xmp = SplitXmpWithTitle("Extended title");
  // The full length as the chunk headers carry it, a 32-bit count, so the lying cases can state it
  // off by one.
  const auto size = static_cast<uint32_t>(xmp.extended.size());
  const std::string_view packet = xmp.extended;
  // Chunks of 60000 bytes cut at the same place as `first` and `rest`. That lets the cases rewrite
  // each chunk's header while keeping its bytes.
  const MetadataMarkers chunks = ExtendedXmpMarkersOf(kGuid, xmp.extended, 60000);
  const std::string first = std::string(packet.substr(0, 60000));
  const std::string rest = std::string(packet.substr(60000));
  // Lengths of 0xFFFFFFFF and 64 MiB are above the 4 MiB bound. An offset of 0xFFFFFFF0 plus the
  // chunk's length does not fit in 32 bits. A chunk 10 bytes past the end, or lengths that differ
  // by one, must also leave the title out.
  const struct {
    const char* name;
    MetadataMarkers chunks;
  } cases[] = {
      {"a chunk missing", {chunks[0], chunks[2]}},
      {"no chunk at all", {}},
      {"another GUID", ExtendedXmpMarkersOf("00000000000000000000000000000000", xmp.extended)},
      {"a length beyond the limit",
       {ExtendedXmpMarkerOf(kGuid, 0xFFFFFFFF, 0, first),
        ExtendedXmpMarkerOf(kGuid, 0xFFFFFFFF, 60000, rest)}},
      {"a length of 64 MiB",
       {ExtendedXmpMarkerOf(kGuid, 64 << 20, 0, first),
        ExtendedXmpMarkerOf(kGuid, 64 << 20, 60000, rest)}},
      {"lengths that disagree",
       {ExtendedXmpMarkerOf(kGuid, size, 0, first),
        ExtendedXmpMarkerOf(kGuid, size + 1, 60000, rest)}},
      {"a chunk past the end",
       {ExtendedXmpMarkerOf(kGuid, size, 0, first),
        ExtendedXmpMarkerOf(kGuid, size, 60000 + 10, rest)}},
      {"an offset past the end",
       {ExtendedXmpMarkerOf(kGuid, size, 0, first),
        ExtendedXmpMarkerOf(kGuid, size, 0xFFFFFFF0, rest)}},
      {"a length of zero", {ExtendedXmpMarkerOf(kGuid, 0, 0, "")}},
      {"a chunk cut in its header",
       {JpegMarker{0xE1, "http://ns.adobe.com/xmp/extension/\0"s + "0123"}}},
      {"a packet that is not XML", {ExtendedXmpMarkerOf(kGuid, 20, 0, "this is not XML at all")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the main packet that names kGuid. In every case the main packet's lens
    // must still be read, so refusing the extended packet never costs the main one.
    MetadataMarkers markers = {XmpMarkerOf(xmp.main)};
    markers.insert(markers.end(), c.chunks.begin(), c.chunks.end());
    const PhotoMetadata m = ReadPhotoMetadata(markers);
    EXPECT_EQ("Main lens", m.lens);
    EXPECT_EQ("", m.title);
  }
  // Chunks without a main packet naming them are not read.
  EXPECT_EQ("", ReadPhotoMetadata(chunks).title);
  // A main packet without HasExtendedXMP: even chunks that would fit together exactly are ignored
  // when no packet names their GUID.
  MetadataMarkers unnamed = {XmpMarkerOf(XmpPacket({{"Xmp.aux.Lens", "Main lens"}}))};
  unnamed.insert(unnamed.end(), chunks.begin(), chunks.end());
  EXPECT_EQ("", ReadPhotoMetadata(unnamed).title);
}

// --- Hostile blocks

// Little-endian TIFF bytes laid out by hand, IFDs and data at the offsets a test names.
class Tiff {
 public:
  // One 12-byte IFD entry. For a SHORT with count 1, `value` 6 lands in the low two bytes, which
  // is where a little-endian reader looks.
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
    uint32_t count;
    uint32_t value;  // the value itself when it fits in four bytes, else its offset
  };

  // Zero-filled bytes starting with the little-endian TIFF header, with the first IFD offset set
  // to 8, right after the header. Tests then place IFDs and data at fixed offsets.
  explicit Tiff(size_t size = 256) : bytes_(size, '\0') {
    bytes_.replace(0, 4, "II*\0"sv);
    Put32(4, 8);
  }

  // Writes the low byte first, as little-endian TIFF needs, and cuts `value` to its low 16 bits.
  // It returns *this so calls can be chained.
  Tiff& Put16(size_t at, uint32_t value) {
    Grow(at + 2);
    bytes_[at] = static_cast<char>(value & 0xFF);
    bytes_[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    return *this;
  }
  // Two 16-bit writes, low half first, which gives the four bytes in little-endian order.
  Tiff& Put32(size_t at, uint32_t value) {
    Put16(at, value & 0xFFFF);
    return Put16(at + 2, value >> 16);
  }
  Tiff& Text(size_t at, std::string_view text) {
    Grow(at + text.size());
    bytes_.replace(at, text.size(), text);
    return *this;
  }
  // An IFD at `at`, followed by the offset of the next one; returns where it ends.
  size_t Ifd(size_t at, const std::vector<Entry>& entries, uint32_t next = 0) {
    // Layout: a 2-byte entry count, 12 bytes per entry, then the 4-byte next-IFD offset. The
    // return value is at + 2 + 12n + 4, so one entry at 8 ends at 26.
    Put16(at, static_cast<uint32_t>(entries.size()));
    size_t pos = at + 2;
    for (const Entry& e : entries) {
      Put16(pos, e.tag);
      Put16(pos + 2, e.type);
      Put32(pos + 4, e.count);
      Put32(pos + 8, e.value);
      pos += 12;
    }
    Put32(pos, next);
    return pos + 4;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void Grow(size_t size) {
    // Only ever enlarges, zero-filling the new bytes, so a write past the initial size extends the
    // block rather than failing.
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  std::string bytes_;
};

// Orientation (0x0112) as one SHORT with value 6, an entry the hostile IFDs below share.
constexpr Tiff::Entry kOrientation6 = {0x0112, 3, 1, 6};

std::vector<std::string> HostileExif() {
  std::vector<std::string> out;
  {  // IFD0's next IFD is itself.
    Tiff t;
    // IFD0's next-IFD offset is 8, its own position, so a reader that follows next offsets without
    // remembering them would loop forever.
    t.Ifd(8, {kOrientation6}, 8);
    out.push_back(t.bytes());
  }
  {  // IFD1 leads back to IFD0.
    Tiff t;
    t.Ifd(8, {kOrientation6}, 100);
    // A two-IFD cycle: IFD0 leads to 100, which leads back to 8.
    t.Ifd(100, {kOrientation6}, 8);
    out.push_back(t.bytes());
  }
  {  // The EXIF IFD points at IFD0, whose EXIF pointer is itself, and at itself.
    Tiff t;
    // 0x8769 (EXIF IFD) and 0x8825 (GPS IFD) both point at 8, so IFD0 is its own EXIF and GPS
    // sub-IFD. In `u`, the EXIF IFD at 100 points to itself as EXIF and interoperability (0xA005)
    // IFD, and back to IFD0 as GPS.
    t.Ifd(8, {kOrientation6, {0x8769, 4, 1, 8}, {0x8825, 4, 1, 8}});
    out.push_back(t.bytes());
    Tiff u;
    u.Ifd(8, {{0x8769, 4, 1, 100}});
    u.Ifd(100, {{0x8769, 4, 1, 100}, {0xA005, 4, 1, 100}, {0x8825, 4, 1, 8}});
    out.push_back(u.bytes());
  }
  {  // SubIFDs, EXIF and GPS pointers chained thousands deep, each to the next.
    // For each pointer tag (SubIFDs 0x014A, EXIF, GPS, interoperability), each one-entry IFD
    // points 18 bytes on, at the next IFD. That gives a chain of about 3,600 levels that only a
    // depth or count limit stops.
    for (const uint16_t tag : {0x014A, 0x8769, 0x8825, 0xA005}) {
      Tiff t(65000);
      size_t at = 8;
      while (at + 40 < 65000) {
        at = t.Ifd(at, {{tag, 4, 1, static_cast<uint32_t>(at + 18)}});
      }
      out.push_back(t.bytes());
    }
  }
  {  // SubIFDs listing the same IFD over and over.
    Tiff t(4096);
    // A SubIFDs entry of 1000 LONGs, too many to fit inline, so its value is the offset 64 of an
    // array. Each of its 1000 slots is set to 8, IFD0 itself, and the array's 4000 bytes end at
    // 4064, inside the 4096.
    t.Ifd(8, {{0x014A, 4, 1000, 64}});
    for (size_t i = 0; i < 1000; ++i) t.Put32(64 + 4 * i, 8);
    out.push_back(t.bytes());
  }
  {  // Counts far beyond the block, for every type.
    Tiff t;
    std::vector<Tiff::Entry> entries;
    // For each of the 12 TIFF types, two entries: one with count 0xFFFFFFFF at offset 16, and one
    // with count 0x7FFFFFFF at 0xFFFFFFF0. The reader must check count times type size against the
    // block before allocating or reading.
    for (uint16_t type = 1; type <= 12; ++type) {
      entries.push_back({static_cast<uint16_t>(0x0100 + type), type, 0xFFFFFFFF, 16});
      entries.push_back({static_cast<uint16_t>(0x0200 + type), type, 0x7FFFFFFF, 0xFFFFFFF0});
    }
    entries.push_back({0x8769, 4, 0xFFFFFFFF, 8});
    t.Ifd(8, entries);
    out.push_back(t.bytes());
  }
  {  // An IFD claiming 65535 entries, and one past the end of the block.
    Tiff t;
    // Only the entry count is written, 65535, far more entries than the 256-byte block can hold.
    t.Put16(8, 0xFFFF);
    out.push_back(t.bytes());
    Tiff u;
    // `u` overwrites the first IFD offset with 0xFFFFFF00, far past the block's 256 bytes.
    u.Put32(4, 0xFFFFFF00);
    out.push_back(u.bytes());
  }
  {  // A maker note of one IFD whose entries all point at the same large array.
    Tiff t(65000);
    // IFD0 holds the Make "Canon" (ASCII, 6 with its NUL, at 100) and an EXIF pointer to 120. The
    // EXIF IFD's 0x927C entry holds 3006 bytes (2 + 12×250 + 4) at 200, exactly one IFD of 250
    // entries.
    t.Ifd(8, {{0x010F, 2, 6, 100}, {0x8769, 4, 1, 120}});
    t.Text(100, "Canon"sv);
    // Each of the 250 entries claims 28000 SHORTs (56000 bytes) at offset 8000, inside the block.
    // Reading each copy apart would make 250 × 56000 = 14 MB from one marker.
    const std::vector<Tiff::Entry> notes(250, {0x0001, 3, 28000, 8000});
    t.Ifd(120, {{0x927C, 7, 2 + 12 * 250 + 4, 200}});
    t.Ifd(200, notes);
    out.push_back(t.bytes());
  }
  // A real block cut short at many places.
  const std::string real =
      MarkersOf({.exif = {{"Exif.Image.Make", "Canon"},
                          {"Exif.Image.Model", "Canon EOS R5"},
                          {"Exif.Image.Orientation", "6"},
                          {"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"},
                          {"Exif.GPSInfo.GPSLatitude", "1/1 2/1 3/1"}}})
          .at(0)
          .data.substr(6);
  for (size_t size = 0; size < real.size(); size += 7) out.push_back(real.substr(0, size));
  // Not TIFF at all.
  out.push_back("");
  out.push_back("II*");
  // A big-endian header naming IFD0 at 8 with no bytes after it.
  out.push_back("MM\0*\0\0\0\x08"s);
  out.push_back("not a TIFF header at all, only text");
  std::string noise;
  // 4096 fixed bytes, the same each run. The second use puts them after a valid little-endian
  // header, so they are parsed as IFD0's entries.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) >> 3);
  out.push_back(noise);
  out.push_back("II*\0\x08\0\0\0"s + noise);
  return out;
}

std::vector<std::string> HostileXmp() {
  std::vector<std::string> out;
  // Opening and closing of a minimal valid packet with the dc namespace, used to wrap the hostile
  // bodies.
  const std::string head =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/'>";
  const std::string tail = "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // An XML bomb: entities of entities.
  std::string bomb = "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'>";
  // Entity `a` is ten characters, and each later letter up to `j` is ten references to the one
  // before. So `j` expands to 10^10 characters: a reader that expands entities without a bound
  // runs out of memory, hence the DOCTYPE refusal.
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " '";
    for (int k = 0; k < 10; ++k) bomb += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    bomb += "'>";
  }
  bomb += "]>" + head + "<dc:title>&j;</dc:title>" + tail;
  out.push_back(bomb);
  // Nested tens of thousands deep, as elements and as structures.
  std::string deep = head;
  // 20000 unclosed elements, two hundred times the nesting bound of 100.
  for (int i = 0; i < 20000; ++i) deep += "<dc:a>";
  out.push_back(deep + tail);
  std::string structs = head + "<dc:title>";
  // Each round opens two elements, so 10,000 levels that are never closed.
  for (int i = 0; i < 5000; ++i) structs += "<rdf:Description><dc:x>";
  out.push_back(structs);
  // Hiding depth in quoted values and comments does not hide it.
  std::string hidden = head;
  // The attribute value holds "/>" and the comment holds "</dc:a>". A scanner that ignored quotes
  // or comments would see each element closed and depth zero, though the true depth is 5000.
  for (int i = 0; i < 5000; ++i) hidden += "<dc:a x='/>'><!-- </dc:a> -->";
  out.push_back(hidden + tail);
  // Broken XML and things that are not XMP.
  out.push_back(head);
  // rdf:li is never closed before rdf:Alt ends.
  out.push_back(head + "<dc:title><rdf:Alt><rdf:li>x</rdf:Alt>" + tail);
  out.push_back("<x:xmpmeta/>");
  // 60000 '<' with nothing else, the size of a full marker.
  out.push_back(std::string(60000, '<'));
  out.push_back("\xFF\xFE<\0x\0"s);
  out.push_back("");
  // A language alternative without its language.
  out.push_back(head + "<dc:rights><rdf:Alt><rdf:li>x</rdf:li></rdf:Alt></dc:rights>" + tail);
  // Hundreds of made-up namespaces.
  std::string spaces =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
  // Two hundred descriptions, each declaring a namespace of its own. The namespaces are new to
  // Exiv2, and the test below shows the process-wide count is bounded.
  for (int i = 0; i < 200; ++i) {
    spaces += "<rdf:Description rdf:about='' xmlns:n" + std::to_string(i) + "='http://n/" +
              std::to_string(i) + "/' n" + std::to_string(i) + ":p='v'/>";
  }
  out.push_back(spaces + "</rdf:RDF></x:xmpmeta>");
  return out;
}

std::vector<std::string> HostilePhotoshop() {
  std::vector<std::string> out;
  // A resource claiming more than there is.
  out.push_back("8BIM\x04\x04\0\0\xFF\xFF\xFF\xF0"s + "\x1C\x02\x05\0\x03"s + "abc");
  // Datasets with lengths beyond the record, and extended lengths.
  out.push_back(PhotoshopResource(0x0404, IptcDataset(2, 5, "abc").substr(0, 4) + "\xFF\xFF"));
  out.push_back(PhotoshopResource(0x0404, "\x1C\x02\x05\x80\x04\xFF\xFF\xFF\xFFxyz"s));
  out.push_back(PhotoshopResource(0x0404, "\x1C\x02\x05\x80\x00"s));
  out.push_back(PhotoshopResource(0x0404, "\x1C\x02\x05\xFF\xFF"s + std::string(100, 'x')));
  // Not IPTC inside.
  out.push_back(PhotoshopResource(0x0404, std::string(1000, '\x1C')));
  out.push_back(PhotoshopResource(0x0404, "garbage"));
  // A name that runs off the end, a truncated header.
  out.push_back("8BIM\x04\x04\xFF"s + std::string(10, 'n'));
  out.push_back("8BIM\x04");
  // Thousands of empty IPTC resources, and of other resources.
  std::string many;
  // 3000 empty IPTC resources, and then 3000 small resources of another id. The parser must handle
  // many small items in bounded time.
  for (int i = 0; i < 3000; ++i) many += PhotoshopResource(0x0404, "");
  out.push_back(many);
  std::string others;
  for (int i = 0; i < 3000; ++i) others += PhotoshopResource(0x0400, "xy");
  out.push_back(others);
  return out;
}

// Each hostile block comes first among good blocks of every kind: reading returns, and the
// other kinds' blocks still say what they say.
TEST(PhotoMetadata, HostileBlocksLeaveTheOthersStanding) {
  // Good blocks of every kind, which follow each hostile marker. Each source ranks first for its
  // own fact, so every fact below shows which block it came from.
  const MetadataMarkers good = MarkersOf({
      .exif = {{"Exif.Image.Orientation", "6"},
               {"Exif.Image.Make", "Canon"},
               {"Exif.Image.Model", "Canon EOS R5"}},
      .xmp = {{"Xmp.aux.Lens", "XMP lens"}},
      .iptc = {{"Iptc.Application2.ObjectName", "IPTC title"}},
      .comment = "Comment caption",
  });
  enum Kind { kExif, kXmp, kIptc };
  struct Case {
    Kind kind;
    JpegMarker marker;
  };
  std::vector<Case> cases;
  // Each hostile block is wrapped in a marker of its kind: EXIF and XMP as APP1, and Photoshop
  // resources as APP13.
  for (const std::string& tiff : HostileExif()) cases.push_back({kExif, ExifMarkerOf(tiff)});
  for (const std::string& packet : HostileXmp()) cases.push_back({kXmp, XmpMarkerOf(packet)});
  for (const std::string& resources : HostilePhotoshop()) {
    cases.push_back({kIptc, PhotoshopMarkerOf(resources)});
  }
  // Markers too long for a JPEG are not read.
  cases.push_back({kExif, ExifMarkerOf(std::string(70000, 'x'))});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + " of kind " + std::to_string(c.kind) + ", " +
                 std::to_string(c.marker.data.size()) + " bytes");
    // The hostile marker goes first, ahead of every good block.
    MetadataMarkers markers = {c.marker};
    markers.insert(markers.end(), good.begin(), good.end());
    const PhotoMetadata m = ReadPhotoMetadata(markers);
    // The first block of a kind counts and the good block of the hostile kind comes second, so
    // only facts of the other kinds are checked. The comment caption has no rival source here, so
    // it is checked in every case.
    if (c.kind != kExif) {
      EXPECT_EQ(6, m.orientation);
      EXPECT_EQ("Canon EOS R5", m.camera);
    }
    if (c.kind != kXmp) {
      EXPECT_EQ("XMP lens", m.lens);
    }
    if (c.kind != kIptc) {
      EXPECT_EQ("IPTC title", m.title);
    }
    EXPECT_EQ("Comment caption", m.caption);
    // Whatever a hostile EXIF block gives, the orientation must stay within 0..8.
    EXPECT_GE(m.orientation, 0);
    EXPECT_LE(m.orientation, 8);
  }
}

TEST(PhotoMetadata, ModeratelyNestedXmpIsRead) {
  // The quoted "/>" in an attribute and the comment holding <with> and quotes must not throw off a
  // depth count. "&amp;" must still decode to "&".
  std::string packet =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'"
      " aux:SerialNumber='a/>b'>"
      "<!-- a comment <with> 'quotes' --><aux:Lens>Lens &amp; hood</aux:Lens>"
      "<dc:subject><rdf:Bag><rdf:li rdf:parseType='Resource'>";
  // Thirty nested structures inside a bag item: about forty levels in all, well under the bound of
  // 100. The check must not refuse ordinary deep XMP.
  for (int i = 0; i < 30; ++i) packet += "<dc:x rdf:parseType='Resource'>";
  packet += "<dc:y>deep</dc:y>";
  for (int i = 0; i < 30; ++i) packet += "</dc:x>";
  packet += "</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
  EXPECT_EQ("Lens & hood", ReadPhotoMetadata({XmpMarkerOf(packet)}).lens);
}

TEST(PhotoMetadata, MayDecodeXmpAsTheReaderDoes) {
  // Two NULs at the end are allowed. An empty packet, or one of NULs only, has nothing before them
  // and is refused.
  EXPECT_TRUE(MayDecodeXmp(XmpPacket({{"Xmp.aux.Lens", "Lens"}}) + std::string(2, '\0')));
  EXPECT_FALSE(MayDecodeXmp(""));
  EXPECT_FALSE(MayDecodeXmp("\0\0"s));
  // HostileXmp is built again on each call. Index 0 is the DOCTYPE bomb and index 1 the 20000-deep
  // nesting.
  EXPECT_FALSE(MayDecodeXmp(HostileXmp()[0]));  // the XML bomb
  EXPECT_FALSE(MayDecodeXmp(HostileXmp()[1]));  // nested 20,000 deep
}

TEST(PhotoMetadata, XmpEndingInNulsIsRead) {
  // Three trailing NULs, as some writers pad a packet, must not stop the packet from being
  // decoded.
  EXPECT_EQ("Lens", ReadPhotoMetadata(
                        {XmpMarkerOf(XmpPacket({{"Xmp.aux.Lens", "Lens"}}) + std::string(3, '\0'))})
                        .lens);
}

// Exiv2 keeps every namespace a packet brings for good; past a bound, packets that would add
// more are not decoded, while those of known namespaces still are. In a child process, as the
// bound is the process's.
TEST(PhotoMetadataDeathTest, MadeUpNamespacesStayBounded) {
  // One packet with the known aux:Lens and `count` fresh namespaces m<first>..m<first+count-1>.
  // Its lens tells whether the whole packet was decoded or refused.
  const auto packet = [](int first, int count) {
    std::string xml =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:aux='http://ns.adobe.com/exif/1.0/aux/' aux:Lens='Lens'";
    for (int i = first; i < first + count; ++i) {
      xml += " xmlns:m" + std::to_string(i) + "='http://made.up/" + std::to_string(i) + "/' m" +
             std::to_string(i) + ":p='v'";
    }
    return xml + "/></rdf:RDF></x:xmpmeta>";
  };
  const auto lens = [](const std::string& xml) {
    return ReadPhotoMetadata({XmpMarkerOf(xml)}).lens;
  };
  // EXPECT_EXIT runs the block in a child process, so the namespaces it registers never reach
  // other tests. The child reports its findings on stderr and exits 0 only if all three checks
  // hold. The empty pattern accepts any output.
  EXPECT_EXIT(
      {
        // Fresh namespaces a hundred at a time, then one at a time, until refused.
        int read = 0;
        for (const int step : {100, 1}) {
          while (read < 5000 && lens(packet(read, step)) == "Lens") read += step;
        }
        const bool bounded = read >= 500 && read <= 1024;
        const bool known_still_read = lens(packet(0, 100)) == "Lens";
        const bool new_refused =
            lens(packet(100000, 1)).empty() && !MayDecodeXmp(packet(100000, 1));
        std::fprintf(stderr, "%d read; known read again: %d; a new one refused: %d\n", read,
                     known_still_read, new_refused);
        std::exit(bounded && known_still_read && new_refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PhotoMetadata, ThePhotoshopRecordMaySpanMarkers) {
  // Datasets 2:5 and 2:120 are expected to come out as the title and caption below.
  const std::string iptc = IptcDataset(2, 5, "Split title") + IptcDataset(2, 120, "Caption");
  const std::string resources = PhotoshopResource(0x0400, "x") + PhotoshopResource(0x0404, iptc);
  // Cutting halfway splits the resources between two APP13 markers, with a comment between them.
  // The reader must join Photoshop markers in order, and the IPTC caption must outrank the comment
  // "c".
  const size_t cut = resources.size() / 2;
  const PhotoMetadata m =
      ReadPhotoMetadata({PhotoshopMarkerOf(resources.substr(0, cut)), CommentMarkerOf("c"),
                         PhotoshopMarkerOf(resources.substr(cut))});
  EXPECT_EQ("Split title", m.title);
  EXPECT_EQ("Caption", m.caption);
}

TEST(PhotoMetadata, TheFirstBlockOfAKindCounts) {
  // Two complete sets, each with an EXIF and an XMP block. The earlier set's orientation 3 and
  // lens "First" must win.
  const MetadataMarkers first =
      MarkersOf({.exif = {{"Exif.Image.Orientation", "3"}}, .xmp = {{"Xmp.aux.Lens", "First"}}});
  const MetadataMarkers second =
      MarkersOf({.exif = {{"Exif.Image.Orientation", "6"}}, .xmp = {{"Xmp.aux.Lens", "Second"}}});
  MetadataMarkers markers = first;
  markers.insert(markers.end(), second.begin(), second.end());
  const PhotoMetadata m = ReadPhotoMetadata(markers);
  EXPECT_EQ(3, m.orientation);
  EXPECT_EQ("First", m.lens);
  // Comments: the first with text.
  EXPECT_EQ("Second", ReadPhotoMetadata({CommentMarkerOf("   "), CommentMarkerOf("SONY DSC"),
                                         CommentMarkerOf("Second"), CommentMarkerOf("Third")})
                          .caption);
}

// The plan reads headers on several threads at once.
TEST(PhotoMetadata, ReadsOnManyThreadsAtOnce) {
  // Four inputs: full tags with a CP932 caption, XMP only, hostile XMP and EXIF, and a UNICODE
  // UserComment. Threads mix decoding paths, including the locked XMP path and refusals.
  const std::vector<MetadataMarkers> inputs = {
      MarkersOf({.exif = {{"Exif.Image.Orientation", "6"}, {"Exif.Image.Model", "One"}},
                 .xmp = {{"Xmp.dc.title", "lang=\"x-default\" First"}},
                 .iptc = {{"Iptc.Application2.Caption", kNihonCp932}}}),
      MarkersOf({.xmp = {{"Xmp.tiff.Orientation", "8"},
                         {"Xmp.photoshop.DateCreated", "2019-07-08"},
                         {"Xmp.exif.GPSLatitude", "35,40.5N"},
                         {"Xmp.exif.GPSLongitude", "139,45.25E"}}}),
      {XmpMarkerOf(HostileXmp()[0]), ExifMarkerOf(HostileExif()[0])},
      MarkersOf({.exif_bytes = {{"Exif.Photo.UserComment",
                                 std::string("UNICODE\0"sv) + Utf16(kShashinUtf8)}},
                 .comment = "c"}),
  };
  std::vector<PhotoMetadata> expected;
  expected.reserve(inputs.size());
  // Serial results are the reference. These calls also make the first call, which sets Exiv2 up,
  // before any thread starts.
  for (const MetadataMarkers& input : inputs) expected.push_back(ReadPhotoMetadata(input));
  // Sanity checks on the reference, so a reader that returns empty for everything cannot pass by
  // agreeing with itself.
  ASSERT_EQ(6, expected[0].orientation);
  ASSERT_EQ(kShashinUtf8, expected[3].caption);

  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  // One counter per thread, so no two threads ever write the same int. The counters are read only
  // after every join.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Thread t reads input (t + round) % 4, so in each round the four threads read four
        // different inputs at once.
        const size_t i = static_cast<size_t>(t + round) % inputs.size();
        const PhotoMetadata m = ReadPhotoMetadata(inputs[i]);
        // Compares the fields that come from the EXIF, XMP, IPTC and UserComment paths, across
        // every block kind.
        if (m.orientation != expected[i].orientation || m.title != expected[i].title ||
            m.caption != expected[i].caption || m.taken != expected[i].taken ||
            m.latitude != expected[i].latitude || m.camera != expected[i].camera) {
          ++mismatches[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ::testing::Each(0));
}

// --- Saving the markers while the header is read

bool SameMarkers(const MetadataMarkers& a, const MetadataMarkers& b) {
  // Equal only with the same count and the same code and data at each position, so a leftover or
  // reordered marker fails.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code || a[i].data != b[i].data) return false;
  }
  return true;
}

TEST(JpegImageMarkers, LoadSavesTheMetadataMarkers) {
  TempDir dir;
  // A 64×48 picture with all four kinds of metadata, to check that marker saving leaves the
  // picture unchanged.
  std::string jpeg =
      TaggedJpeg(MakeTestJpeg(64, 48), {
                                           .exif = {{"Exif.Image.Orientation", "6"}},
                                           .xmp = {{"Xmp.aux.Lens", "Lens"}},
                                           .iptc = {{"Iptc.Application2.Headline", "H"}},
                                           .comment = "A comment",
                                       });
  // A marker of every length up to the largest, and markers that are not saved.
  jpeg = WithMetadataMarkers(
      jpeg,
      {{0xE1, std::string(65533, 'a')}, {0xE2, "ICC"}, {0xFE, ""}, {0xED, "x"}, {0xEC, "Ducky"}});
  const MetadataMarkers expected = MetadataMarkersOf(HeaderMarkers(jpeg));
  // Seven markers: the tagged file's EXIF, XMP, IPTC and comment, plus the added 65533-byte APP1,
  // the empty comment and the APP13. The 0xE2 and 0xEC markers are not saved, and 65533 is the
  // most a marker's 16-bit length allows after its own two bytes.
  ASSERT_EQ(7u, expected.size());
  dir.WriteFile("tagged.jpg", jpeg);

  // The stale comment checks that Load replaces the vector's contents rather than appending to
  // them.
  MetadataMarkers markers = {CommentMarkerOf("left over from before")};
  const JpegImage image = JpegImage::Load(dir.Path("tagged.jpg"), &markers);
  EXPECT_TRUE(SameMarkers(expected, markers));
  EXPECT_EQ(64, image.Width());
  EXPECT_EQ(48, image.Height());
  const PhotoMetadata m = ReadPhotoMetadata(markers);
  EXPECT_EQ(6, m.orientation);
  EXPECT_EQ("Lens", m.lens);
  EXPECT_EQ("H", m.title);
  EXPECT_EQ("A comment", m.caption);

  MetadataMarkers from_bytes;
  const JpegImage in_memory = JpegImage::FromBytes(jpeg, &from_bytes);
  EXPECT_TRUE(SameMarkers(expected, from_bytes));

  // Without markers, and with them, the picture is the same.
  const JpegImage plain = JpegImage::Load(dir.Path("tagged.jpg"));
  EXPECT_EQ(64, plain.Width());
  EXPECT_EQ(48, plain.Height());
  // The picture decoded with marker saving, and from bytes, must match the one decoded without it.
  EXPECT_TRUE(SamePixels(plain.DecodeFull(), image.DecodeFull()));
  EXPECT_TRUE(SamePixels(plain.DecodeFull(), in_memory.DecodeFull()));
  EXPECT_TRUE(SamePixels(plain.DecodeFull(), JpegImage::FromBytes(jpeg).DecodeFull()));
}

TEST(JpegImageMarkers, ACutMarkerIsSavedAsLibjpegReadsIt) {
  const std::string jpeg =
      WithMetadataMarkers(MakeSolidJpeg(8, 8, 1, 2, 3), {CommentMarkerOf("whole")});
  // The file ends inside a comment: libjpeg reads on into the end marker it makes up, then
  // fails for the missing picture.
  const std::string cut = jpeg.substr(0, 2 + 4 + 3);
  MetadataMarkers markers = {CommentMarkerOf("kept")};
  EXPECT_THROW(JpegImage::FromBytes(cut, &markers), Failure);
  // On failure `markers` keeps what it held, so a caller never sees a partial set from a file that
  // did not load.
  ASSERT_EQ(1u, markers.size());  // left as it was
  EXPECT_EQ("kept", markers[0].data);
}

TEST(JpegImageMarkers, SavedMarkersStayWithinTheirBudget) {
  // Two hundred full-size markers: 13 MB, over the budget.
  MetadataMarkers many(200, JpegMarker{0xE1, std::string(65533, 'm')});
  many.push_back(CommentMarkerOf("after them all"));
  const std::string jpeg = WithMetadataMarkers(MakeSolidJpeg(8, 8, 1, 2, 3), many);
  MetadataMarkers markers;
  const JpegImage image = JpegImage::FromBytes(jpeg, &markers);
  EXPECT_EQ(8, image.Width());
  int64_t saved = 0;
  for (const JpegMarker& marker : markers) {
    // Each saved marker is charged its data plus kSavedMarkerOverhead, the same sum the budget
    // limits.
    saved += static_cast<int64_t>(marker.data.size()) + kSavedMarkerOverhead;
  }
  EXPECT_LE(saved, kMaxSavedMarkerBytes);
  // The lower bound means saving stops only when the next full marker would not fit. At most one
  // marker's data and overhead go unused.
  EXPECT_GE(saved, kMaxSavedMarkerBytes - 65533 - kSavedMarkerOverhead);
  // Small markers past the large ones still fit.
  ASSERT_FALSE(markers.empty());
  // A marker that does not fit is skipped, not the end of saving, so the small comment after the
  // large ones is still kept.
  EXPECT_EQ("after them all", markers.back().data);
  // Without a markers vector nothing is saved, and the 13 MB of markers do not stop the picture
  // from decoding.
  EXPECT_EQ(8, JpegImage::FromBytes(jpeg).Width());
}

}  // namespace
}  // namespace vellumix

namespace vellumix {
namespace {

// A build record keeps what was read in MetadataText's form: it must come back exactly, whatever
// bytes the texts hold, and nothing else must pass for it.
TEST(RecordedMetadata, ReadsBackExactlyWhatItWrote) {
  PhotoMetadata full;
  full.orientation = 8;
  // Second 60, the offset -570 (9½ hours west) and February 29th of a leap year must all come back
  // unchanged.
  full.taken = CaptureTime{2024, 2, 29, 23, 59, 60, -570};
  full.camera = "Canon EOS R6";
  // The length-7 constructor keeps the embedded NUL. With colon, newline and 0xFF, the lens holds
  // bytes that a text format might treat as separators or terminators.
  full.lens = std::string("12:3\n\0\xff", 7);
  full.f_number = 5.6;
  full.exposure_seconds = 1.0 / 3;
  full.iso = 12800;
  full.focal_length = 4.3;
  full.focal_length_35mm = 24;
  // Non-ASCII UTF-8 with angle brackets in the title, and colons with digits in the caption. Text
  // must never be taken for structure.
  full.title = "港 <b>";
  full.caption = "1:2 3:";
  // Seventeen significant digits: EXPECT_EQ, not NEAR, checks that doubles come back to the last
  // bit.
  full.latitude = -33.865000000000002;
  full.longitude = 151.21000000000001;
  PhotoMetadata taken_without_offset;
  // The smallest date with no offset. The nullopt must stay nullopt, not become 0.
  taken_without_offset.taken = CaptureTime{1, 1, 1, 0, 0, 0, std::nullopt};
  // Three values: all defaults, every field set, and a date without an offset.
  for (const PhotoMetadata& metadata : {PhotoMetadata{}, full, taken_without_offset}) {
    const std::string text = MetadataText(metadata);
    const std::optional<PhotoMetadata> read = MetadataFromText(text);
    ASSERT_TRUE(read.has_value()) << text;
    // Writing the value read back must give the identical text, which covers the fields not
    // compared one by one.
    EXPECT_EQ(MetadataText(*read), text);
    EXPECT_EQ(read->taken, metadata.taken);
    EXPECT_EQ(read->latitude, metadata.latitude);  // to the last bit
    EXPECT_EQ(read->lens, metadata.lens);
  }
  const std::string text = MetadataText(full);
  // Every proper prefix must be refused, the empty string included, so a cut-off record never
  // reads as a shorter valid one.
  for (size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(MetadataFromText(text.substr(0, length)).has_value()) << length;
  }
  // Extra bytes after a complete record make it invalid too.
  EXPECT_FALSE(MetadataFromText(text + "0:").has_value());
  // Replacing the text's first two characters with "m2" must be refused.
  EXPECT_FALSE(MetadataFromText("m2" + text.substr(2)).has_value());
}

}  // namespace
}  // namespace vellumix
