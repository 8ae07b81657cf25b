#pragma once
// Callable<R(Args...)>: a move-only function object for tween getters, setters and callbacks.
// What it captures lives inside it up to kInline bytes; a larger capture goes to a block kept
// by size for the next callable of that size, so a tween started during play allocates
// nothing once one of its kind has ended.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

namespace detail {
/// A block of at least `size` bytes from the kept blocks (or the heap the first time).
void* TakeCallableBlock(std::size_t size);
/// Gives a block of TakeCallableBlock(`size`) back for reuse.
void GiveCallableBlock(void* p, std::size_t size) noexcept;
/// Room for `bytes` of blocks of sizes not taken before (Tween::KeepRoom).
void KeepCallableRoom(std::size_t bytes);

template <class T>
struct IsStdFunction : std::false_type {};
template <class S>
struct IsStdFunction<std::function<S>> : std::true_type {};
}  // namespace detail

template <class Sig>
class Callable;

template <class R, class... Args>
class Callable<R(Args...)> {
  public:
    static constexpr std::size_t kInline = 48;

    Callable() = default;
    Callable(std::nullptr_t) {}
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, Callable> &&
                                       std::is_invocable_r_v<R, D&, Args...>>>
    Callable(F&& f) {
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> ||
                      detail::IsStdFunction<D>::value) {
            if (!f) return;  // an empty function stays empty
        }
        if constexpr (kFits<D>) {
            ::new (static_cast<void*>(store_)) D(std::forward<F>(f));
        } else {
            static_assert(alignof(D) <= alignof(std::max_align_t), "over-aligned capture");
            void* p = detail::TakeCallableBlock(sizeof(D));
            try {
                ::new (p) D(std::forward<F>(f));
            } catch (...) {
                detail::GiveCallableBlock(p, sizeof(D));
                throw;
            }
            ::new (static_cast<void*>(store_)) void*(p);
        }
        ops_ = &kOps<D>;
    }
    Callable(Callable&& o) noexcept { Take(o); }
    Callable& operator=(Callable&& o) noexcept {
        if (this != &o) {
            Reset();
            Take(o);
        }
        return *this;
    }
    Callable& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    Callable(const Callable&) = delete;
    Callable& operator=(const Callable&) = delete;
    ~Callable() { Reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    R operator()(Args... args) const {
        return ops_->call(const_cast<unsigned char*>(store_), std::forward<Args>(args)...);
    }

  private:
    struct Ops {
        R (*call)(void* store, Args&&... args);
        void (*move)(void* from, void* to) noexcept;  // leaves `from` destroyed
        void (*destroy)(void* store) noexcept;
    };

    template <class D>
    static constexpr bool kFits =
        sizeof(D) <= kInline &&
        alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;

    template <class D>
    static D* Object(void* store) {
        if constexpr (kFits<D>)
            return std::launder(static_cast<D*>(store));
        else
            return static_cast<D*>(*std::launder(static_cast<void**>(store)));
    }

    template <class D>
    static constexpr Ops kOps = {
        [](void* s, Args&&... args) -> R {
            return std::invoke(*Object<D>(s), std::forward<Args>(args)...);
        },
        [](void* from, void* to) noexcept {
            if constexpr (kFits<D>) {
                D* d = Object<D>(from);
                ::new (to) D(std::move(*d));
                d->~D();
            } else {
                ::new (to) void*(*static_cast<void**>(from));
            }
        },
        [](void* s) noexcept {
            D* d = Object<D>(s);
            d->~D();
            if constexpr (!kFits<D>) detail::GiveCallableBlock(d, sizeof(D));
        },
    };

    void Take(Callable& o) noexcept {
        if (!o.ops_) return;
        o.ops_->move(o.store_, store_);
        ops_ = o.ops_;
        o.ops_ = nullptr;
    }
    void Reset() noexcept {
        if (!ops_) return;
        const Ops* ops = ops_;
        ops_ = nullptr;
        ops->destroy(store_);
    }

    const Ops* ops_ = nullptr;
    alignas(std::max_align_t) unsigned char store_[kInline];
};

}  // namespace engine
