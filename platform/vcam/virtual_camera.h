#pragma once
// Virtual cameras: each one places itself (follow and look-at targets with damping, plus
// an optional noise stage); the brain on the real camera shows the live one of highest
// priority and blends when the live one changes.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"

namespace engine {

class SceneObject;

/// Where a camera is, where it looks and how wide it sees.
struct CameraState {
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    float fieldOfView = 60.0f;  ///< vertical, degrees
};

/// Smooth hand-held shake added to a virtual camera's output (never to its node).
class CameraNoise : public Component {
  public:
    /// Scales the amplitudes below (0: still).
    float amplitudeGain = 0.0f;
    /// Scales the frequency below.
    float frequencyGain = 0.0f;
    /// Largest offset along the camera's own axes, units.
    glm::vec3 positionAmplitude{0.1f, 0.1f, 0.0f};
    /// Largest tilt about the camera's own axes, degrees.
    glm::vec3 rotationAmplitude{1.0f, 1.0f, 0.5f};
    /// Base frequency in cycles per second.
    float frequency = 2.0f;

    /// Moves the noise along by `dt` seconds.
    void Advance(float dt);
    /// Current offsets (already scaled by the amplitude gain).
    glm::vec3 positionOffset() const;
    glm::vec3 rotationOffset() const;

  private:
    double phase_ = 0;
};

/// A camera placement the brain may show.
class VirtualCamera : public Component {
  public:
    /// Higher wins; among equals the one raised or enabled last.
    int priority = 10;
    /// Node whose position (plus followOffset) the camera moves to; none: it stays put.
    Ref<SceneObject> follow;
    /// Node the camera turns to; none: it keeps its node's rotation.
    Ref<SceneObject> lookAt;
    glm::vec3 followOffset{0.0f, 3.0f, -6.0f};
    /// Offset turned by the follow target's rotation (true) or in world axes.
    bool offsetInTargetSpace = false;
    /// Seconds to cover 99% of a follow change, per world axis (0: rigid).
    glm::vec3 followDamping{0.5f, 0.5f, 0.5f};
    glm::vec3 lookAtOffset{0.0f};
    /// Seconds to cover 99% of an aim change (0: rigid).
    float lookAtDamping = 0.3f;
    float fieldOfView = 60.0f;

    /// Sets the priority and counts as the most recent raise.
    void SetPriority(int p);
    void Follow(SceneObject* target) { follow = target; }
    void LookAt(SceneObject* target) { lookAt = target; }
    /// The noise stage on the same object, or null.
    CameraNoise* noise() const;

    /// Places the node for this frame (`dt` seconds); the first update after enabling snaps.
    void UpdateCamera(float dt);
    /// The output: the node's pose with the noise on top.
    CameraState State() const;
    /// Order of the last raise or enable, for ties.
    uint64_t raisedAt() const { return raisedAt_; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    uint64_t raisedAt_ = 0;
    bool snap_ = true;
};

/// Sits on the real camera's object and writes the shown state into its transform.
class CameraBrain : public Component {
  public:
    /// Blend length when the live camera changes, seconds of game time (0: cut).
    float blendTime = 0.8f;
    /// When the incoming camera follows a target, the blend swings around that target and
    /// keeps it in the picture instead of cutting straight across (position and aim).
    bool blendAroundTarget = false;

    /// The camera shown (or being blended to), or null.
    VirtualCamera* liveCamera() const { return live_.Alive(); }
    bool blending() const { return blendElapsed_ + 1e-5f < blendDuration_; }
    /// What was written last (the lens too: the renderer reads fieldOfView here).
    const CameraState& output() const { return output_; }

    /// Runs one update of `dt` seconds (the camera phase calls it every frame).
    void ManualUpdate(float dt);

    void OnEnable() override;
    void OnDisable() override;

  private:
    VirtualCamera* PickLive() const;
    int hook_ = 0;
    Ref<VirtualCamera> live_;
    Ref<VirtualCamera> from_;
    CameraState fromSnapshot_;
    float blendElapsed_ = 0, blendDuration_ = 0;
    CameraState output_;
    bool hasOutput_ = false;
};

/// The enabled virtual cameras of a scene, updated once per frame.
class VirtualCameraSet : public SceneService {
  public:
    explicit VirtualCameraSet(Scene& scene) : scene_(scene) {}
    void Add(VirtualCamera* c);
    void Remove(VirtualCamera* c);
    const std::vector<VirtualCamera*>& cameras() const { return cameras_; }
    uint64_t NextRaise() { return ++raise_; }
    /// Updates every camera once for the current frame (later calls in the frame do nothing).
    void UpdateAll(float dt);

  private:
    Scene& scene_;
    std::vector<VirtualCamera*> cameras_;
    std::vector<Ref<VirtualCamera>> held_;
    uint64_t raise_ = 0;
    int64_t updatedFrame_ = -1;
};

}  // namespace engine
