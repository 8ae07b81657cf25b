#pragma once
// Reusable lists for work that may nest (a callback inside an activation change activates
// something else): each use leases a kept vector and gives it back, emptied, when done, so a
// steady frame allocates nothing once the pool holds as many lists as the deepest nesting.
#include <memory>
#include <vector>

namespace engine {

template <class T>
class ScratchPool {
  public:
    class Lease {
      public:
        Lease(ScratchPool& pool, std::unique_ptr<std::vector<T>> v)
            : pool_(pool), v_(std::move(v)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            v_->clear();
            pool_.free_.push_back(std::move(v_));
        }
        std::vector<T>& operator*() { return *v_; }
        std::vector<T>* operator->() { return v_.get(); }

      private:
        ScratchPool& pool_;
        std::unique_ptr<std::vector<T>> v_;
    };

    Lease Take() {
        if (free_.empty()) return Lease(*this, std::make_unique<std::vector<T>>());
        std::unique_ptr<std::vector<T>> v = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(v));
    }

  private:
    std::vector<std::unique_ptr<std::vector<T>>> free_;
};

}  // namespace engine
