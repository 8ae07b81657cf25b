#pragma once
// Scenery animators: components level designers put on decorative objects so they look
// alive (scrolling water and belts, treads and wheels that turn as their object moves,
// spinning propellers). No game code calls them; each acts every frame on its own object.
#include <glm/glm.hpp>

#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"

namespace popjoust {

/// Scrolls one material's main texture with the game time.
class UVscroll : public engine::Component {
  public:
    UVscroll() { EnableTicks(engine::kTickUpdate); }
    void Start() override;
    void Update() override;

    int32_t materialId = 0;
    float scrollSpeedX = 0.5f;
    float scrollSpeedY = 0.5f;
    engine::Ref<engine::Renderer> rend;
};

/// Moves the main texture of every textured material of a mesh renderer at a steady speed.
class ScrollOffsetTexture : public engine::Component {
  public:
    ScrollOffsetTexture() { EnableTicks(engine::kTickUpdate); }
    void Start() override;
    void Update() override;

    engine::Ref<engine::MeshRenderer> _meshRenderer;
    float _speedX = 0.1f;
    float _speedY = 0.1f;
    std::vector<std::shared_ptr<engine::Material>> _materials;
    bool _isMaterialsEmpty = false;
};

/// Scrolls a tread texture forwards or backwards while its vehicle moves.
class UVMoving : public engine::Component {
  public:
    UVMoving() { EnableTicks(engine::kTickUpdate); }
    void Start() override;
    void Update() override;

    float scrollSpeed = 0.0f;
    float offset = 0.0f;
    engine::Ref<engine::Renderer> rend;
    glm::vec3 OldPosition{0.0f};
    glm::vec3 NewPosition{0.0f};
    engine::Ref<engine::SceneObject> MainObject;
    engine::Ref<engine::SceneObject> RotationBase;
};

/// Turns four wheels about their own x axis while the object moves.
class WheelsRotate : public engine::Component {
  public:
    WheelsRotate() { EnableTicks(engine::kTickUpdate); }
    void Update() override;

    float SpeedRotate = 0.0f;
    glm::vec3 OldPosition{0.0f};
    glm::vec3 NewPosition{0.0f};
    engine::Ref<engine::SceneObject> Wheel_Front_L;
    engine::Ref<engine::SceneObject> Wheel_Front_R;
    engine::Ref<engine::SceneObject> Wheel_Back_L;
    engine::Ref<engine::SceneObject> Wheel_Back_R;
    engine::Ref<engine::SceneObject> RotationBase;
};

/// Spins its object about its own y axis.
class PropellersRotate : public engine::Component {
  public:
    PropellersRotate() { EnableTicks(engine::kTickUpdate); }
    void Update() override;

    float SpeedRotate = 0.0f;
};

/// +1 when `delta` points forwards along `base`'s local z (or there is no base), else -1.
float MoveDirection(const glm::vec3& delta, const engine::SceneObject* base);

}  // namespace popjoust
