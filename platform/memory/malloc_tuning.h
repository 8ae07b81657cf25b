#pragma once
#include <cstddef>
#include <thread>

namespace engine::memory {

/// Sets how the C library's allocator keeps memory, for the whole process; call first thing
/// in main, before any thread starts. Threads share a few arenas, so what a thread frees is
/// not kept in an arena of its own once it is done (the load worker's, the clip decoders').
void TuneMalloc();

/// Heap memory made resident ahead of a burst of large first allocations on the calling
/// thread (a window's GL driver: its contexts, shader compiler and render targets, which it
/// fills on allocation). The block is taken from the caller's arena now, then faulted in and freed
/// on a thread of its own, so the blocks carved from it later need no page faults on the thread
/// that draws. Blocks up to the size come from the heap from then on, and freed memory up to twice
/// it stays with the process. Does nothing where the C library is not glibc's or the sanitizers own
/// the heap.
class HeapReserve {
  public:
    /// Starts the reserve of `bytes` (below 32 MB, the largest mapping threshold glibc takes).
    explicit HeapReserve(size_t bytes);
    /// Waits for the thread.
    ~HeapReserve();
    HeapReserve(const HeapReserve&) = delete;
    HeapReserve& operator=(const HeapReserve&) = delete;
    /// Waits until the block is resident and free for the arena.
    void Wait();
    /// The start's burst is over: moderate thresholds from now on (4 and 8 MB), and the
    /// heap's free memory given back on the reserve's thread.
    void Settle();

  private:
    std::thread toucher_;
};

}  // namespace engine::memory
