#pragma once
// Typed multicast events. A subscription made with an owner ends when the owner dies.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/ref.h"

namespace engine {

/// Identifies a subscription for Remove.
struct Subscription {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

template <class... A>
class Event {
  public:
    using Fn = std::function<void(A...)>;

    /// Adds a listener owned by `owner` (null: lives until removed).
    Subscription Add(Object* owner, Fn fn) {
        uint64_t id = nextId_++;
        subs_.push_back(
            {id, Ref<Object>(owner), owner != nullptr, std::make_unique<Fn>(std::move(fn))});
        return {id};
    }
    Subscription Add(Fn fn) { return Add(nullptr, std::move(fn)); }
    void Remove(Subscription s) {
        for (auto& e : subs_)
            if (e.id == s.id && !e.removed) End(e);
        Compact();
    }
    void Clear() {
        for (auto& e : subs_)
            if (!e.removed) End(e);
        Compact();
    }

    /// Calls the listeners present when the call begins, in subscription order.
    void Invoke(A... args) {
        size_t n = subs_.size();
        ++depth_;
        for (size_t i = 0; i < n && i < subs_.size(); ++i) {
            if (subs_[i].removed) continue;
            if (subs_[i].owned && !subs_[i].owner) {
                End(subs_[i]);  // owner destroyed: subscription ended
                continue;
            }
            // Called in place: the function lives on its own, so a listener that adds others
            // (moving the list) or removes itself keeps running; removed ones go after the call.
            Fn* f = subs_[i].fn.get();
            (*f)(args...);
        }
        --depth_;
        Compact();
    }
    void operator()(A... args) { Invoke(args...); }

    size_t ListenerCount() const {
        size_t n = 0;
        for (auto& e : subs_)
            if (!e.removed && (!e.owned || e.owner)) ++n;
        return n;
    }

  private:
    struct Entry {
        uint64_t id;
        Ref<Object> owner;
        bool owned;
        std::unique_ptr<Fn> fn;
        bool removed = false;
    };
    void End(Entry& e) {
        e.removed = true;
        ++holes_;
    }
    void Compact() {
        if (depth_ > 0 || holes_ == 0) return;
        std::erase_if(subs_, [](const Entry& e) { return e.removed; });
        holes_ = 0;
    }
    std::vector<Entry> subs_;
    uint64_t nextId_ = 1;
    size_t holes_ = 0;
    int depth_ = 0;
};

}  // namespace engine
