#include "platform/memory/malloc_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine::memory {

void TuneMalloc() {
#if defined(__GLIBC__)
    // At most eight arenas: each thread that allocates otherwise gets one of its own (about 30
    // here: the driver's rasteriser threads, the audio threads, the load worker, the clip
    // decoders), and what the short-lived ones freed stays resident in theirs. Not one: the
    // shader warm-up's compilers allocate hard side by side, and on one arena they queue on its
    // lock (a first start took 640 ms instead of 310; eight cost 1 MB over one at the peak).
    // The mmap and trim thresholds keep glibc's own adjustment: fixing them unmaps and faults
    // in the driver's per-frame blocks every frame (three times the page faults) for a few
    // hundred kB.
    mallopt(M_ARENA_MAX, 8);
#endif
}

}  // namespace engine::memory
