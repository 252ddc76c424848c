// SPDX-License-Identifier: GPL-2.0-or-later
// The sound played when a build has finished, through libcanberra.
#pragma once

#include <string>

namespace vellumix {

enum class SoundOutcome {
  kPlayedFile,   // the file was played to its end
  kPlayedEvent,  // the file could not be played; the theme's "complete" sound was
  kNothing,      // neither could be played (no sound server or device, no theme)
};

// Plays the sound file at `path` and returns when it has ended. When the file cannot be played,
// plays the sound theme's "complete" event instead. Nothing is reported to the user; the outcome
// is for tests. Waits at most two minutes for one sound.
SoundOutcome PlayCompletionSound(const std::string& path);

}  // namespace vellumix
