#pragma once

#include <cstddef>
#include <new>

namespace engine {

// Freed blocks kept by size class and handed out again, so objects made and dropped every
// frame stop reaching the heap once their sizes have been seen. One thread only. Sizes over
// the largest class go to the heap as they are. The sanitizer build always uses the heap,
// where it sees every block.
template <std::size_t ClassBytes, std::size_t Classes>
class BlockPool {
  public:
    void* Take(std::size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
        const std::size_t c = ClassOf(size);
        if (c < Classes) {
            if (Free* b = free_[c]) {
                free_[c] = b->next;
                return b;
            }
            return ::operator new(c* ClassBytes);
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

  private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t ClassOf(std::size_t size) {
        return (size + ClassBytes - 1) / ClassBytes;
    }
    Free* free_[Classes] = {};
};

}  // namespace engine
