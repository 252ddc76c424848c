// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/completion_sound.h"

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vellumix {

namespace {

// A sound that never reports its end (a stuck device) must not hold the window for ever.
constexpr std::chrono::minutes kLongestWait{2};
constexpr uint32_t kSoundId = 1;

struct Finished {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  int error = CA_SUCCESS;
};

// Called on libcanberra's own thread when the sound has ended or failed while playing.
void OnFinished(ca_context*, uint32_t, int error_code, void* userdata) {
  auto* finished = static_cast<Finished*>(userdata);
  std::lock_guard<std::mutex> lock(finished->mutex);
  finished->done = true;
  finished->error = error_code;
  finished->cv.notify_all();
}

// Plays the sound described by `property` = `value` and waits for its end. True when it played.
bool PlayAndWait(ca_context* context, const char* property, const char* value) {
  ca_proplist* properties = nullptr;
  if (ca_proplist_create(&properties) != CA_SUCCESS) return false;
  ca_proplist_sets(properties, property, value);
  Finished finished;
  // Without a sound server or device this fails at once and the callback never fires.
  const int started = ca_context_play_full(context, kSoundId, properties, OnFinished, &finished);
  ca_proplist_destroy(properties);
  if (started != CA_SUCCESS) return false;
  std::unique_lock<std::mutex> lock(finished.mutex);
  if (!finished.cv.wait_for(lock, kLongestWait, [&] { return finished.done; })) {
    lock.unlock();
    ca_context_cancel(context, kSoundId);
    lock.lock();
    // Cancelling makes libcanberra call back; `finished` must outlive that call.
    finished.cv.wait_for(lock, std::chrono::seconds(5), [&] { return finished.done; });
    return false;
  }
  return finished.error == CA_SUCCESS;
}

}  // namespace

SoundOutcome PlayCompletionSound(const std::string& path) {
  ca_context* context = nullptr;
  if (ca_context_create(&context) != CA_SUCCESS) return SoundOutcome::kNothing;
  SoundOutcome outcome = SoundOutcome::kNothing;
  if (PlayAndWait(context, CA_PROP_MEDIA_FILENAME, path.c_str())) {
    outcome = SoundOutcome::kPlayedFile;
  } else if (PlayAndWait(context, CA_PROP_EVENT_ID, "complete")) {
    outcome = SoundOutcome::kPlayedEvent;
  }
  ca_context_destroy(context);
  return outcome;
}

}  // namespace vellumix
