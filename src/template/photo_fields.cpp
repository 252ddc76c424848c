// SPDX-License-Identifier: GPL-2.0-or-later
#include "template/photo_fields.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "template/date_format.h"

namespace vellumix {

namespace {

// `value` with `decimals` decimal places, trailing zeros and a bare "." dropped. Written by
// to_chars: snprintf would take the decimal comma of a user's locale.
std::string Decimal(double value, int decimals) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "";
  std::string text(buffer, end);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

bool Positive(const std::optional<double>& value) {
  return value && std::isfinite(*value) && *value > 0;
}

// `number` between `prefix` and `suffix`, or "" when there is no number (one too large to
// write, which no camera means).
std::string Framed(const char* prefix, const std::string& number, const char* suffix) {
  return number.empty() ? "" : prefix + number + suffix;
}

std::string Aperture(const std::optional<double>& f_number) {
  if (!Positive(f_number)) return "";
  return Framed("f/", Decimal(*f_number, *f_number < 1 ? 2 : 1), "");
}

std::string Shutter(const std::optional<double>& seconds) {
  if (!Positive(seconds)) return "";
  const double t = *seconds;
  if (t < 1) {
    // Cameras store 1/250 s as 1/250 or as 0.004; 0.3 s is no whole fraction and reads best as
    // it is. Within 5 % of 1/N counts as 1/N, which every time below 0.1 s is.
    const double n = std::round(1 / t);
    if (n > 1 && std::abs(n * t - 1) < 0.05) return Framed("1/", Decimal(n, 0), "");
  }
  return Decimal(t, 1);
}

std::string Millimetres(const std::optional<double>& length) {
  if (!Positive(length)) return "";
  return Framed("", Decimal(*length, 1), "mm");
}

std::string Degrees(const std::optional<double>& degrees, double limit) {
  if (!degrees || !std::isfinite(*degrees) || std::abs(*degrees) > limit) return "";
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, *degrees, std::chars_format::fixed, 6);
  if (error != std::errc()) return "";
  std::string text(buffer, end);
  if (text == "-0.000000") text.erase(0, 1);  // a hair south of the equator is on it
  return text;
}

}  // namespace

FieldValues PhotoFields(const PhotoMetadata& metadata, std::string_view date_format,
                        bool hide_location, CodePage cp) {
  const bool iso_known = metadata.iso && *metadata.iso > 0;
  return {
      {"$TAKEN$", metadata.taken ? FormatCaptureTime(*metadata.taken, date_format, cp) : ""},
      {"$CAMERA$", HtmlText(metadata.camera, cp)},
      {"$LENS$", HtmlText(metadata.lens, cp)},
      {"$APERTURE$", Aperture(metadata.f_number)},
      {"$SHUTTER$", Shutter(metadata.exposure_seconds)},
      {"$ISO$", iso_known ? std::to_string(*metadata.iso) : ""},
      {"$FOCAL$", Millimetres(metadata.focal_length)},
      {"$FOCAL35$", Millimetres(metadata.focal_length_35mm)},
      {"$TITLE$", HtmlText(metadata.title, cp)},
      {"$CAPTION$", HtmlText(metadata.caption, cp)},
      {"$GPS_LAT$", hide_location ? "" : Degrees(metadata.latitude, 90)},
      {"$GPS_LON$", hide_location ? "" : Degrees(metadata.longitude, 180)},
  };
}

}  // namespace vellumix
