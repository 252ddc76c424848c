// SPDX-License-Identifier: GPL-2.0-or-later
// The application settings file: the language read before the window is made, six options read
// when the window is created, the window's placement read when it is shown, and all twelve keys
// but the language written back when it closes.
//
//   [Option]  Language, OpenLastPrj, OpenResult, Editor, CompleteSound, Incremental, Prune
//   [General] LastProject, WinWidth, WinHeight, WinLeft, WinTop, WinState
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "shell/vellumix_state.h"

namespace vellumix {

inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 240;

// The window's rectangle when it is neither minimized nor maximized.
struct WindowBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

enum class WindowShowState { kNormal = 0, kMinimized = 1, kMaximized = 2 };

struct WindowPlacement {
  WindowBounds bounds;
  WindowShowState state = WindowShowState::kNormal;
};

// OpenLastPrj (default false), OpenResult (false), Editor (`default_editor`), CompleteSound ("")
// Incremental (true: runs leave thumbnails and copies alone that are already right) and Prune
// (false; true: a finished run removes what an earlier run wrote and it no longer makes), in that
// order, into the state's option fields.
void ReadOptions(const IniFile& settings, std::string_view default_editor, VellumixState& state);

// Language of section Option: the language of the window's texts, "ja", "en" or any other with a
// catalogue; "" when absent or empty, which follows the locale. Only the user writes it.
std::string ReadLanguage(const IniFile& settings);

// LastProject of section General; "" when absent.
std::string ReadLastProject(const IniFile& settings);

// WinWidth (default 600) and WinHeight (400), raised to the minimum window size; WinLeft and
// WinTop, defaulting to the window centred on a screen of the given size (halves truncated toward
// zero); WinState, where any value but 1 and 2 means normal. Values too large for a window
// system are cut to 2^24 - 1 pixels, so no arithmetic on them can overflow.
WindowPlacement ReadPlacement(const IniFile& settings, int screen_width, int screen_height);

// Makes the folder of the settings file at `settings_path`, with its parents, when it is
// missing. It holds the default project as well, so whatever writes there first makes it. A
// folder that cannot be made is left to the write that follows, which names the file and why.
void MakeSettingsFolder(const std::string& settings_path);

// Writes, in this order: WinState; WinLeft, WinTop, WinWidth and WinHeight from `normal_bounds`
// (left as they are when it is nullopt); LastProject (the open project's path); OpenLastPrj,
// OpenResult, Editor, CompleteSound, Incremental and Prune. Creates the settings file's folder
// first.
// Throws Failure("<path> に書き込めません: <reason>") at the first key that cannot be written; the
// keys after it are not written.
void WriteSettings(IniFile& settings, WindowShowState show_state,
                   const std::optional<WindowBounds>& normal_bounds, const VellumixState& state);

}  // namespace vellumix
