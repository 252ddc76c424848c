// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/completion_sound.h"

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vellumix {

namespace {

// A sound that never reports its end (a stuck device) must not hold the window for ever.
constexpr std::chrono::minutes kLongestWait{2};

// One libcanberra context for the whole process, never destroyed: destroying it unloads the
// output driver while the driver's playback thread may still be running its last instructions,
// which crashes the process. Callbacks can still come for a sound that was given up on (a
// cancelled one), so each sound has an id of its own and only the awaited one counts.
class SoundPlayer {
 public:
  static SoundPlayer& Instance() {
    static SoundPlayer* player = new SoundPlayer();  // deliberately never deleted
    return *player;
  }

  // Plays the sound that `property` = `value` describes and waits for its end. True when it
  // played to its end.
  bool PlayAndWait(const char* property, const char* value) {
    if (context_ == nullptr) return false;
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS) return false;
    ca_proplist_sets(properties, property, value);
    uint32_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id = ++last_id_;
      awaited_id_ = id;
      done_ = false;
    }
    // Without a sound server or device this fails at once.
    const int started = ca_context_play_full(context_, id, properties, OnFinished, this);
    ca_proplist_destroy(properties);
    std::unique_lock<std::mutex> lock(mutex_);
    if (started != CA_SUCCESS) {
      awaited_id_ = 0;
      return false;
    }
    const bool ended = cv_.wait_for(lock, kLongestWait, [&] { return done_; });
    awaited_id_ = 0;
    if (!ended) {
      lock.unlock();
      ca_context_cancel(context_, id);
      return false;
    }
    return error_ == CA_SUCCESS;
  }

 private:
  SoundPlayer() {
    if (ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
  }

  // Called on libcanberra's own thread when a sound has ended, failed or was cancelled.
  static void OnFinished(ca_context*, uint32_t id, int error_code, void* userdata) {
    auto* player = static_cast<SoundPlayer*>(userdata);
    std::lock_guard<std::mutex> lock(player->mutex_);
    if (id != player->awaited_id_) return;
    player->done_ = true;
    player->error_ = error_code;
    player->cv_.notify_all();
  }

  ca_context* context_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t last_id_ = 0;
  uint32_t awaited_id_ = 0;  // 0: none
  bool done_ = false;
  int error_ = CA_SUCCESS;
};

// One completion sound at a time, whichever thread asks.
std::mutex& PlayMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

SoundOutcome PlayCompletionSound(const std::string& path) {
  std::lock_guard<std::mutex> lock(PlayMutex());
  SoundPlayer& player = SoundPlayer::Instance();
  if (player.PlayAndWait(CA_PROP_MEDIA_FILENAME, path.c_str())) return SoundOutcome::kPlayedFile;
  if (player.PlayAndWait(CA_PROP_EVENT_ID, "complete")) return SoundOutcome::kPlayedEvent;
  return SoundOutcome::kNothing;
}

}  // namespace vellumix
