#pragma once
// Counts the process's heap allocations; linked only by the tests and benchmarks that ask
// (pj_alloc_counter), since it replaces the allocator of the whole binary. Plain builds count
// at the C allocator, so the libraries' own blocks (Bullet, SQLite, the C++ runtime) count
// along with operator new; sanitizer builds, whose runtime owns the C allocator, count
// operator new.
#include <cstddef>
#include <cstdio>

namespace testing_support {

/// Whether the engine's block pools keep blocks: the sanitizer build gives every block to
/// the heap, where it sees them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooledBlocks = false;
#else
inline constexpr bool kPooledBlocks = true;
#endif

/// Allocations since the process started.
size_t Allocations();
/// Allocations made while `fn` runs.
template <class F>
size_t AllocationsDuring(F&& fn) {
    const size_t before = Allocations();
    fn();
    return Allocations() - before;
}

/// While on (and in plain builds), each allocation's call stack is kept, up to a few
/// thousand; the recording itself allocates nothing.
void TraceAllocations(bool on);
/// Writes the kept stacks to `out`, the most frequent first (raw addresses as
/// "module(+offset)", for addr2line), and forgets them.
void PrintAllocationTraces(std::FILE* out, int maxStacks = 20);
/// The number of stacks kept so far, and forgetting the ones kept after such a mark (a
/// span whose allocations are counted apart, such as a level's end).
size_t TraceMark();
void DropTracesSince(size_t mark);

}  // namespace testing_support
