#include "platform/tween/callable.h"

namespace engine::detail {

// Blocks by size class of 16 bytes, up to 1 kB (larger captures go to the heap as they are).
// Tweens run on the game thread only. The sanitizer build keeps the heap, where it sees every
// block.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
constexpr std::size_t kBlockClass = 16;
constexpr std::size_t kBlockClasses = 64;
struct FreeBlock {
    FreeBlock* next;
};
FreeBlock* g_freeBlocks[kBlockClasses] = {};
}  // namespace
#endif

void* TakeCallableBlock(std::size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
    const std::size_t c = (size + kBlockClass - 1) / kBlockClass;
    if (c < kBlockClasses) {
        if (FreeBlock* b = g_freeBlocks[c]) {
            g_freeBlocks[c] = b->next;
            return b;
        }
        return ::operator new(c* kBlockClass);
    }
#endif
    return ::operator new(size);
}

void GiveCallableBlock(void* p, [[maybe_unused]] std::size_t size) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
    const std::size_t c = (size + kBlockClass - 1) / kBlockClass;
    if (c < kBlockClasses) {
        auto* b = static_cast<FreeBlock*>(p);
        b->next = g_freeBlocks[c];
        g_freeBlocks[c] = b;
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace engine::detail
