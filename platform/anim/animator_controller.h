#pragma once
// Animator controllers: the parameters and the state machine an Animator runs.
// A controller file ("Anims/Walker" is Anims/Walker.controller.json):
//   {"clips": "@Anims/Walker",
//    "parameters": [{"name": "Moving", "type": "bool"}, {"name": "Jump", "type": "trigger"},
//                   {"name": "Pace", "type": "float", "default": 1}],
//    "defaultState": "Idle",
//    "states": [{"name": "Idle", "clip": "Idle"},
//               {"name": "Walk", "clip": "Walk", "speed": 1.2, "speedParameter": "Pace",
//                "transitions": [{"to": "Idle", "conditions": [{"parameter": "Moving",
//                                 "equals": false}], "exitTime": 1, "duration": 0.15}]}],
//    "anyState": [{"to": "Jump", "conditions": [{"parameter": "Jump"}], "duration": 0.05}]}
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation_clip.h"
#include "platform/assets/asset.h"

namespace engine {

/// Kind of an animator parameter.
enum class AnimParamType : uint8_t { Bool, Trigger, Float };

/// A declared parameter and its starting value (bools and triggers: 0 or 1).
struct AnimParamDef {
    std::string name;                          ///< unique within the controller
    AnimParamType type = AnimParamType::Bool;  ///< decides which calls and tests apply
    float defaultValue = 0;                    ///< bools and triggers: 0 or 1
};

/// Test made on one parameter.
enum class AnimConditionMode : uint8_t { IsTrue, IsFalse, TriggerSet, Greater, Less };

/// One condition of a transition; every condition must hold for it to be taken.
struct AnimCondition {
    int parameter = -1;  ///< index into the controller's parameters
    AnimConditionMode mode = AnimConditionMode::IsTrue;
    float threshold = 0;  ///< Greater and Less compare the float parameter with it
};

/// A way out of a state (or out of any state).
struct AnimTransition {
    int target = -1;  ///< index into the controller's states
    std::vector<AnimCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;                ///< normalized state time the transition waits for
    float duration = 0;                ///< cross-fade in seconds
    bool canTransitionToSelf = false;  ///< any-state transitions only
};

/// What a curve drives: a node by path from the animated object, and one of its properties.
struct AnimBinding {
    std::string path;                                ///< as in the curves
    AnimProperty property = AnimProperty::Position;  ///< as in the curves
};

/// One state: the clip it plays, its speed and its transitions.
struct AnimState {
    std::string name;                         ///< unique within the controller
    const AnimationClip* clip = nullptr;      ///< null: the state holds the rest pose
    float speed = 1;                          ///< multiplies the animator's speed
    int speedParameter = -1;                  ///< float parameter multiplying the speed, or -1
    std::vector<AnimTransition> transitions;  ///< checked in order, the first that holds wins
    std::vector<int> curveBindings;           ///< per curve of `clip`, its index in `bindings`
};

/// A controller file: parameters, states, any-state transitions, and every animated
/// (path, property) pair of its clips, so animators resolve them once.
class AnimatorController : public Asset {
  public:
    std::vector<AnimParamDef> parameters;  ///< in declaration order
    std::vector<AnimState> states;         ///< in declaration order
    std::vector<AnimTransition> anyState;  ///< checked before the current state's own
    int defaultState = 0;                  ///< where every animator starts
    std::vector<AnimBinding> bindings;     ///< each animated (path, property) pair once
    std::vector<std::shared_ptr<AnimationClipSet>> clipSets;  ///< keeps the clips alive

    /// Index of a state or parameter by name, or -1.
    int FindState(std::string_view name) const;
    int FindParameter(std::string_view name) const;
    /// Reads a controller's JSON; `path` is its asset path (the default clip file), `file`
    /// names it in messages. Bad keys are reported and loading goes on with defaults.
    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& j,
                                                        const std::string& path,
                                                        const std::string& file);
};

}  // namespace engine
