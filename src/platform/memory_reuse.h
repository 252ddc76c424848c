// SPDX-License-Identifier: GPL-2.0-or-later
// How the process's allocator treats the memory a build run frees: kept for the next photo.
#pragma once

namespace vellumix {

// Sets the C library's allocator to keep freed memory for later allocations instead of handing
// it back to the kernel after each photo, so that the workers of a run reuse the same pages
// photo after photo rather than having each one faulted in afresh. Freed memory kept this way is
// bounded by what the largest decode of each thread needed, no more than the allocator itself
// keeps once it has seen one large block freed. Each program's main calls it once, before it
// starts any thread. Does nothing where the C library offers no such setting.
void SetUpMemoryReuse();

}  // namespace vellumix
