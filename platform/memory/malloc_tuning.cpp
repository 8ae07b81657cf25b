#include "platform/memory/malloc_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine::memory {

void TuneMalloc() {
#if defined(__GLIBC__)
    // One arena: each thread that allocates otherwise gets one of its own (about 30 here: the
    // driver's rasteriser threads, the audio threads, the load worker, the clip decoders), and
    // what the short-lived ones freed stays resident in theirs.
    mallopt(M_ARENA_MAX, 1);
    // A fixed threshold: blocks of 128 kB and more (decoded pictures and sounds, the driver's
    // compile buffers) are mapped on their own and unmapped when freed. By default the first
    // such block freed raises the threshold to its size, and every later one stays in the heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace engine::memory
