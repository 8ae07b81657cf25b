/*
 * Replaces the global operator new and delete with malloc and free and adds one to a shared atomic
 * total per request. Frees never lower it, so the difference between two readings is the number of
 * allocations made in between.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocs{0};
}

namespace bench {
size_t Allocations() {
    return g_allocs.load(std::memory_order_relaxed);
}
}  // namespace bench

void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes asks for one, since malloc(0) may return null and that would be
    // thrown as a failure.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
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
