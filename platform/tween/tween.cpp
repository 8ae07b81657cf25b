/*
 * Animates values over time: a start function checks its input, packs getter and setter into an
 * Access and adds a record to a scene's runner, which advances its records in the Tweens phase. A
 * record goes from waiting through running to dead, and its slot is reused only after a sweep
 * between passes. Handles hold a runner serial, an index and a generation, so a stale one finds
 * nothing. Getters, setters and callbacks may kill or start tweens, so the state is tested again
 * after such calls. Delay and relative mode must be set before the tween starts.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

// Builds and reads handles for the runner, which the header does not name.
struct TweenAccess {
    static TweenHandle Make(uint32_t owner, uint32_t index, uint32_t generation) {
        return TweenHandle(owner, index, generation);
    }
    static uint32_t Owner(const TweenHandle& h) { return h.owner_; }
    static uint32_t Index(const TweenHandle& h) { return h.index_; }
    static uint32_t Generation(const TweenHandle& h) { return h.generation_; }
};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;

using Getter = Callable<glm::vec4()>;
using Setter = Callable<void(const glm::vec4&)>;

// How a tween reads and writes its value: the engine's own tweens through vec4 functions, the
// caller's typed functions of Tween::To and Tween::Value kept as given (a wrapper around them
// would allocate on every start).
template <class V, class In = V>
struct Typed {
    Callable<V()> get;  // empty: the start was given
    Callable<void(In)> set;
};
using Access = std::variant<Typed<glm::vec4, const glm::vec4&>, Typed<float>, Typed<glm::vec2>,
                            Typed<glm::vec3>, Typed<glm::vec4>>;

// All values are animated as a vec4. Components a type does not use are 0 in both start and end,
// so they stay 0 through the interpolation and pass the finite check.
glm::vec4 Widen(float v) {
    return glm::vec4(v, 0, 0, 0);
}
glm::vec4 Widen(const glm::vec2& v) {
    return glm::vec4(v, 0, 0);
}
glm::vec4 Widen(const glm::vec3& v) {
    return glm::vec4(v, 0);
}
glm::vec4 Widen(const glm::vec4& v) {
    return v;
}
template <class V>
V Narrow(const glm::vec4& v) {
    if constexpr (std::is_same_v<V, float>)
        return v.x;
    else
        return V(v);
}

bool HasGetter(const Access& a) {
    return std::visit([](const auto& t) { return static_cast<bool>(t.get); }, a);
}
bool HasSetter(const Access& a) {
    return std::visit([](const auto& t) { return static_cast<bool>(t.set); }, a);
}
glm::vec4 Read(const Access& a) {
    return std::visit([](const auto& t) { return Widen(t.get()); }, a);
}
void Write(const Access& a, const glm::vec4& v) {
    std::visit(
        [&](const auto& t) {
            using V = decltype(t.get());
            // The value type comes from the getter's return type. decltype does not call the
            // getter, so this also works for Tween::Value, whose getter is empty.
            t.set(Narrow<V>(v));
        },
        a);
}

// A slot runs Free, Waiting, Running, Dead and back to Free. Dead is a state of its own because a
// record may end while a pass or a callback still refers to it; only Sweep turns it into Free.
enum class State : uint8_t { Free, Waiting, Running, Dead };

// How the end of the first loop is found from the start value when the tween starts.
enum class Mode : uint8_t {
    Plain,   // end as given (or start + end when relative)
    Angles,  // Euler degrees: each axis the shortest way round unless relative
    Punch,   // oscillates around the start by the given amount, ends at the start
};

struct Record {
    // Raised each time the slot is recycled, so that a handle to the former tween no longer
    // matches the new one.
    uint32_t generation = 1;
    State state = State::Free;
    Mode mode = Mode::Plain;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    // Kept apart from the reference to tell a tween that never had a target, which runs on, from
    // one whose target is gone, which must end.
    bool hasTarget = false;
    bool unscaled = false;
    bool relative = false;
    bool forward = true;       // false on the backward half of a yoyo
    bool exactAngles = false;  // AngleWrap::Exact
    bool takesRotation = false;
    bool displaced = false;  // a newer tween took the target's rotation: no more writes
    int loops = 1;           // -1: forever
    // Loops completed before the current one: in the last of three loops this is 2, hence the
    // tests of loopsDone + 1 against loops.
    int loopsDone = 0;
    float duration = 0;
    float delay = 0;  // left to wait
    float elapsed = 0;
    float vibrato = 0;
    float elasticity = 0;
    glm::vec4 to{0.0f};     // end, offset or punch as given
    glm::vec4 start{0.0f};  // of the current loop
    // Worked out by Begin, and moved along with the start by incremental loops.
    glm::vec4 end{0.0f};
    Ref<Object> target;
    Access access;
    Callable<void()> onUpdate;
    Callable<void()> onComplete;
};

// Per-axis difference wrapped to (-180, 180] through a shift by a half turn, which rounds
// small differences to the precision of 180; the runs recorded in the tests rely on it.
glm::vec4 ShortestDelta(const glm::vec4& d) {
    glm::vec4 r;
    for (int i = 0; i < 4; ++i) {
        // A difference of 270 becomes fmod(450, 360) - 180 = -90. For -270 the remainder is -90,
        // which the next line lifts to 270, giving 90. Both half turns, 180 and -180, give a
        // remainder of 0, are lifted to 360 and come out as 180.
        float m = std::fmod(d[i] + 180.0f, 360.0f);
        if (m <= 0.0f) m += 360.0f;
        r[i] = m - 180.0f;
    }
    return r;
}

// Per-axis difference wrapped to [-180, 180] by the exact remainder: a half turn keeps its
// sign and a difference already in range comes back bit for bit.
glm::vec4 ExactDelta(const glm::vec4& d) {
    glm::vec4 r;
    for (int i = 0; i < 4; ++i) {
        float m = std::fmod(d[i], 360.0f);
        // 270 becomes -90 and -270 becomes 90. Exactly 180 or -180 passes both tests unchanged, so
        // the caller's sign picks the direction of a half turn.
        if (m > 180.0f) m -= 360.0f;
        if (m < -180.0f) m += 360.0f;
        r[i] = m;
    }
    return r;
}

// A sine of `vibrato` half waves that fades linearly to 0, with the negative swings scaled by the
// elasticity. With a vibrato of 2, progress 0.25 gives 1 * 0.75 = 0.75 and progress 0.75 gives -1
// * 0.25 = -0.25 times the elasticity. An elasticity of 0 thus leaves only swings in the direction
// of the punch.
float PunchCurve(float e, float vibrato, float elasticity) {
    if (e <= 0.0f || e >= 1.0f) return 0.0f;
    float s = portable::Sin(kPi * vibrato * e);
    if (s < 0.0f) s *= elasticity;
    return s * (1.0f - e);
}

float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

bool Finite(const glm::vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

class TweenRunner;
std::vector<TweenRunner*> g_runners;  // live runners, one per scene that has tweens
// Starts at 1 because RunnerOf takes owner 0 as no runner.
uint32_t g_nextSerial = 1;

class TweenRunner final : public SceneService {
  public:
    explicit TweenRunner(Scene& scene) : scene_(scene), serial_(g_nextSerial++) {
        // The hook captures this runner, so the destructor has to remove it; leaving g_runners
        // there also makes outstanding handles fail their lookup.
        hook_ = scene.AddPhaseHook(Phase::Tweens, [this] { Update(); });
        g_runners.push_back(this);
    }
    ~TweenRunner() override {
        std::erase(g_runners, this);
        scene_.RemovePhaseHook(hook_);
    }

    uint32_t serial() const { return serial_; }
    const Scene& scene() const { return scene_; }

    // Takes the slot freed last, or the next unused one, adding a chunk when all are used. Only
    // the fields given here are set: the others hold defaults because Sweep resets a record before
    // freeing it. Nothing is read from the target yet, so options can still be chained onto the
    // returned handle before the first step.
    TweenHandle Add(Object* target, Access access, const glm::vec4& to, float duration, Mode mode) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (size_ == chunks_.size() * kChunk)
                chunks_.push_back(std::make_unique<Record[]>(kChunk));
            index = size_++;
        }
        Record& r = At(index);
        r.state = State::Waiting;
        r.mode = mode;
        r.hasTarget = target != nullptr;
        r.target = target;
        r.access = std::move(access);
        r.to = to;
        r.duration = duration;
        order_.push_back(index);
        return TweenAccess::Make(serial_, index, r.generation);
    }

    /// Records, order and free lists for `spare` more tweens than live now.
    void KeepRoom(size_t spare) {
        const size_t want = order_.size() + spare;
        // Unused slots at the end of the chunks and freed slots both count as room. A runner with
        // nothing in it asked for 200 adds two chunks of 128, giving 256.
        while (chunks_.size() * kChunk - size_ + free_.size() < spare)
            chunks_.push_back(std::make_unique<Record[]>(kChunk));
        order_.reserve(want);
        // Sized for all slots at once, so that a sweep returning many tweens together does not
        // allocate.
        free_.reserve(chunks_.size() * kChunk);
    }

    /// The live record of a handle, or null.
    Record* Find(const TweenHandle& h) {
        uint32_t i = TweenAccess::Index(h);
        if (i >= size_) return nullptr;
        Record& r = At(i);
        // The generation rejects a handle whose slot now belongs to another tween; the Live test
        // rejects one that has ended but has not been swept. A target that is gone does not matter
        // here; IsActive adds that test.
        if (r.generation != TweenAccess::Generation(h) || !Live(r)) return nullptr;
        return &r;
    }

    bool IsActive(const Record& r) const { return Live(r) && TargetAlive(r); }

    int ActiveCount() {
        int n = 0;
        for (uint32_t i : order_)
            n += IsActive(At(i)) ? 1 : 0;
        return n;
    }

    // Without `complete`, or when the target is gone, the tween just ends: the value stays where
    // it is and no callback runs. With `complete` it is brought to its final value through Finish,
    // which also runs the callbacks.
    void Kill(Record& r, bool complete) {
        if (!Live(r)) return;
        if (!complete || !TargetAlive(r)) {
            MarkDead(r);
            return;
        }
        // A waiting tween has no start or end yet, so Begin works them out, skipping what is left
        // of the delay. The getter it calls may kill this tween, hence the test that follows.
        if (r.state == State::Waiting) {
            Begin(r);
            if (r.state != State::Running) return;
        }
        // The remaining loops are played through without writing, since the final value can depend
        // on their number. Three incremental loops from 0 to 10 must end at 30, and two yoyo loops
        // at the start value. An endless tween has no last loop and finishes at the end of its
        // current one.
        if (r.loops >= 0)
            while (r.loopsDone + 1 < r.loops) {
                ++r.loopsDone;
                NextLoop(r);
            }
        Finish(r);
    }

    int KillTarget(Object* target, bool complete) {
        int n = 0;
        // Tweens started by completion callbacks come after `count` and are spared.
        const size_t count = order_.size();
        // Indexes are used rather than iterators because a callback may add to order_ and
        // reallocate it. Ended records stay in the list until a sweep, so positions do not shift
        // during the loop.
        for (size_t i = 0; i < count; ++i) {
            Record& r = At(order_[i]);
            if (Live(r) && r.hasTarget && r.target.Alive() == target) {
                Kill(r, complete);
                ++n;
            }
        }
        return n;
    }

    // Makes this tween the one that writes the target's rotation. Only tweens that have also
    // called TakeRotation are displaced; other rotation tweens go on writing. A displaced tween
    // keeps its timing and callbacks and loses just its writes, and it can win the rotation back
    // by calling this again.
    void TakeRotation(Record& r) {
        Object* target = r.hasTarget ? r.target.Alive() : nullptr;
        if (!target) {
            log::Warn("tween without a live target cannot take a rotation");
            return;
        }
        for (uint32_t i : order_) {
            Record& o = At(i);
            if (&o != &r && o.takesRotation && !o.displaced && Live(o) &&
                o.target.Alive() == target)
                o.displaced = true;
        }
        r.takesRotation = true;
        r.displaced = false;
    }

  private:
    static constexpr uint32_t kChunkBits = 7;
    static constexpr uint32_t kChunk = 1u << kChunkBits;
    static constexpr uint32_t kChunkMask = kChunk - 1;

    // Waiting for its delay or running.
    static bool Live(const Record& r) {
        return r.state == State::Waiting || r.state == State::Running;
    }
    static bool TargetAlive(const Record& r) { return !r.hasTarget || static_cast<bool>(r.target); }

    // The high bits pick the chunk and the low seven the slot in it: index 300 is chunk 2, slot
    // 44.
    Record& At(uint32_t i) { return chunks_[i >> kChunkBits][i & kChunkMask]; }
    const Record& At(uint32_t i) const { return chunks_[i >> kChunkBits][i & kChunkMask]; }

    // Only marks and counts. Captures and target reference are held until Sweep, which uses the
    // count to skip its scan when nothing has ended.
    void MarkDead(Record& r) {
        r.state = State::Dead;
        ++dead_;
    }

    void Update() {
        // An Update reached from inside a callback or a sweep does nothing, so no tween is stepped
        // twice in one pass.
        if (busy_) return;
        // Frees what was killed since the last pass; the sweep at the end frees what ended during
        // this one.
        Sweep();
        const Clock& clock = scene_.clock();
        const float dt = clock.deltaTime(), udt = clock.unscaledDeltaTime();
        ++busy_;
        // Creation order, so the newest tween on a value writes last; tweens started during
        // this pass wait for the next frame.
        const size_t count = order_.size();
        for (size_t i = 0; i < count; ++i) {
            // The index is read from order_ anew each time because an earlier callback may have
            // grown the list. The reference stays valid through callbacks since chunks do not
            // move.
            Record& r = At(order_[i]);
            if (Live(r)) Step(r, r.unscaled ? udt : dt);
        }
        --busy_;
        Sweep();
    }

    void Step(Record& r, float dt) {
        // Tested before anything else because the accessors may hold bare pointers into the
        // target. A tween that ends this way runs no completion callback.
        if (!TargetAlive(r)) {
            MarkDead(r);
            return;
        }
        if (r.state == State::Waiting) {
            // With 0.05 s left to wait and a frame of 0.08 s, the delay becomes -0.03, so the
            // tween starts and is advanced by 0.03 s in the same frame. Without a delay it starts
            // on its first step, even in a frame of zero length.
            r.delay -= dt;
            if (r.delay > 0.0f) return;
            dt = -r.delay;  // the part of the frame after the delay
            r.delay = 0.0f;
            Begin(r);
            if (r.state != State::Running) return;
        } else if (dt <= 0.0f) {
            return;  // paused: leave the value to whoever else writes it
        }
        Advance(r, dt);
    }

    // Fixes start and end at the moment the tween starts, not when it was created, so a delayed
    // tween sets out from the value its target has by then.
    void Begin(Record& r) {
        r.state = State::Running;
        r.elapsed = 0.0f;
        r.loopsDone = 0;
        r.forward = true;
        // Without a getter the start stored by Tween::Value is left as it is.
        if (HasGetter(r.access)) {
            glm::vec4 v = Read(r.access);
            // The getter is the caller's code and may have killed this tween.
            if (r.state != State::Running) return;
            r.start = v;
        }
        switch (r.mode) {
            case Mode::Plain:
                r.end = r.relative ? r.start + r.to : r.to;
                break;
            case Mode::Angles:
                if (r.relative)
                    r.end = r.start + r.to;
                else
                    r.end = r.start + (r.exactAngles ? ExactDelta(r.to - r.start)
                                                     : ShortestDelta(r.to - r.start));
                break;
            case Mode::Punch:
                // Equal ends make an incremental punch stay in place, as its step from loop to
                // loop is 0.
                r.end = r.start;
                break;
        }
    }

    void Advance(Record& r, float dt) {
        // Handled apart because the loop below would never use up its time with a duration of 0,
        // and the final division would fail. An endless tween of no duration so writes once per
        // step.
        if (r.duration <= 0.0f) {  // one whole loop per step
            if (r.loops >= 0 && r.loopsDone + 1 >= r.loops) {
                Finish(r);
                return;
            }
            Write(r, 1.0f);
            if (r.state != State::Running) return;
            ++r.loopsDone;
            NextLoop(r);
            return;
        }
        r.elapsed += dt;
        // A long frame may cover several loops. With a duration of 0.5 and 1.2 elapsed, two loops
        // are counted and 0.2 is left, so the value is written at 0.4 of the third. The loops
        // passed over get no write and no update callback. After the last loop, time left over is
        // discarded.
        while (r.elapsed >= r.duration) {
            if (r.loops >= 0 && r.loopsDone + 1 >= r.loops) {
                Finish(r);
                return;
            }
            r.elapsed -= r.duration;
            ++r.loopsDone;
            NextLoop(r);
        }
        Write(r, r.elapsed / r.duration);
    }

    void NextLoop(Record& r) {
        switch (r.loopType) {
            case LoopType::Restart:
                break;
            case LoopType::Yoyo:
                // Only the direction changes. Write evaluates the ease at 1 - u on the way back,
                // so the value retraces the same curve instead of easing afresh from the other
                // end.
                r.forward = !r.forward;
                break;
            case LoopType::Incremental: {
                // The next loop covers the same distance from where this one ended: 0 to 90 is
                // followed by 90 to 180.
                glm::vec4 d = r.end - r.start;
                r.start = r.end;
                r.end += d;
                if (r.mode == Mode::Angles) {  // keep endless spins precise
                    // Whole turns are taken off both ends by the start's own count, which keeps
                    // their difference. A start of 360 and an end of 450 become 0 and 90, the same
                    // rotation in smaller numbers.
                    glm::vec4 turns = glm::floor(r.start / 360.0f) * 360.0f;
                    r.start -= turns;
                    r.end -= turns;
                }
                break;
            }
        }
    }

    // Writes the value at `u` (0..1) of the current loop.
    void Write(Record& r, float u) {
        if (!r.displaced) {
            float e = Tween::Evaluate(r.ease, r.forward ? u : 1.0f - u);
            // The qualifier is needed because this member function hides the free Write. A punch
            // adds its swing to the start; the other modes interpolate, and an ease that leaves
            // 0..1 carries the value past its ends.
            engine::Write(r.access, r.mode == Mode::Punch
                                        ? r.start + r.to * PunchCurve(e, r.vibrato, r.elasticity)
                                        : r.start + (r.end - r.start) * e);
        }
        // The setter may have killed the tween, in which case the callback must not run. A
        // displaced tween still gets it.
        if (r.onUpdate && r.state == State::Running) r.onUpdate();
    }

    void Finish(Record& r) {
        // The exact end, not a lerp that may miss it by a rounding step.
        if (!r.displaced)
            engine::Write(r.access, r.forward && r.mode != Mode::Punch ? r.end : r.start);
        if (r.onUpdate && r.state == State::Running) r.onUpdate();
        if (r.state != State::Running) return;
        // Marked before the completion callback, so there the handle already reads as inactive and
        // killing the same tween again does nothing.
        MarkDead(r);
        // Records keep their address until the sweep, so the callback may kill or start tweens.
        auto done = std::move(r.onComplete);
        // The callback was moved to a local, so its captures are released when this function
        // returns rather than at the next sweep.
        r.onComplete = nullptr;
        if (done) done();
    }

    // Frees ended records; only between passes, never under a callback.
    void Sweep() {
        if (busy_ || dead_ == 0) return;
        // Resetting a record destroys its captures, whose destructors may run other code; an
        // Update reached from there returns at once.
        ++busy_;
        size_t w = 0;
        for (size_t i = 0; i < order_.size(); ++i) {
            uint32_t index = order_[i];
            Record& r = At(index);
            if (r.state != State::Dead) {
                // Live entries are moved forward in place, keeping the creation order that Update
                // relies on for which tween writes last.
                order_[w++] = index;
                continue;
            }
            uint32_t gen = r.generation + 1;
            r = Record{};
            // Generation 0 is skipped when the counter wraps, so a record in use always has a
            // non-zero one.
            r.generation = gen == 0 ? 1 : gen;
            free_.push_back(index);
        }
        order_.resize(w);
        dead_ = 0;
        --busy_;
    }

    Scene& scene_;
    uint32_t serial_;
    int hook_ = 0;
    std::vector<std::unique_ptr<Record[]>> chunks_;  // fixed-size blocks: records never move
    uint32_t size_ = 0;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> order_;  // live records in creation order
    size_t dead_ = 0;
    int busy_ = 0;
};

// A handle names its runner by serial number instead of address, so one kept after its scene is
// gone matches no live runner and its calls have no effect.
TweenRunner* RunnerOf(const TweenHandle& h) {
    uint32_t owner = TweenAccess::Owner(h);
    if (owner == 0) return nullptr;
    for (TweenRunner* r : g_runners)
        if (r->serial() == owner) return r;
    return nullptr;
}

Record* Lookup(const TweenHandle& h) {
    TweenRunner* r = RunnerOf(h);
    return r ? r->Find(h) : nullptr;
}

// The scene's runner; a scan of the few live runners is cheaper than the service map.
TweenRunner& RunnerFor(Scene& scene) {
    for (TweenRunner* r : g_runners)
        if (&r->scene() == &scene) return *r;
    return scene.Service<TweenRunner>();
}

// A scene object or component runs in its own scene, which need not be the current one. Another
// kind of object, or null, falls back to the current scene, and the result is null when there is
// none.
Scene* SceneOf(Object* target) {
    if (auto* so = dynamic_cast<SceneObject*>(target)) return &so->scene();
    if (auto* c = dynamic_cast<Component*>(target)) return &c->scene();
    return Scene::HasCurrent() ? &Scene::Current() : nullptr;
}

// A negative or non-finite duration does not stop the tween from being made; it becomes one that
// reaches its end in a single step.
float CheckDuration(float d, const char* what) {
    if (std::isfinite(d) && d >= 0.0f) return d;
    log::Warn("{}: duration {} is not a time, using 0", what, d);
    return 0.0f;
}

// `scene` null: the target's scene, or the current one without a target.
TweenHandle Start(const char* what, Scene* scene, Object* target, Access access,
                  const glm::vec4& to, float duration, Mode mode = Mode::Plain) {
    // Refusals are logged and give back a default handle, with no record made. The end value is
    // checked before it is stored because a NaN or infinity would reach the setter in later
    // frames.
    if (!HasSetter(access)) {
        log::Error("{}: no setter", what);
        return {};
    }
    if (!Finite(to)) {
        log::Error("{}: end value is not finite", what);
        return {};
    }
    if (!scene) scene = SceneOf(target);
    if (!scene) {
        log::Error("{}: no scene", what);
        return {};
    }
    return RunnerFor(*scene).Add(target, std::move(access), to, CheckDuration(duration, what),
                                 mode);
}

TweenHandle Start(const char* what, Scene* scene, Object* target, Getter get, Setter set,
                  const glm::vec4& to, float duration, Mode mode = Mode::Plain) {
    return Start(what, scene, target,
                 Access(Typed<glm::vec4, const glm::vec4&>{std::move(get), std::move(set)}), to,
                 duration, mode);
}

bool CheckObject(SceneObject* obj, const char* what) {
    if (obj) return true;
    log::Error("{}: null object", what);
    return false;
}

}  // namespace

// ---- handle ------------------------------------------------------------------

TweenHandle TweenHandle::SetEase(Ease ease) const {
    if (Record* r = Lookup(*this)) {
        if (ease < Ease::kCount)
            r->ease = ease;
        else
            log::Error("tween ease {} out of range", static_cast<int>(ease));
    }
    return *this;
}

TweenHandle TweenHandle::SetDelay(float seconds) const {
    Record* r = Lookup(*this);
    if (!r) return *this;
    // The delay is used up only while waiting. Until then, a second call replaces the delay left
    // instead of adding to it.
    if (r->state != State::Waiting) {
        log::Warn("tween delay set after the tween started, ignored");
    } else if (!std::isfinite(seconds) || seconds < 0.0f) {
        log::Warn("tween delay {} is not a time, ignored", seconds);
    } else {
        r->delay = seconds;
    }
    return *this;
}

TweenHandle TweenHandle::SetLoops(int count, LoopType type) const {
    if (Record* r = Lookup(*this)) {
        // 0 means one loop and any negative count means forever. Lowering the count of a running
        // tween below the loops already done ends it at the end of the current loop.
        r->loops = count < 0 ? -1 : (count == 0 ? 1 : count);
        r->loopType = type;
    }
    return *this;
}

TweenHandle TweenHandle::SetUnscaled(bool unscaled) const {
    if (Record* r = Lookup(*this)) r->unscaled = unscaled;
    return *this;
}

TweenHandle TweenHandle::SetRelative(bool relative) const {
    Record* r = Lookup(*this);
    if (!r) return *this;
    // Begin has already turned the given value into an end point, so a change after that would
    // have no effect.
    if (r->state != State::Waiting)
        log::Warn("tween made relative after it started, ignored");
    else
        r->relative = relative;
    return *this;
}

// Replaces an earlier callback; an empty one removes it. It runs when the tween finishes or is
// killed with `complete`, not on a plain kill.
TweenHandle TweenHandle::OnComplete(Callable<void()> fn) const {
    if (Record* r = Lookup(*this)) r->onComplete = std::move(fn);
    return *this;
}

TweenHandle TweenHandle::OnUpdate(Callable<void()> fn) const {
    if (Record* r = Lookup(*this)) r->onUpdate = std::move(fn);
    return *this;
}

TweenHandle TweenHandle::TakeRotation() const {
    TweenRunner* runner = RunnerOf(*this);
    if (!runner) return *this;
    if (Record* r = runner->Find(*this)) runner->TakeRotation(*r);
    return *this;
}

// False as soon as the target is gone, even before the next Update has marked the tween dead.
bool TweenHandle::IsActive() const {
    TweenRunner* runner = RunnerOf(*this);
    if (!runner) return false;
    Record* r = runner->Find(*this);
    return r && runner->IsActive(*r);
}

void TweenHandle::Kill(bool complete) const {
    TweenRunner* runner = RunnerOf(*this);
    if (!runner) return;
    if (Record* r = runner->Find(*this)) runner->Kill(*r, complete);
}

// ---- starts ------------------------------------------------------------------

namespace Tween {

TweenHandle LocalMove(SceneObject* obj, const glm::vec3& end, float duration) {
    if (!CheckObject(obj, "Tween::LocalMove")) return {};
    // The accessors keep this bare pointer. Passing the object as target is what protects it, as
    // the runner tests the target before it reads or writes.
    Transform* t = &obj->transform();
    return Start(
        "Tween::LocalMove", &obj->scene(), obj, [t] { return glm::vec4(t->localPosition(), 0.0f); },
        [t](const glm::vec4& v) { t->SetLocalPosition(glm::vec3(v)); }, glm::vec4(end, 0.0f),
        duration);
}

TweenHandle LocalMoveAxis(SceneObject* obj, Axis axis, float end, float duration) {
    if (!CheckObject(obj, "Tween::LocalMoveAxis")) return {};
    Transform* t = &obj->transform();
    const int a = static_cast<int>(axis);
    if (a < 0 || a > 2) {
        log::Error("Tween::LocalMoveAxis: axis {} out of range", a);
        return {};
    }
    return Start(
        "Tween::LocalMoveAxis", &obj->scene(), obj,
        [t, a] { return glm::vec4(t->localPosition()[a], 0, 0, 0); },
        [t, a](const glm::vec4& v) {
            // Reads the whole position afresh and changes one component, so tweens on different
            // axes of one object can run together without undoing each other.
            glm::vec3 p = t->localPosition();
            p[a] = v.x;
            t->SetLocalPosition(p);
        },
        glm::vec4(end, 0, 0, 0), duration);
}

TweenHandle Move(SceneObject* obj, const glm::vec3& end, float duration) {
    if (!CheckObject(obj, "Tween::Move")) return {};
    Transform* t = &obj->transform();
    return Start(
        "Tween::Move", &obj->scene(), obj, [t] { return glm::vec4(t->position(), 0.0f); },
        [t](const glm::vec4& v) { t->SetPosition(glm::vec3(v)); }, glm::vec4(end, 0.0f), duration);
}

namespace {
TweenHandle Rotate(const char* what, SceneObject* obj, const glm::vec3& to, float duration,
                   bool relative, AngleWrap wrap = AngleWrap::Shifted) {
    if (!CheckObject(obj, what)) return {};
    Transform* t = &obj->transform();
    TweenHandle h = Start(
        what, &obj->scene(), obj, [t] { return glm::vec4(t->localEulerAngles(), 0.0f); },
        [t](const glm::vec4& v) { t->SetLocalEulerAngles(glm::vec3(v)); }, glm::vec4(to, 0.0f),
        duration, Mode::Angles);
    // Can be set after Start because the wrap is first used in Begin, which runs on a later step.
    // The record is looked up again since a refused start leaves none.
    if (Record* r = Lookup(h)) r->exactAngles = wrap == AngleWrap::Exact;
    return relative ? h.SetRelative() : h;
}

TweenHandle ScaleTo(const char* what, SceneObject* obj, const glm::vec3& to, float duration,
                    Mode mode) {
    if (!CheckObject(obj, what)) return {};
    Transform* t = &obj->transform();
    return Start(
        what, &obj->scene(), obj, [t] { return glm::vec4(t->localScale(), 0.0f); },
        [t](const glm::vec4& v) { t->SetLocalScale(glm::vec3(v)); }, glm::vec4(to, 0.0f), duration,
        mode);
}
}  // namespace

TweenHandle LocalRotate(SceneObject* obj, const glm::vec3& end, float duration, AngleWrap wrap) {
    return Rotate("Tween::LocalRotate", obj, end, duration, false, wrap);
}

// The offset is added whole, with no wrapping, so 720 degrees makes two full turns.
TweenHandle LocalRotateRelative(SceneObject* obj, const glm::vec3& delta, float duration) {
    return Rotate("Tween::LocalRotateRelative", obj, delta, duration, true);
}

TweenHandle Scale(SceneObject* obj, const glm::vec3& end, float duration) {
    return ScaleTo("Tween::Scale", obj, end, duration, Mode::Plain);
}

TweenHandle ScaleUniform(SceneObject* obj, float end, float duration) {
    return ScaleTo("Tween::ScaleUniform", obj, glm::vec3(end), duration, Mode::Plain);
}

// `punch` is the largest offset from the current scale, not an end scale. The swings follow the
// eased progress: under the default OutQuad, half the duration is already at 0.75 of the curve, so
// they come faster at first.
TweenHandle PunchScale(SceneObject* obj, const glm::vec3& punch, float duration, int vibrato,
                       float elasticity) {
    TweenHandle h = ScaleTo("Tween::PunchScale", obj, punch, duration, Mode::Punch);
    if (Record* r = Lookup(h)) {
        // Below one half wave there would be no swing at all. Elasticity is held to 0..1, and a
        // non-finite one counts as 1.
        r->vibrato = static_cast<float>(vibrato < 1 ? 1 : vibrato);
        r->elasticity = std::isfinite(elasticity) ? glm::clamp(elasticity, 0.0f, 1.0f) : 1.0f;
    }
    return h;
}

// The getter is called once, when the tween starts, and the setter on each write. With a null
// target the tween belongs to the current scene, and nothing but its end, a kill or the end of its
// runner stops it, so what the functions capture has to live that long.
TweenHandle To(Object* target, Callable<float()> getter, Callable<void(float)> setter, float end,
               float duration) {
    if (!getter || !setter) {
        log::Error("Tween::To: getter and setter are both needed");
        return {};
    }
    return Start("Tween::To", nullptr, target,
                 Access(Typed<float>{std::move(getter), std::move(setter)}), Widen(end), duration);
}

TweenHandle To(Object* target, Callable<glm::vec2()> getter, Callable<void(glm::vec2)> setter,
               const glm::vec2& end, float duration) {
    if (!getter || !setter) {
        log::Error("Tween::To: getter and setter are both needed");
        return {};
    }
    return Start("Tween::To", nullptr, target,
                 Access(Typed<glm::vec2>{std::move(getter), std::move(setter)}), Widen(end),
                 duration);
}

TweenHandle To(Object* target, Callable<glm::vec3()> getter, Callable<void(glm::vec3)> setter,
               const glm::vec3& end, float duration) {
    if (!getter || !setter) {
        log::Error("Tween::To: getter and setter are both needed");
        return {};
    }
    return Start("Tween::To", nullptr, target,
                 Access(Typed<glm::vec3>{std::move(getter), std::move(setter)}), Widen(end),
                 duration);
}

TweenHandle To(Object* target, Callable<glm::vec4()> getter, Callable<void(glm::vec4)> setter,
               const glm::vec4& end, float duration) {
    if (!getter || !setter) {
        log::Error("Tween::To: getter and setter are both needed");
        return {};
    }
    return Start("Tween::To", nullptr, target,
                 Access(Typed<glm::vec4>{std::move(getter), std::move(setter)}), end, duration);
}

TweenHandle Value(float from, float to, float duration, Callable<void(float)> onUpdate) {
    if (!onUpdate) {
        log::Error("Tween::Value: no update function");
        return {};
    }
    // Start checks only the end value, so the start has to be checked here.
    if (!std::isfinite(from)) {
        log::Error("Tween::Value: start value is not finite");
        return {};
    }
    TweenHandle h = Start("Tween::Value", nullptr, nullptr,
                          Access(Typed<float>{nullptr, std::move(onUpdate)}), Widen(to), duration);
    // Stored directly as there is no getter to read it from. With SetRelative the end becomes from
    // + to: 5 and 3 run from 5 to 8. Having no target, this tween is not reached by killing an
    // object's tweens, only through its handle.
    if (Record* r = Lookup(h)) r->start = glm::vec4(from, 0, 0, 0);
    return h;
}

// Goes through the runners of all scenes, since a target's tweens need not be in the scene it
// belongs to, and returns how many were killed. Null kills nothing, not the tweens without a
// target.
int Kill(Object* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    // Copy: a completion callback may make the first tween of another scene. Few scenes run
    // at once, so the copy stays on the stack.
    constexpr size_t kOnStack = 8;
    TweenRunner* onStack[kOnStack];
    std::vector<TweenRunner*> onHeap;
    TweenRunner** runners = onStack;
    const size_t count = g_runners.size();
    if (count > kOnStack) {
        onHeap = g_runners;
        runners = onHeap.data();
    } else {
        std::copy(g_runners.begin(), g_runners.end(), onStack);
    }
    // Each runner is looked for again before use because a completion callback may have destroyed
    // it since the copy was made.
    for (size_t i = 0; i < count; ++i)
        if (std::find(g_runners.begin(), g_runners.end(), runners[i]) != g_runners.end())
            n += runners[i]->KillTarget(target, complete);
    return n;
}

void Kill(TweenHandle handle, bool complete) {
    handle.Kill(complete);
}

bool IsActive(TweenHandle handle) {
    return handle.IsActive();
}

// Meant to be called ahead of play: it also makes the scene's runner if there is none, so that the
// first start need not.
void KeepRoom(Scene& scene, size_t spare) {
    RunnerFor(scene).KeepRoom(spare);
    // Most callbacks fit inside their Callable; the larger captures of a spare few do not.
    detail::KeepCallableRoom(spare * 32);
}

// A scene without a runner counts as 0. Waiting tweens are included, those whose target is gone
// are not.
int ActiveCount(Scene& scene) {
    TweenRunner* r = scene.FindService<TweenRunner>();
    return r ? r->ActiveCount() : 0;
}

// Maps progress to eased progress. The ends are answered before the switch, so the curves start at
// exactly 0 and finish at exactly 1 whatever their formulas round to. In between, the Back and
// Elastic curves leave the range 0..1.
float Evaluate(Ease ease, float t) {
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - portable::Cos(t * kPi * 0.5f);
        case Ease::OutSine:
            return portable::Sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            return -(portable::Cos(kPi * t) - 1.0f) * 0.5f;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad:
            // The InOut curves join two half-size pieces at (0.5, 0.5). Here t = 0.25 gives 0.125
            // and t = 0.75 gives 1 - 0.25 / 2 = 0.875.
            return t < 0.5f ? 2.0f * t * t : 1.0f - portable::Pow(-2.0f * t + 2.0f, 2.0f) * 0.5f;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1.0f - portable::Pow(1.0f - t, 3.0f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4.0f * t * t * t
                            : 1.0f - portable::Pow(-2.0f * t + 2.0f, 3.0f) * 0.5f;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1.0f - portable::Pow(1.0f - t, 4.0f);
        case Ease::InOutQuart:
            return t < 0.5f ? 8.0f * t * t * t * t
                            : 1.0f - portable::Pow(-2.0f * t + 2.0f, 4.0f) * 0.5f;
        case Ease::InBack:
            return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            // Measured back from the end, so u runs from -1 to 0. At t = 0.5 the cubic term is
            // about -0.338 and the square term 0.425, giving about 1.088, past the end before
            // settling on 1.
            float u = t - 1.0f;
            return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack: {
            constexpr float c = kBack * 1.525f;
            if (t < 0.5f) {
                float u = 2.0f * t;
                return u * u * ((c + 1.0f) * u - c) * 0.5f;
            }
            float u = 2.0f * t - 2.0f;
            return (u * u * ((c + 1.0f) * u + c) + 2.0f) * 0.5f;
        }
        case Ease::InElastic: {
            constexpr float c = 2.0f * kPi / 3.0f;
            return -portable::Exp2(10.0f * t - 10.0f) * portable::Sin((10.0f * t - 10.75f) * c);
        }
        case Ease::OutElastic: {
            constexpr float c = 2.0f * kPi / 3.0f;
            // A sine with a period of 0.3 in t around 1, shrinking by half for every 0.1 of
            // progress. Near t = 0 it is at -1 with full strength, so the curve starts from 0.
            return portable::Exp2(-10.0f * t) * portable::Sin((10.0f * t - 0.75f) * c) + 1.0f;
        }
        case Ease::InOutElastic: {
            constexpr float c = 2.0f * kPi / 4.5f;
            // Shared by both halves. At t = 0.5 the angle is -1.125 * c, a quarter turn back, so s
            // is -1 and both formulas give 0.5.
            float s = portable::Sin((20.0f * t - 11.125f) * c);
            return t < 0.5f ? -portable::Exp2(20.0f * t - 10.0f) * s * 0.5f
                            : portable::Exp2(-20.0f * t + 10.0f) * s * 0.5f + 1.0f;
        }
        case Ease::InBounce:
            // The same bounces played backwards and upside down, so they come at the start.
            return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f
                            : (1.0f + OutBounce(2.0f * t - 1.0f)) * 0.5f;
        case Ease::kCount:
            break;
    }
    // A value that matches no curve behaves as linear.
    return t;
}

}  // namespace Tween

}  // namespace engine
