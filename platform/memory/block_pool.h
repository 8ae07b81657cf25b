#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace engine {

// Freed blocks kept by size class and handed out again, so objects made and dropped every
// frame stop reaching the heap once their sizes have been seen. A size class with no free
// block carves one from the current chunk, shared by every class: a size first needed in
// play takes no heap allocation while the chunk has room, and KeepRoom makes that room at a
// moment that may allocate (a level's start). Chunks and blocks live as long as the pool.
// One thread only. Sizes over the largest class go to the heap as they are. The sanitizer
// build always uses the heap, where it sees every block.
template <std::size_t ClassBytes, std::size_t Classes, std::size_t ChunkBytes = 16 * 1024>
class BlockPool {
    static_assert(ClassBytes % alignof(std::max_align_t) == 0, "blocks keep the heap's alignment");
    static_assert(ChunkBytes >= ClassBytes * (Classes - 1), "a chunk holds the largest block");

  public:
    void* Take(std::size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
        const std::size_t c = ClassOf(size);
        if (c < Classes) {
            if (Free* b = free_[c]) {
                free_[c] = b->next;
                return b;
            }
            return Carve(c * ClassBytes);
        }
#endif
        return ::operator new(size);
    }

    void Give(void* p, [[maybe_unused]] std::size_t size) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
        const std::size_t c = ClassOf(size);
        if (c < Classes) {
            auto* b = static_cast<Free*>(p);
            b->next = free_[c];
            free_[c] = b;
            return;
        }
#endif
        ::operator delete(p);
    }

    /// Makes sure blocks of sizes not seen yet, `bytes` of them together, can be carved
    /// without the heap.
    void KeepRoom([[maybe_unused]] std::size_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
        if (Left() < bytes) NewChunk(std::max(bytes, ChunkBytes));
#endif
    }

    /// Bytes left in the current chunk.
    std::size_t Left() const {
        return static_cast<std::size_t>(end_ - next_);
    }

  private:
    struct Free {
        Free* next;
    };
    struct Chunk {
        Chunk* prev;
    };
    static constexpr std::size_t kHeader = alignof(std::max_align_t);
    static constexpr std::size_t ClassOf(std::size_t size) {
        return (size + ClassBytes - 1) / ClassBytes;
    }

    void* Carve(std::size_t bytes) {
        if (Left() < bytes) NewChunk(ChunkBytes);
        void* p = next_;
        next_ += bytes;
        return p;
    }
    // What the old chunk had left stays unused. Chunks are chained so that a leak checker
    // finds them reachable.
    void NewChunk(std::size_t bytes) {
        auto* raw = static_cast<char*>(::operator new(kHeader + bytes));
        chunks_ = ::new (raw) Chunk{chunks_};
        next_ = raw + kHeader;
        end_ = next_ + bytes;
    }

    Free* free_[Classes] = {};
    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace engine
