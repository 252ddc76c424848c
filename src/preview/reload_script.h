// SPDX-License-Identifier: GPL-2.0-or-later
// The live preview's reload: every page it serves listens to the server's event stream and
// reloads itself after a build, keeping its scroll position, so that an edit to a template
// shows where the user was looking.
#pragma once

#include <string>
#include <string_view>

namespace vellumix {

// Where a page listens for builds.
inline constexpr std::string_view kEventStreamPath = "/.vellumix/events";

// `html` with the reload script inserted before its last "</body>" (in any case), or appended
// when it has none. The script is ASCII, so it reads the same in a Shift_JIS page.
std::string WithReloadScript(std::string_view html);

}  // namespace vellumix
