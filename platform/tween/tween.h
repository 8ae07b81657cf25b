#pragma once
// Tweens: values driven over time by an easing curve, stepped once per frame in Phase::Tweens.
//   Tween::LocalMove(obj, {0, 1, 0}, 0.5f).SetEase(Ease::OutBack).OnComplete([] { ... });
// Every tween is a getter/setter pair bound to a target Object; the transform tweens are
// shorthands. A tween whose target is destroyed ends quietly, without its callback.
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/tween/callable.h"

namespace engine {

class Object;
class Scene;
class SceneObject;

/// Easing curves; OutQuad is the default of every tween.
enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    kCount
};

/// How a looping tween begins its next loop.
enum class LoopType : uint8_t {
    Restart,     ///< jumps back to the start value
    Yoyo,        ///< plays backwards, then forwards again
    Incremental  ///< continues from where the last loop ended, by the same change
};

/// How a rotation tween finds the shortest way round on each axis.
enum class AngleWrap : uint8_t {
    Shifted,  ///< into (-180, 180] through a shift by a half turn (rounds to the precision of 180)
    Exact     ///< into [-180, 180] by the exact remainder: a half turn keeps its sign
};

/// One axis of a vector.
enum class Axis : uint8_t { X, Y, Z };

/// A started tween, held by value. Settings chain on it; once the tween has ended (or its
/// scene is gone) every call is a harmless no-op.
class TweenHandle {
  public:
    /// An empty handle; every call on it does nothing.
    TweenHandle() = default;

    /// Easing curve (default OutQuad).
    TweenHandle SetEase(Ease ease) const;
    /// Seconds before the tween starts; its start value is read when the delay is over.
    TweenHandle SetDelay(float seconds) const;
    /// Number of loops (-1: forever) and how each new loop begins.
    TweenHandle SetLoops(int count, LoopType type = LoopType::Restart) const;
    /// Steps with unscaled frame time, so it runs while the time scale is 0.
    TweenHandle SetUnscaled(bool unscaled = true) const;
    /// Treats the end value as an offset from the start value (before the tween starts).
    TweenHandle SetRelative(bool relative = true) const;
    /// Runs once after the last loop; never for infinite loops or quiet ends.
    TweenHandle OnComplete(Callable<void()> fn) const;
    /// Runs after every step that wrote the value.
    TweenHandle OnUpdate(Callable<void()> fn) const;
    /// Makes this the one tween that writes its target's rotation: the tweens that took the
    /// same target's rotation before it run on but write nothing, also after this one ends, so
    /// an older, longer swing never takes the rotation back. Tweens that never took it are
    /// left alone.
    TweenHandle TakeRotation() const;

    /// True until the tween completes, is killed or loses its target.
    bool IsActive() const;
    /// Stops the tween; `complete` first jumps to the final value and runs the callback.
    void Kill(bool complete = false) const;

    /// Whether this handle ever referred to a tween (an invalid start returns an empty one).
    bool IsSet() const { return generation_ != 0; }
    /// Same tween (an empty handle equals only another empty one).
    friend bool operator==(const TweenHandle&, const TweenHandle&) = default;

  private:
    friend struct TweenAccess;
    TweenHandle(uint32_t owner, uint32_t index, uint32_t generation)
        : owner_(owner), index_(index), generation_(generation) {}
    uint32_t owner_ = 0;  // serial of the scene's tween runner
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

namespace Tween {

/// Local position to `end`.
TweenHandle LocalMove(SceneObject* obj, const glm::vec3& end, float duration);
/// One axis of the local position to `end`, leaving the other axes free.
TweenHandle LocalMoveAxis(SceneObject* obj, Axis axis, float end, float duration);
/// World position to `end`.
TweenHandle Move(SceneObject* obj, const glm::vec3& end, float duration);
/// Local Euler angles (degrees) to `end`, each axis along its shortest way round from where
/// it stands when the tween starts.
TweenHandle LocalRotate(SceneObject* obj, const glm::vec3& end, float duration,
                        AngleWrap wrap = AngleWrap::Shifted);
/// Local Euler angles by `delta` degrees from where they start, with no wrapping.
TweenHandle LocalRotateRelative(SceneObject* obj, const glm::vec3& delta, float duration);
/// Local scale to `end`.
TweenHandle Scale(SceneObject* obj, const glm::vec3& end, float duration);
/// Local scale to (`end`, `end`, `end`).
TweenHandle ScaleUniform(SceneObject* obj, float end, float duration);
/// Local scale shaken around its start by `punch`, `vibrato` swings with decaying amplitude
/// (`elasticity` 0..1: how far it swings back past the start), ending exactly at the start.
TweenHandle PunchScale(SceneObject* obj, const glm::vec3& punch, float duration, int vibrato = 10,
                       float elasticity = 1.0f);

/// Any value of `target` through a getter and a setter (a null target never ends by death).
TweenHandle To(Object* target, Callable<float()> getter, Callable<void(float)> setter, float end,
               float duration);
/// A 2-vector of `target`.
TweenHandle To(Object* target, Callable<glm::vec2()> getter, Callable<void(glm::vec2)> setter,
               const glm::vec2& end, float duration);
/// A 3-vector of `target`.
TweenHandle To(Object* target, Callable<glm::vec3()> getter, Callable<void(glm::vec3)> setter,
               const glm::vec3& end, float duration);
/// A 4-vector (colour) of `target`.
TweenHandle To(Object* target, Callable<glm::vec4()> getter, Callable<void(glm::vec4)> setter,
               const glm::vec4& end, float duration);
/// A float from `from` to `to`, handed to `onUpdate` each step; no target, current scene.
TweenHandle Value(float from, float to, float duration, Callable<void(float)> onUpdate);

/// Kills every tween aimed at `target`; returns how many. Without `complete` values stay put.
int Kill(Object* target, bool complete = false);
/// Kills one tween (same as handle.Kill).
void Kill(TweenHandle handle, bool complete = false);
/// Whether the tween is still running or waiting for its delay.
bool IsActive(TweenHandle handle);
/// Number of active tweens in `scene`.
int ActiveCount(Scene& scene);
/// Room for `spare` more tweens in `scene` than run now, and for callbacks with captures
/// too large for a Callable: a busier moment of play then starts them without allocating.
void KeepRoom(Scene& scene, size_t spare);
/// The easing curve at `t` (clamped to 0..1); exactly 0 at 0 and 1 at 1.
float Evaluate(Ease ease, float t);

}  // namespace Tween

}  // namespace engine
