// SPDX-License-Identifier: GPL-2.0-or-later
// ImagePrefetcher prepares the images of a build run ahead of the pass that writes them: worker
// threads decode each photo and encode its thumbnail, while the run itself still
// takes the images one by one, in order, and does every write and log line itself. Nothing a user
// can see changes but the time: decoding is most of a run's work, and it is what runs side by side.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace vellumix {

// What was made ahead for one image: its thumbnail, written beside its place, when the run makes
// one. A failure is kept, to be raised at the step where the image's run would have met it.
struct PreparedImage {
  std::optional<PendingFile> thumbnail;  // removed unless committed
  std::exception_ptr failure;
  // A web-size copy made ahead, and what making it threw: raised at the copy's step.
  std::optional<PendingFile> copy;
  std::exception_ptr copy_failure;
  // The pixels decoded for it: what making it cost, which the window below weighs.
  int64_t work = 0;
};

// How far the workers may go ahead of the images taken, by the work done ahead rather than by a
// number of images: behind one slow image (a progressive photo decodes about three times slower
// than a baseline one of its size, a huge one far more) the other workers go on with the next
// ones instead of waiting for it. An image's work is PreparedImage::work: the pixels of its
// source when a thumbnail was made from it (decoding is nearly all of the work and grows with
// them), and none when nothing was made.
struct PrefetchWindow {
  // A worker starts no image while this many are started and not yet taken. The images
  // prepared ahead hold little each (a header, a closed temporary file), but they are held.
  size_t images = 1;
  // Nor while the prepared images waiting to be taken hold this much work. One of any size is
  // always let through when none waits, so an image larger than the window is no obstacle; the
  // images in progress may add theirs beyond it once they are done.
  int64_t pixels = 1;
};

class ImagePrefetcher {
 public:
  using Prepare = std::function<PreparedImage(size_t index)>;

  // Starts `threads` workers (none: every image is prepared by Take itself) that call `prepare`
  // for 0 .. count-1 in turn, as far ahead of the images taken as `window` lets them, which
  // bounds what is held and what a run that stops early has done in vain; at most `threads`
  // images are in progress at a time. `prepare` must not throw and must be safe to call from
  // several threads.
  ImagePrefetcher(size_t count, size_t threads, PrefetchWindow window, Prepare prepare);
  // Stops the workers (each finishes the image it is on) and waits for them.
  ~ImagePrefetcher();
  ImagePrefetcher(const ImagePrefetcher&) = delete;
  ImagePrefetcher& operator=(const ImagePrefetcher&) = delete;

  // The prepared image `index`, waiting for it when needed.
  // REQUIRES: called once for each index, in increasing order.
  PreparedImage Take(size_t index);

 private:
  void Work();

  const size_t count_;
  const PrefetchWindow window_;
  const Prepare prepare_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Only the images prepared and not yet taken, a window's worth, whatever the count: guarded by
  // mutex_.
  std::map<size_t, PreparedImage> ready_;
  size_t next_ = 0;                                  // next index to prepare
  size_t taken_ = 0;                                 // indices below this have been taken
  int64_t waiting_work_ = 0;                         // of the prepared images not yet taken
  bool stopping_ = false;

  std::vector<std::thread> workers_;  // last, so they start after everything above exists
};

}  // namespace vellumix
