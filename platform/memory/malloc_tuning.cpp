#include "platform/memory/malloc_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine::memory {

void TuneMalloc() {
#if defined(__GLIBC__)
    // One arena: each thread that allocates otherwise gets one of its own (about 30 here: the
    // driver's rasteriser threads, the audio threads, the load worker, the clip decoders), and
    // what the short-lived ones freed stays resident in theirs. The mmap and trim thresholds
    // keep glibc's own adjustment: fixing them unmaps and faults in the driver's per-frame
    // blocks every frame (three times the page faults) for a few hundred kB.
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace engine::memory
