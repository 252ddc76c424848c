// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/app_settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/byte_string.h"

namespace vellumix {

namespace {

// The tests read back "[option]" and "openlastprj", so lookups through IniFile find these names
// whatever their case.
constexpr std::string_view kOption = "Option";
constexpr std::string_view kGeneral = "General";

// These are used when WinWidth or WinHeight is absent or unreadable. The centring defaults for
// WinLeft and WinTop are computed from them too.
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 400;
// The largest window side Qt accepts; positions are held within the same range.
constexpr int kMaxCoordinate = (1 << 24) - 1;

// A stored WinLeft of -2147483648 becomes -16777215 here.
int ClampCoordinate(int value) { return std::clamp(value, -kMaxCoordinate, kMaxCoordinate); }

}  // namespace

// Each key is read on its own and overwrites its field. A key that is present but empty gives ""
// for Editor, not `default_editor`.
void ReadOptions(const IniFile& settings, std::string_view default_editor, VellumixState& state) {
  state.OpenLastPrj = settings.ReadBool(kOption, "OpenLastPrj", false);
  state.OpenResult = settings.ReadBool(kOption, "OpenResult", false);
  state.Editor = settings.ReadString(kOption, "Editor", default_editor);
  state.CompleteSound = settings.ReadString(kOption, "CompleteSound", "");
  state.Incremental = settings.ReadBool(kOption, "Incremental", true);
  state.Prune = settings.ReadBool(kOption, "Prune", false);
}

std::string ReadLanguage(const IniFile& settings) {
  return settings.ReadString(kOption, "Language", "");
}

std::string ReadLastProject(const IniFile& settings) {
  return settings.ReadString(kGeneral, "LastProject", "");
}

WindowPlacement ReadPlacement(const IniFile& settings, int screen_width, int screen_height) {
  WindowPlacement placement;
  WindowBounds& b = placement.bounds;
  // Width and height are settled before the position because the centring default uses them. For
  // example, WinWidth=100 is raised to 320, and the left edge then defaults to (1024 - 320) / 2 =
  // 352.
  b.width = std::clamp(settings.ReadInteger(kGeneral, "WinWidth", kDefaultWidth), kMinWindowWidth,
                       kMaxCoordinate);
  b.height = std::clamp(settings.ReadInteger(kGeneral, "WinHeight", kDefaultHeight),
                        kMinWindowHeight, kMaxCoordinate);
  // Integer division truncates toward zero, as the centring rule asks.
  b.left = ClampCoordinate(settings.ReadInteger(kGeneral, "WinLeft", (screen_width - b.width) / 2));
  // Only the value read is clamped, not the default. A height of 400 on a 768 screen gives (768 -
  // 400) / 2 = 184.
  b.top = ClampCoordinate(settings.ReadInteger(kGeneral, "WinTop", (screen_height - b.height) / 2));
  // The numbers match WindowShowState, which WriteSettings stores by static_cast. An unreadable
  // WinState falls back to 0, which means normal.
  switch (settings.ReadInteger(kGeneral, "WinState", 0)) {
    case 1:
      placement.state = WindowShowState::kMinimized;
      break;
    case 2:
      placement.state = WindowShowState::kMaximized;
      break;
    default:
      placement.state = WindowShowState::kNormal;
  }
  return placement;
}

// A path with no folder part leaves nothing to make. The error_code overload keeps
// create_directories from throwing, and a folder that already exists is not an error.
void MakeSettingsFolder(const std::string& settings_path) {
  // A fresh user has no configuration folder yet.
  const std::string folder(FolderPart(settings_path));
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

void WriteSettings(IniFile& settings, WindowShowState show_state,
                   const std::optional<WindowBounds>& normal_bounds, const VellumixState& state) {
  MakeSettingsFolder(settings.Path());
  // WinState is written even when the bounds are unknown. Then the stored rectangle stays as it
  // was, so the next start restores the last known normal size.
  settings.WriteInteger(kGeneral, "WinState", static_cast<int>(show_state));
  if (normal_bounds) {
    settings.WriteInteger(kGeneral, "WinLeft", normal_bounds->left);
    settings.WriteInteger(kGeneral, "WinTop", normal_bounds->top);
    settings.WriteInteger(kGeneral, "WinWidth", normal_bounds->width);
    settings.WriteInteger(kGeneral, "WinHeight", normal_bounds->height);
  }
  settings.WriteString(kGeneral, "LastProject", state.ProjectPath);
  settings.WriteBool(kOption, "OpenLastPrj", state.OpenLastPrj);
  settings.WriteBool(kOption, "OpenResult", state.OpenResult);
  settings.WriteString(kOption, "Editor", state.Editor);
  settings.WriteString(kOption, "CompleteSound", state.CompleteSound);
  settings.WriteBool(kOption, "Incremental", state.Incremental);
  settings.WriteBool(kOption, "Prune", state.Prune);
}

}  // namespace vellumix
