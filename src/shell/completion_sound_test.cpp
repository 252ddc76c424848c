// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/completion_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

// A tenth of a second of silence, 8 kHz mono 8-bit.
std::string SilentWav() {
  const uint32_t samples = 800;
  std::string wav = "RIFF";
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto put16 = [&](uint16_t v) {
    wav += static_cast<char>(v & 0xFF);
    wav += static_cast<char>(v >> 8);
  };
  put32(36 + samples);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);     // PCM
  put16(1);     // mono
  put32(8000);  // samples per second
  put32(8000);  // bytes per second
  put16(1);     // block align
  put16(8);     // bits per sample
  wav += "data";
  put32(samples);
  wav += std::string(samples, '\x80');
  return wav;
}

// ALSA's null device as the default output, so that playback works without sound hardware.
class NullSoundDevice {
 public:
  NullSoundDevice() {
    dir_.WriteFile("asound.conf", "pcm.!default { type null }\n");
    const char* old = std::getenv("ALSA_CONFIG_PATH");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("ALSA_CONFIG_PATH", dir_.Path("asound.conf").c_str(), 1);
  }
  ~NullSoundDevice() {
    if (had_old_) {
      setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
    } else {
      unsetenv("ALSA_CONFIG_PATH");
    }
  }
  TempDir dir_;

 private:
  bool had_old_ = false;
  std::string old_;
};

TEST(CompletionSound, PlaysTheFileUntilItEnds) {
  NullSoundDevice device;
  device.dir_.WriteFile("done.wav", SilentWav());
  // kPlayedFile comes only from libcanberra's report that the sound has ended.
  EXPECT_EQ(SoundOutcome::kPlayedFile, PlayCompletionSound(device.dir_.Path("done.wav")));
}

TEST(CompletionSound, UnplayableFileFallsBackAndReturns) {
  NullSoundDevice device;
  device.dir_.WriteFile("junk.wav", "not a sound");
  for (const char* name : {"missing.wav", "junk.wav"}) {
    EXPECT_NE(SoundOutcome::kPlayedFile, PlayCompletionSound(device.dir_.Path(name))) << name;
  }
}

}  // namespace
}  // namespace vellumix
