// SPDX-License-Identifier: GPL-2.0-or-later
// Work on many independent items (photos' headers, files' sizes) spread over a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vellumix {

// Calls `work(j)` once for every j below `count`, spread over up to `threads` threads (the
// caller's among them), and returns when every call has returned. `work` must not throw.
void ForEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& work);

}  // namespace vellumix
