#include "platform/memory/malloc_tuning.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace engine::memory {

void TuneMalloc() {
#if defined(__GLIBC__)
    // At most eight arenas: each thread that allocates otherwise gets one of its own (about 30
    // here: the driver's rasteriser threads, the audio threads, the load worker, the clip
    // decoders), and what the short-lived ones freed stays resident in theirs. Not one: the
    // shader warm-up's compilers allocate hard side by side, and on one arena they queue on its
    // lock (a first start took 640 ms instead of 310; eight cost 1 MB over one at the peak).
    // The mmap and trim thresholds are left to glibc here: fixed low, they unmap and fault in
    // the driver's per-frame blocks every frame (three times the page faults). A windowed run
    // sets them itself, above those blocks (HeapReserve).
    mallopt(M_ARENA_MAX, 8);
#endif
}

HeapReserve::HeapReserve(size_t bytes) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Above the mapping threshold a block is a fresh mapping, faulted in page by page as the
    // driver clears it (llvmpipe zeroes every texture it allocates: some 2,400 faults for a
    // start's three targets, 3-4 us each on this kind of machine). Raising both thresholds
    // keeps such blocks in the heap, where the reserve has made the pages resident; glibc
    // raises them the same way by itself once it frees a mapped block of that size.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes + (size_t(1) << 20)));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes + (size_t(2) << 20)));
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block) return;
    // Page by page: huge pages would fault in faster, but stay 2 MB each where the driver
    // frees and takes back a part of one later (peak RSS 146-152 MB against 131 over 600
    // frames).
    toucher_ = std::thread([block, bytes] {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
        for (uintptr_t p = first; p < end; p += page)
            *reinterpret_cast<volatile char*>(p) = 0;
        std::free(block);
    });
#else
    (void)bytes;
#endif
}

void HeapReserve::Settle() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // The driver's per-frame blocks (up to a few MB) stay in the heap rather than being
    // mapped and faulted in again every frame, as glibc's own adjustment would keep them;
    // what the start left free beyond that goes back.
    Wait();
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    toucher_ = std::thread([] { malloc_trim(0); });  // 2-3 ms: not on the frame's thread
#endif
}

HeapReserve::~HeapReserve() {
    Wait();
}

void HeapReserve::Wait() {
    if (toucher_.joinable()) toucher_.join();
}

}  // namespace engine::memory
