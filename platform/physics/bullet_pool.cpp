// Bullet's allocations (broadphase proxies and tree nodes, bodies, shapes, manifolds) come
// from free lists by size class instead of the C heap: a collider switched on or off, or a
// body made during play, reuses memory that an earlier one gave back, so steady frames make
// no heap allocation. Installed before main, ahead of any Bullet allocation.
#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace engine {
// The sanitizer build keeps the C heap, where it sees every Bullet block.
#if !defined(__SANITIZE_ADDRESS__)
namespace {

constexpr size_t kHeader = 16;  // keeps the returned block 16-byte aligned
constexpr size_t kGrain = 16;
constexpr size_t kClasses = 64;  // blocks up to 1 KiB are pooled; larger ones use malloc
constexpr size_t kChunkBytes = 64 * 1024;
constexpr uint32_t kFromMalloc = UINT32_MAX;

struct FreeBlock {
    FreeBlock* next;
};

class Pool {
  public:
    void* Alloc(size_t n) {
        const size_t cls = (n + kGrain - 1) / kGrain;
        if (cls >= kClasses) return Mark(std::malloc(n + kHeader), kFromMalloc);
        std::lock_guard<std::mutex> lock(mutex_);
        FreeBlock*& head = free_[cls];
        if (!head) Refill(cls);
        if (!head) return nullptr;
        FreeBlock* b = head;
        head = b->next;
        return Mark(b, static_cast<uint32_t>(cls));
    }
    void Free(void* p) {
        if (!p) return;
        char* raw = static_cast<char*>(p) - kHeader;
        uint32_t cls;
        std::memcpy(&cls, raw, sizeof cls);
        if (cls == kFromMalloc) {
            std::free(raw);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto* b = reinterpret_cast<FreeBlock*>(raw);
        b->next = free_[cls];
        free_[cls] = b;
    }

  private:
    static void* Mark(void* raw, uint32_t cls) {
        if (!raw) return nullptr;
        std::memcpy(raw, &cls, sizeof cls);
        return static_cast<char*>(raw) + kHeader;
    }
    // Carves a new chunk into blocks of one class; chunks live as long as the process.
    void Refill(size_t cls) {
        const size_t block = kHeader + cls * kGrain;
        char* chunk = static_cast<char*>(std::malloc(kChunkBytes));
        if (!chunk) return;
        chunks_.push_back(chunk);
        for (size_t off = 0; off + block <= kChunkBytes; off += block) {
            auto* b = reinterpret_cast<FreeBlock*>(chunk + off);
            b->next = free_[cls];
            free_[cls] = b;
        }
    }
    std::mutex mutex_;
    FreeBlock* free_[kClasses] = {};
    std::vector<char*> chunks_;
};

Pool& ThePool() {
    static Pool* pool = new Pool;  // never destroyed: Bullet may free during static teardown
    return *pool;
}

void* PoolAlloc(size_t n) {
    return ThePool().Alloc(n);
}
void PoolFree(void* p) {
    ThePool().Free(p);
}

[[maybe_unused]] const bool g_installed = [] {
    btAlignedAllocSetCustom(PoolAlloc, PoolFree);
    return true;
}();

}  // namespace
#endif
}  // namespace engine
