/*
 * Runs routines as coroutines that the scheduler owns by their handles. Start and StartChild enter
 * a routine in entries_ and run it to its first wait; the awaiters write into its promise what it
 * waits for, and Tick resumes those whose wait is over, while a completed tween resumes its
 * routine through Wake. Kill destroys a suspended routine, but only flags the one named by
 * running_, which Resume or StartChild destroys once control comes back. Dead entries keep their
 * place until Tick clears them out.
 */
#include "platform/routines/routine.h"

#include <exception>

#include "platform/log/log.h"
#include "platform/memory/block_pool.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

// Rethrows the current exception to learn its type, logs it and lets it go no further, so one
// failing routine does not break the Tick or Start that resumed it.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        log::Error("routine of {} failed: {}", owner ? owner->object().name : "?", e.what());
    } catch (...) {
        log::Error("routine of {} failed", owner ? owner->object().name : "?");
    }
}

namespace {
// Routine frames by size class of 64 bytes, up to 4 kB. Routines run on the game thread only.
BlockPool<64, 64> g_frames;
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    return g_frames.Take(size);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    g_frames.Give(p, size);
}

void KeepRoutineRoom(std::size_t bytes) {
    g_frames.KeepRoom(bytes);
}

namespace {
const Clock& Now() {
    return Scene::Current().clock();
}
}  // namespace

// Tick wants both a later frame and the time reached: Wait of 2 seconds at time 10 resumes at
// about 12, and Wait of 0 still lets a frame pass.
void Wait::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.kind = Routine::WaitKind::GameTime;
    p.wakeAt = Now().time() + seconds;
    p.frame = Now().frameCount();
}

void WaitRealtime::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.kind = Routine::WaitKind::RealTime;
    p.wakeAt = Now().realtime() + seconds;
    p.frame = Now().frameCount();
}

void NextFrame::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.kind = Routine::WaitKind::Frame;
    p.frame = Now().frameCount();
}

void WaitUntil::await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.kind = Routine::WaitKind::Until;
    // The predicate moves into the promise, where Tick asks it from the next frame on.
    p.until = std::move(pred);
    p.frame = Now().frameCount();
}

void WaitForTween::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.kind = Routine::WaitKind::Tween;
    p.tween = tween;
    p.frame = Now().frameCount();
    if (!p.scheduler) return;
    // A routine with an owner lives no longer than it, nor its scheduler longer than the scene.
    Ref<Component> owner(p.owner);
    const bool owned = p.owner != nullptr;
    // Captures the id and not the handle: the routine may be gone when the tween completes, and
    // Wake ignores an id it cannot find. The owned flag tells a routine that never had an owner
    // from one whose owner has since been destroyed.
    tween.OnComplete([owner, owned, scheduler = p.scheduler, id = p.id] {
        if (!owned || owner) scheduler->Wake(id);
    });
}

// Returning false lets the parent go on without suspending, as for an empty child. Release hands
// the child's frame to the scheduler, which destroys it when it ends.
bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    auto& pp = parent.promise();
    Handle h = child.Release();
    if (!h || !pp.scheduler) return false;
    bool finished = false;
    id = pp.scheduler->StartChild(pp.owner, h, finished);
    if (finished) return false;  // the child ended without waiting
    pp.kind = WaitKind::Child;
    pp.child = id;
    return true;
}

RoutineScheduler::~RoutineScheduler() {
    for (Entry& e : entries_)
        if (e.h) e.h.destroy();
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return {};
    bool finished = false;
    uint64_t id = StartChild(owner, h, finished);
    // A routine that ended in its first run still gets its id; IsRunning then answers false.
    if (finished) return {id};
    return {id};
}

uint64_t RoutineScheduler::StartChild(Component* owner, Routine::Handle h, bool& finished) {
    auto& p = h.promise();
    p.scheduler = this;
    p.owner = owner;
    uint64_t id = nextId_++;
    p.id = id;
    // Entered before it first runs, so the routine can already be found and stopped from inside
    // that run.
    entries_.push_back({id, h, owner});
    if (owner) ++owner->routines_;
    // Runs at once until its first wait, like the engines players know.
    uint64_t outer = running_;
    bool outerCancelled = runningCancelled_;
    running_ = id;
    runningCancelled_ = false;
    h.resume();
    bool cancelled = runningCancelled_;
    // Restored before Kill below: while running_ still named this routine, Kill would only flag it
    // again.
    running_ = outer;
    runningCancelled_ = outerCancelled;
    // Looked up afresh, since routines started during the run may have moved entries_ in memory.
    Entry* e = Find(id);
    finished = h.done() || cancelled;
    if (e && finished) Kill(*e);
    return id;
}

RoutineScheduler::Entry* RoutineScheduler::Find(uint64_t id) {
    for (Entry& e : entries_)
        if (e.id == id && e.h) return &e;
    return nullptr;
}
const RoutineScheduler::Entry* RoutineScheduler::Find(uint64_t id) const {
    for (const Entry& e : entries_)
        if (e.id == id && e.h) return &e;
    return nullptr;
}

void RoutineScheduler::Kill(Entry& e) {
    if (!e.h) return;
    if (e.id == running_) {  // it is on the stack: destroyed once it suspends
        runningCancelled_ = true;
        return;
    }
    e.h.destroy();
    // The entry stays with an empty handle; erasing it would shift the indexes Tick and Resume are
    // using.
    e.h = {};
    if (e.owner) --e.owner->routines_;
    ++dead_;
}

void RoutineScheduler::Stop(RoutineHandle h) {
    if (Entry* e = Find(h.id)) Kill(*e);
}

void RoutineScheduler::StopOwner(Component* owner) {
    if (!owner || owner->routines_ == 0) return;
    for (Entry& e : entries_)
        if (e.h && e.owner == owner) Kill(e);
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
    return Find(h.id) != nullptr;
}

size_t RoutineScheduler::Count() const {
    return entries_.size() - static_cast<size_t>(dead_);
}

void RoutineScheduler::Resume(size_t i) {
    uint64_t id = entries_[i].id;
    Routine::Handle h = entries_[i].h;
    running_ = id;
    runningCancelled_ = false;
    // Until it waits again, a Wake for this routine finds no tween wait and does nothing.
    h.promise().kind = Routine::WaitKind::None;
    h.resume();
    running_ = 0;
    // entries_ may have grown: look the entry up again by index.
    Entry& e = entries_[i];
    if (h.done() || runningCancelled_) {
        runningCancelled_ = false;
        Kill(e);
    }
}

void RoutineScheduler::Wake(uint64_t id) {
    Entry* e = Find(id);
    if (!e || e->h.promise().kind != Routine::WaitKind::Tween) return;
    // Possibly inside another routine (one that completed the tween): keep its state.
    uint64_t outer = running_;
    bool outerCancelled = runningCancelled_;
    Resume(static_cast<size_t>(e - entries_.data()));
    running_ = outer;
    runningCancelled_ = outerCancelled;
}

void RoutineScheduler::Tick() {
    const Clock& c = Now();
    // Routines started during this pass lie beyond n; they have already run to their first wait.
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        if (!entries_[i].h) continue;
        auto& p = entries_[i].h.promise();
        bool ready = false;
        switch (p.kind) {
            case Routine::WaitKind::GameTime:
                ready = c.frameCount() > p.frame && c.time() + 1e-6 >= p.wakeAt;
                break;
            case Routine::WaitKind::RealTime:
                ready = c.frameCount() > p.frame && c.realtime() + 1e-6 >= p.wakeAt;
                break;
            case Routine::WaitKind::Frame:
                ready = c.frameCount() > p.frame;
                break;
            case Routine::WaitKind::Until:
                ready = c.frameCount() > p.frame && p.until && p.until();
                break;
            case Routine::WaitKind::Child:
                // A child's entry comes after its parent's, so a child that Tick ends in this pass
                // frees its parent in the next.
                ready = Find(p.child) == nullptr;
                break;
            case Routine::WaitKind::Tween:
                // Completion resumes it at once; a tween gone without completing ends it.
                if (!p.tween.IsActive()) Kill(entries_[i]);
                break;
            case Routine::WaitKind::None:
                break;
        }
        if (ready) Resume(i);
    }
    // Done after the loop, as it moves entries. Of 40 entries, 20 dead are left alone and 21 are
    // cleared; 16 or fewer dead always wait.
    if (dead_ > 16 && dead_ * 2 > static_cast<int>(entries_.size())) {
        std::erase_if(entries_, [](const Entry& e) { return !e.h; });
        dead_ = 0;
    }
}

}  // namespace engine
