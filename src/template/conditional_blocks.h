// SPDX-License-Identifier: GPL-2.0-or-later
// Conditional blocks of the image page template and of the thumbnail cells. Markers count only
// as whole lines, exactly as written (same bytes, same case, no blanks around them).
//
// "<!--IF_FIRST-->" and "<!--IF_LAST-->" open a block kept only on the first or the last image's
// page, with an optional "<!--ELSE-->" part for every other page, closed by "<!--ENDIF-->". They
// do not nest among themselves: inside one of them the other opening marker is an ordinary
// line, and the first ENDIF of the block closes it. A block without ENDIF runs to the end;
// ELSE and ENDIF outside any block are ordinary lines; only the first ELSE of a block switches.
//
// "<!--IF $NAME$-->" opens a block kept when the placeholder $NAME$ has a value that is not
// empty for this page or cell, its ELSE part when the value is empty. These blocks nest, in
// each other and in IF_FIRST and IF_LAST blocks both ways; an ELSE or ENDIF belongs to the
// innermost open block. NAME is what the photo placeholders are made of (capital letters,
// digits, "_"), and only the names among the values given count: any other "<!--IF $NAME$-->"
// is an ordinary line. $TEXT1$ .. $TEXT10$ are no such names: the user texts are put into the
// template when it is loaded, so such a marker line reads with the text, not its name.
#pragma once

#include <string>
#include <string_view>

#include "platform/line_list.h"
#include "template/field_values.h"

namespace vellumix {

// The marker lines of the blocks, as they must be written.
inline constexpr std::string_view kIfFirstMarker = "<!--IF_FIRST-->";
inline constexpr std::string_view kIfLastMarker = "<!--IF_LAST-->";
inline constexpr std::string_view kElseMarker = "<!--ELSE-->";
inline constexpr std::string_view kEndIfMarker = "<!--ENDIF-->";

// The placeholder ("$NAME$") an IF $NAME$ marker line tests, or "" when the line is none. A
// view into `line`.
std::string_view TestedPlaceholder(std::string_view line);

// Removes the lines that do not belong on the page of an image that is `first` and/or `last`,
// and the marker lines that open, switch and close blocks; `fields` decides the IF $NAME$
// blocks. Never fails. Without an IF $NAME$ marker line, `fields` changes nothing.
void ApplyConditionalBlocks(LineList& lines, bool first, bool last, const FieldValues& fields = {});

// The IF $NAME$ blocks of a thumbnail cell template (its lines joined by CR LF) resolved with
// one photo's `fields`. IF_FIRST and IF_LAST are ordinary lines here, as everywhere outside
// the image page template. A text without such a marker line comes back unchanged.
std::string ApplyFieldBlocks(std::string_view cell_template, const FieldValues& fields);

}  // namespace vellumix
