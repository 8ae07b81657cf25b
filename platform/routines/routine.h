#pragma once
// Timed routines as C++20 coroutines, owned by a component:
//   Routine Blink() { co_await Wait(0.5f); ... co_await NextFrame(); }
// They stop for good when their owner is disabled or destroyed.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/tween/tween.h"

namespace engine {

class Component;
class RoutineScheduler;

/// Identifies a started routine; empty when the start was refused.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class Routine {
  public:
    enum class WaitKind { None, GameTime, RealTime, Frame, Until, Child, Tween };
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double wakeAt = 0;
        int64_t frame = 0;
        std::function<bool()> until;
        uint64_t child = 0;
        TweenHandle tween;
        uint64_t id = 0;
        RoutineScheduler* scheduler = nullptr;
        Component* owner = nullptr;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Frames come from kept blocks by size, so a routine started during play (a delayed
        // call, an effect's fade) takes no heap allocation once one of its size has ended.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

    /// `co_await child` runs the child routine (same owner) and resumes when it ends.
    struct ChildAwaiter {
        Routine& child;
        uint64_t id = 0;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() & { return {*this}; }
    ChildAwaiter operator co_await() && { return {*this}; }

  private:
    Handle h_;
};

/// Waits `seconds` of game time (stopped while the time scale is 0); at least one frame.
struct Wait {
    explicit Wait(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
/// Waits `seconds` of real time; at least one frame.
struct WaitRealtime {
    explicit WaitRealtime(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
/// Resumes on the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
/// Resumes on the first frame (after this one) where the predicate holds.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Waits for a tween to complete and resumes inside its completion, at the point of the frame
/// where an OnComplete callback would run (the tween's own callback is replaced). A tween
/// that ends any other way (killed, its target destroyed) ends the routine there.
struct WaitForTween {
    explicit WaitForTween(TweenHandle h) : tween(h) {}
    TweenHandle tween;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Makes room for `bytes` of routine frames of sizes not needed before, so that routines
/// first started in play (a level's first delayed call of a kind) take no heap allocation.
void KeepRoutineRoom(std::size_t bytes);

/// Runs the routines of one scene; resumed once per frame after Update.
class RoutineScheduler {
  public:
    ~RoutineScheduler();
    RoutineHandle Start(Component* owner, Routine r);
    void Stop(RoutineHandle h);
    /// Stops every routine of `owner` (it was disabled or destroyed).
    void StopOwner(Component* owner);
    void Tick();
    bool IsRunning(RoutineHandle h) const;
    size_t Count() const;

  private:
    friend struct Routine::ChildAwaiter;
    friend struct WaitForTween;
    struct Entry {
        uint64_t id;
        Routine::Handle h;
        Component* owner;
    };
    Entry* Find(uint64_t id);
    const Entry* Find(uint64_t id) const;
    void Kill(Entry& e);
    /// Resumes one entry; returns false when it finished.
    void Resume(size_t index);
    uint64_t StartChild(Component* owner, Routine::Handle h, bool& finished);
    /// Resumes a routine waiting for a tween, from inside whatever completed the tween.
    void Wake(uint64_t id);

    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
    uint64_t running_ = 0;
    bool runningCancelled_ = false;
    int dead_ = 0;
};

}  // namespace engine
