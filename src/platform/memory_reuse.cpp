// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vellumix {

void SetUpMemoryReuse() {
#ifdef __GLIBC__
  // Each photo's decode and encode allocate and free the same blocks: libjpeg's pools and row
  // buffers, the input and output buffers, and for a progressive photo its coefficients, one
  // block a component (8 MB each for 2560 x 1600 at 4:4:4). By default glibc serves every block
  // above 128 KiB with a mmap of its own and gives the top of a heap back to the kernel as soon as
  // 128 KiB of it are free; it raises these limits only when a mmapped block is freed, to that
  // block's size and twice that. So the three blocks of such a photo went to the arena once the
  // first had raised the limits, and at 24 MB exceeded the 16 MB trimming limit every time: each
  // photo of that kind faulted its 6,000 pages in afresh.
  //
  // Fixed where glibc's own adjustment ends (its largest mmap threshold, 32 MiB on 64-bit
  // systems, and twice that for trimming), the limits let each thread's arena keep what its
  // largest decode below 32 MiB a block needed and serve the next photo from it. That is memory
  // glibc keeps anyway once it has seen one such block; decodes beyond kLargeDecodeMemory still
  // hand theirs back through malloc_trim (jpeg_image.cpp), and larger blocks still come and go
  // with mmap.
  constexpr int kMiB = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
#endif
}

}  // namespace vellumix
