#pragma once
// Animation clips: keyframed local transforms of an object's children, plus timed events.
// A clip file holds named clips ("Anims/Walker" is Anims/Walker.anim.json):
//   {"clips": {"Walk": {"length": 0.8, "loop": true,
//     "curves": [{"path": "LegL", "property": "rotation", "interpolation": "smooth",
//                 "keys": [[0, [20, 0, 0]], [0.4, [-20, 0, 0]], [0.8, [20, 0, 0]]]}],
//     "events": [{"time": 0.2, "function": "MechaStep"}]}}}
#include <nlohmann/json.hpp>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset.h"

namespace engine {

/// The part of a child's local transform that a curve drives.
enum class AnimProperty : uint8_t { Position, Rotation, Scale };
/// How a curve moves between two keys: straight, or easing out of and into each key.
enum class AnimInterpolation : uint8_t { Linear, Smooth };

/// One key: a time in seconds and a value (position, Euler degrees, or scale).
struct Keyframe {
    float time = 0;
    glm::vec3 value{0.0f};
};

/// Keys of one property of one node, named by slash path from the animated object
/// ("" is the animated object itself).
struct AnimationCurve {
    std::string path;  ///< "Body/Arm"; "" for the animated object
    AnimProperty property = AnimProperty::Position;
    AnimInterpolation interpolation = AnimInterpolation::Linear;
    std::vector<Keyframe> keys;  ///< sorted by time, never empty

    /// Value at `t` seconds; held at the first and last key outside their range.
    glm::vec3 Sample(float t) const;
};

/// A named operation called at a clip time, with optional arguments.
struct AnimationEventKey {
    float time = 0;               ///< seconds into the clip
    std::string function;         ///< operation name registered with AnimationEvents
    std::string stringParameter;  ///< "string" in the file
    float floatParameter = 0;     ///< "float" in the file
    int intParameter = 0;         ///< "int" in the file
};

/// One clip: its curves, its events, its length and whether it loops.
struct AnimationClip {
    std::string name;   ///< its key in the clip file
    float length = 0;   ///< seconds; the last key or event time unless given
    bool loop = false;  ///< wraps around; otherwise holds the last pose
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEventKey> events;  ///< sorted by time, all within [0, length]
};

/// A clip file: named clips, loaded by path with the ".anim.json" extension.
class AnimationClipSet : public Asset {
  public:
    std::vector<AnimationClip> clips;  ///< never resized after loading: pointers stay valid

    /// Clip by name, or null.
    const AnimationClip* Find(std::string_view name) const;
    /// Reads a clip file's JSON; bad keys are reported naming `file` and the key, and
    /// loading goes on with defaults.
    static std::shared_ptr<AnimationClipSet> FromJson(const nlohmann::json& j,
                                                      const std::string& file);
};

}  // namespace engine
