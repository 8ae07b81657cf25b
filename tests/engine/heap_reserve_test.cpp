// The heap reserve made beside a window's opening: blocks the driver takes afterwards on the
// reserving thread come from pages already resident.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/memory/malloc_tuning.h"

namespace {

// Pages this thread faulted in while writing a new block of `bytes` (kept, as a window's
// render targets are, or freed).
[[maybe_unused]] long FaultsWritingABlock(size_t bytes, bool keep = false) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    char* p = static_cast<char*>(std::malloc(bytes));
    std::memset(p, 1, bytes);
    asm volatile("" : : "r"(p) : "memory");  // the writes stay
    getrusage(RUSAGE_THREAD, &after);
    if (!keep) std::free(p);
    return after.ru_minflt - before.ru_minflt;
}

TEST(HeapReserve, LaterLargeBlocksOfThisThreadNeedNoPageFaults) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only glibc's own heap is reserved";
#else
    const size_t block = size_t(6) << 20;  // a render target and a half
    const long pages = static_cast<long>(block / 4096);
    const long cold = FaultsWritingABlock(block);
    if (cold < pages / 2) GTEST_SKIP() << "this process already keeps such blocks resident";

    engine::memory::HeapReserve reserve(size_t(20) << 20);
    reserve.Wait();
    // Three blocks in turn, each kept, as a window's targets are: all from the reserve.
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(FaultsWritingABlock(block, true), pages / 16) << "block " << i;
    reserve.Settle();
#endif
}

}  // namespace
