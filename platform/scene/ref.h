#pragma once
// Ref<T>: a handle that tests false once its target is destroyed. The target's memory goes
// with its destruction; what a holder needs afterwards it keeps as its own copy.
#include <cstddef>
#include <type_traits>

#include "platform/scene/object.h"

namespace engine {

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Assign(p); }
    Ref(const Ref& o) { Copy(o.p_, o.b_); }
    Ref(Ref&& o) noexcept : p_(o.p_), b_(o.b_) { o.p_ = nullptr, o.b_ = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) {
        Copy(o.Raw(), o.Block());
    }
    ~Ref() { Reset(); }

    Ref& operator=(const Ref& o) {
        if (this != &o) {
            Ref tmp(o);
            Swap(tmp);
        }
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        Ref tmp(std::move(o));
        Swap(tmp);
        return *this;
    }
    Ref& operator=(T* p) {
        Ref tmp(p);
        Swap(tmp);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    /// True while the target exists and is not destroyed.
    explicit operator bool() const { return b_ && b_->alive; }
    /// The target while alive, otherwise null.
    T* Alive() const { return *this ? p_ : nullptr; }
    /// The same as Alive(): the target, or null once destroyed.
    T* get() const { return Alive(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    T* Raw() const { return p_; }
    detail::LifeBlock* Block() const { return b_; }
    /// Whether this Ref was ever pointed at something (dead or alive).
    bool IsSet() const { return b_ != nullptr; }

    void Reset() {
        if (b_) detail::DropRef(b_);
        p_ = nullptr;
        b_ = nullptr;
    }
    void Swap(Ref& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(b_, o.b_);
    }

    // A dead target's address may already hold a new object: only a live target equals it.
    friend bool operator==(const Ref& a, const Ref& b) { return a.b_ == b.b_; }
    friend bool operator==(const Ref& a, const T* b) { return a.p_ == b && (!b || a); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

  private:
    void Assign(T* p) {
        if (!p) return;
        p_ = p;
        b_ = static_cast<const Object*>(p)->Life();
        detail::AddRef(b_);
    }
    void Copy(T* p, detail::LifeBlock* b) {
        p_ = p;
        b_ = b;
        if (b_) detail::AddRef(b_);
    }
    T* p_ = nullptr;
    detail::LifeBlock* b_ = nullptr;
};

/// Ref to the same target as another type, or empty when the target is not a U (or gone).
template <class U, class T>
Ref<U> RefCast(const Ref<T>& r) {
    return Ref<U>(dynamic_cast<U*>(r.get()));
}

}  // namespace engine
