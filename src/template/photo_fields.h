// SPDX-License-Identifier: GPL-2.0-or-later
// The placeholders of what a photo's metadata says, for its image page and its thumbnail cells:
//   $TAKEN$     capture time in the project's DateFormat (FormatCaptureTime)
//   $CAMERA$    $LENS$                       as the metadata names them
//   $APERTURE$  f/5.6, f/8, f/0.95           one decimal place (two below f/1), no ".0"
//   $SHUTTER$   1/250 for a time that is a whole fraction of a second below one, else seconds
//               with one decimal place and no ".0": 0.3, 2.5, 1, 30
//   $ISO$       200
//   $FOCAL$     50mm, 4.3mm                  focal length, one decimal place, no ".0"
//   $FOCAL35$   28mm                         the same on a 35 mm frame
//   $TITLE$     $CAPTION$                    as the metadata says them
//   $GPS_LAT$   $GPS_LON$                    decimal degrees with six decimal places, south and
//                                            west negative: 35.658581, -0.127758
// A fact the metadata does not hold, or holds as nonsense (a zero or negative aperture, time,
// speed or focal length, a latitude beyond ±90, a longitude beyond ±180), gives "". The
// location gives "" when it is hidden, since pages are as public as the copies it is stripped
// from.
// Texts from the photo are foreign input: they are written with HtmlText, so markup in them
// is shown as text and a "$" in them can never start a placeholder. A caption's line breaks
// become "&#10;": in an attribute they stay breaks, in element text they read as blanks unless
// the template styles the element with white-space: pre-line. $TAKEN$ is made of digits and
// names from the project's own DateFormat, which is written as typed, like the user texts.
#pragma once

#include <string_view>

#include "platform/code_page.h"
#include "platform/photo_metadata.h"
#include "template/field_values.h"

namespace vellumix {

// The values of the placeholders above for one photo, all of them, in the order listed.
FieldValues PhotoFields(const PhotoMetadata& metadata, std::string_view date_format,
                        bool hide_location, CodePage cp = ActiveCodePage());

}  // namespace vellumix
