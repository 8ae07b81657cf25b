/*
 * Stands in for the process's allocation functions: Count raises a shared counter, then the
 * request goes on to the real allocator. While tracing is on, Count also has Record store the call
 * stack in a fixed table, which PrintAllocationTraces groups by equal stacks and empties.
 * PJ_ALLOC_COUNT_AT_NEW chooses whether counting sits in operator new or in malloc and its
 * relatives.
 */
#include "alloc_counter.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
std::atomic<size_t> g_allocs{0};

// Kept stacks: fixed storage, so that recording one allocation makes none.
constexpr int kTraceDepth = 24;
constexpr size_t kMaxTraces = 8192;
struct Trace {
    void* frames[kTraceDepth];
    int depth;
};
Trace g_traces[kMaxTraces];
std::atomic<size_t> g_traceCount{0};
std::atomic<bool> g_tracing{false};
thread_local bool t_inTrace = false;

// Kept out of line, and Count inlined into the allocator, so a trace's first two frames are
// always this and the allocator and the third its caller.
__attribute__((noinline)) void Record() {
    // backtrace may itself allocate and come back here through Count; the per-thread flag ends
    // that recursion.
    if (t_inTrace) return;
    t_inTrace = true;
    // The fetch_add gives threads recording at once a slot each. Past 8192 the count goes on
    // rising, but nothing more is stored.
    size_t i = g_traceCount.fetch_add(1, std::memory_order_relaxed);
    if (i < kMaxTraces) g_traces[i].depth = backtrace(g_traces[i].frames, kTraceDepth);
    t_inTrace = false;
}

inline __attribute__((always_inline)) void Count() {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (g_tracing.load(std::memory_order_relaxed)) Record();
}
}  // namespace

namespace testing_support {
size_t Allocations() {
    return g_allocs.load(std::memory_order_relaxed);
}

void TraceAllocations(bool on) {
    if (on) {
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder now, outside the traced span
    }
    g_tracing.store(on, std::memory_order_relaxed);
}

void PrintAllocationTraces(std::FILE* out, int maxStacks) {
    const bool was = g_tracing.exchange(false);  // the printing allocates
    // Reads and empties the table in one step; a count of 9000 still means only 8192 stored
    // traces.
    const size_t n = std::min(g_traceCount.exchange(0), kMaxTraces);
    auto same = [](const Trace& a, const Trace& b) {
        return a.depth == b.depth &&
               std::memcmp(a.frames, b.frames, sizeof(void*) * static_cast<size_t>(a.depth)) == 0;
    };
    std::vector<std::pair<size_t, size_t>> groups;  // count, first trace
    // Stacks A, B, A become the groups (2, 0) and (1, 1).
    for (size_t i = 0; i < n; ++i) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return same(g_traces[g.second], g_traces[i]);
        });
        if (it == groups.end())
            groups.emplace_back(1, i);
        else
            ++it->first;
    }
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fprintf(out, "%zu allocations traced, %zu stacks\n", n, groups.size());
    for (size_t g = 0; g < groups.size() && g < static_cast<size_t>(maxStacks); ++g) {
        const Trace& t = g_traces[groups[g].second];
        std::fprintf(out, "-- %zu x\n", groups[g].first);
        // backtrace_symbols_fd writes straight to the descriptor, so the heading must leave
        // stdio's buffer first or it would come out after its stack.
        std::fflush(out);
        backtrace_symbols_fd(t.frames + 2, t.depth - 2, fileno(out));  // past Count and Record
    }
    (void)was;  // tracing ends here
}

size_t TraceMark() {
    return g_traceCount.load(std::memory_order_relaxed);
}

// Only lowers the count: with a mark of 40 and 65 traces, the next one overwrites slot 40. A mark
// above the count changes nothing.
void DropTracesSince(size_t mark) {
    if (g_traceCount.load(std::memory_order_relaxed) > mark)
        g_traceCount.store(mark, std::memory_order_relaxed);
}
}  // namespace testing_support

#if PJ_ALLOC_COUNT_AT_NEW
namespace {
void* Allocate(std::size_t n) {
    Count();
    // malloc(0) may return null, which would look like a failure here; operator new must return a
    // non-null pointer even for zero bytes.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    Count();
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    Count();
    return std::malloc(n ? n : 1);
}
#else
extern "C" {
// glibc's own entry points; calling malloc from its replacement would recurse without end.
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t align, size_t n);
}

extern "C" {
void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}
void* memalign(size_t align, size_t n) {
    Count();
    return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
    Count();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    // A power of two shares no bit with the number below it: 32 & 31 is 0, but 24 & 23 is 16 and
    // is refused.
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
    Count();
    void* p = __libc_memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

void* operator new(std::size_t n) {
    // No Count here: the malloc above already counts, and a second one would double each operator
    // new.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
#endif

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
