#include "platform/tween/callable.h"

#include "platform/memory/block_pool.h"

namespace engine::detail {

namespace {
// Blocks by size class of 16 bytes, up to 1 kB. Tweens run on the game thread only.
BlockPool<16, 64> g_blocks;
}  // namespace

void* TakeCallableBlock(std::size_t size) {
    return g_blocks.Take(size);
}

void GiveCallableBlock(void* p, std::size_t size) noexcept {
    g_blocks.Give(p, size);
}

void KeepCallableRoom(std::size_t bytes) {
    g_blocks.KeepRoom(bytes);
}

}  // namespace engine::detail
