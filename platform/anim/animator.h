#pragma once
// Animator: runs a controller's state machine on its object and the children its clips
// name, once per frame in Update (after the game's components) with scaled time.
// In a template: {"type": "Animator", "controller": "@Anims/Walker", "speed": 1}.
// The animator owns every (node, property) pair its controller's clips animate: each frame
// it writes them from the current clip, or from their rest pose (their values when the
// animator bound them) in states whose clip leaves them alone.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/anim/animator_controller.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace engine {

class SceneObject;

/// The animator component; see the top of this file.
class Animator : public Component {
  public:
    /// Ticks in Update.
    Animator();

    /// After the game's components, so parameters they set apply in the same frame.
    int ExecutionOrder() const override { return 100; }

    /// Designer-set: the state machine to run ("@Anims/Walker").
    std::shared_ptr<AnimatorController> controller;
    /// Playback speed of every state (negative or non-finite values play as 0).
    float speed = 1;

    /// Swaps the controller: the old pose goes back to rest, the new one starts fresh.
    void SetController(std::shared_ptr<AnimatorController> c);

    /// Parameters. Unknown names and wrong kinds warn once per name and do nothing.
    void SetBool(std::string_view name, bool value);
    /// A bool's value; also reads whether a trigger is set.
    bool GetBool(std::string_view name) const;
    /// Sets a trigger until a transition that tests it is taken, or ResetTrigger.
    void SetTrigger(std::string_view name);
    /// Clears a trigger that no transition took.
    void ResetTrigger(std::string_view name);
    /// Sets a float parameter; non-finite values are refused.
    void SetFloat(std::string_view name, float value);
    /// A float parameter's value.
    float GetFloat(std::string_view name) const;

    /// Jumps to a state at a normalized time, without a cross-fade.
    void Play(std::string_view state, float normalizedTime = 0);
    /// Goes to a state, fading from the current pose over `duration` seconds.
    void CrossFade(std::string_view state, float duration);
    /// The current state's name ("" without a controller), and whether it is `state`.
    const std::string& CurrentStateName() const;
    /// Time in the current state over its clip's length (grows past 1 on each loop).
    float NormalizedTime() const;
    /// True while a cross-fade into the current state is still blending.
    bool IsInTransition() const { return fading_; }

    /// Advances the state by the frame's scaled time, fires events, takes a transition and
    /// writes the pose.
    void Update() override;

  private:
    struct Binding {
        Ref<SceneObject> node;  ///< empty when the path was not found
        AnimProperty property = AnimProperty::Position;
        glm::vec3 restValue{0.0f};
        glm::quat restRotation{1, 0, 0, 0};
    };
    struct Pose {
        glm::vec3 value{0.0f};
        glm::quat rotation{1, 0, 0, 0};
    };

    void EnsureBound();
    void Bind();
    void Resolve();
    void RestoreRest();
    void Enter(int state, double time, float fade);
    int Param(std::string_view name, AnimParamType a, AnimParamType b, const char* op) const;
    void WarnOnce(std::string_view what, std::string_view name) const;
    float StateRate() const;
    /// Fires the current clip's events in [from, to); false when a call changed the state,
    /// the animator or its object.
    bool FireEvents(double from, double to);
    bool Fire(const AnimationEventKey& e);
    bool ExitTimeReached(const AnimTransition& t, double from, double to) const;
    bool ConditionsHold(const AnimTransition& t) const;
    void Take(const AnimTransition& t);
    void EvaluateTransitions(double from, double to);
    void ApplyPose();

    std::shared_ptr<AnimatorController> bound_;  ///< controller the state below belongs to
    std::vector<float> params_;
    std::vector<Binding> bindings_;
    std::vector<Pose> pose_;      ///< last pose written
    std::vector<Pose> snapshot_;  ///< pose a cross-fade starts from
    std::vector<Pose> target_;    ///< scratch: the current state's pose
    mutable std::vector<std::string> warned_;
    int state_ = -1;
    double time_ = 0;  ///< seconds in the current state, unwrapped across loops
    float fadeDuration_ = 0, fadeElapsed_ = 0;
    uint64_t serial_ = 0;  ///< bumped on every state change
    bool fading_ = false;
    bool endFired_ = false;  ///< a one-shot clip's end events have fired
};

}  // namespace engine
