#include "platform/scene/object.h"

#include <memory>
#include <vector>

namespace engine {
namespace {
uint64_t g_nextId = 1;
int g_deadBlocks = 0;

// Life blocks come from chunks and go back to a free list: making an object during play
// (a hit effect) takes no heap allocation for its block once the list holds enough.
constexpr size_t kBlocksPerChunk = 256;
std::vector<std::unique_ptr<detail::LifeBlock[]>>& Chunks() {
    static auto* chunks = new std::vector<std::unique_ptr<detail::LifeBlock[]>>;
    return *chunks;
}
std::vector<detail::LifeBlock*>& FreeBlocks() {
    static auto* free = new std::vector<detail::LifeBlock*>;
    return *free;
}
detail::LifeBlock* NewBlock() {
    std::vector<detail::LifeBlock*>& free = FreeBlocks();
    if (free.empty()) {
        Chunks().push_back(std::make_unique<detail::LifeBlock[]>(kBlocksPerChunk));
        detail::LifeBlock* chunk = Chunks().back().get();
        free.reserve(free.capacity() + kBlocksPerChunk);
        for (size_t i = kBlocksPerChunk; i-- > 0;)
            free.push_back(chunk + i);
    }
    detail::LifeBlock* b = free.back();
    free.pop_back();
    *b = detail::LifeBlock{};
    return b;
}
void DeleteBlock(detail::LifeBlock* b) {
    FreeBlocks().push_back(b);
}
}  // namespace

namespace detail {
void AddRef(LifeBlock* b) {
    ++b->refs;
}

void DropRef(LifeBlock* b) {
    if (--b->refs > 0 || b->ptr) return;
    --g_deadBlocks;
    DeleteBlock(b);
}
}  // namespace detail

Object::Object() : life_(NewBlock()), id_(g_nextId++) {
    life_->ptr = this;
}

uint64_t Object::TakeIds(uint64_t n) {
    const uint64_t first = g_nextId;
    g_nextId += n;
    return first;
}

Object::~Object() {
    life_->alive = false;
    life_->ptr = nullptr;
    if (life_->refs == 0)
        DeleteBlock(life_);
    else
        ++g_deadBlocks;
}

void Object::Retire(Object* o) {
    if (!o) return;
    o->life_->alive = false;
    delete o;
}

int Object::DeadBlockCount() {
    return g_deadBlocks;
}

}  // namespace engine
