#pragma once
// Camera: a perspective view of the scene and the projections between world and screen.
// Screen positions are game-view pixels with the origin at the bottom-left corner.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

#include "platform/scene/component.h"

namespace engine {

/// What a camera draws before the scene.
enum class CameraClear { Sky, SolidColor, DepthOnly, Nothing };

/// A half line from `origin` along the unit `direction`.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0, 0, 1};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// Pure projection maths of a camera placement, shared by the component and tests.
struct CameraProjection {
    glm::mat4 view{1.0f};        ///< world to camera (left-handed, +z forward)
    glm::mat4 projection{1.0f};  ///< camera to clip space
    glm::vec2 viewport{1.0f};    ///< size in pixels

    /// A camera at `position` with `rotation`, vertical field of view in degrees.
    static CameraProjection Perspective(glm::vec3 position, glm::quat rotation, float fovDegrees,
                                        float nearPlane, float farPlane, glm::vec2 viewport);
    /// World to clip space.
    glm::mat4 viewProjection() const { return projection * view; }
    /// Pixel position (x, y) and distance in front of the camera (z; negative behind it).
    glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
    /// The world point at pixel (x, y), z units in front of the camera.
    glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;
    /// The ray from the eye through pixel `screen`.
    Ray ScreenPointToRay(glm::vec2 screen) const;
};

/// Perspective camera of its object (looks along its forward, +z).
class Camera : public Component {
  public:
    /// Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 500.0f;
    CameraClear clearFlags = CameraClear::Sky;
    glm::vec4 backgroundColor{0.43f, 0.78f, 1.0f, 1.0f};
    /// Cameras draw in ascending depth; the last one is on top.
    float depth = 0.0f;
    /// Layers drawn (bit n: layer n).
    uint32_t cullingMask = 0xFFFFFFFFu;

    /// Field of view drawn with: a camera brain's lens while it shows a virtual camera.
    float effectiveFieldOfView() const;
    /// The camera tagged "MainCamera", else the first enabled camera; null without one.
    static Camera* main();

    /// Size of the game view in pixels.
    glm::vec2 pixelSize() const;
    /// Width over height of the view.
    float aspect() const;
    /// The projection of the camera as it is placed now; the three below use it.
    CameraProjection projection() const;
    glm::vec3 WorldToScreenPoint(glm::vec3 world) const {
        return projection().WorldToScreenPoint(world);
    }
    glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const {
        return projection().ScreenToWorldPoint(screen);
    }
    Ray ScreenPointToRay(glm::vec2 screen) const { return projection().ScreenPointToRay(screen); }
    /// (0, 0) at the bottom-left of the view, (1, 1) at the top-right; z as for screen points.
    glm::vec3 WorldToViewportPoint(glm::vec3 world) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
