#pragma once
// Private to platform/physics: the library-side state behind Rigidbody and Collider.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;
struct BodyState;

/// User data of every collision object: who it belongs to and how it filters.
struct Handle {
    Collider* collider = nullptr;  ///< set on a collider's own object (statics, triggers)
    BodyState* body = nullptr;     ///< the body (own compound) or the body a trigger rides on
    int layer = 0;
    bool trigger = false;
    bool dynamic = false;    ///< a non-kinematic body's compound
    bool shapeless = false;  ///< a body without solid colliders: collides with nothing
};

/// Scaled shape dimensions: sphere (r), box (half extents), capsule (r, cylinder, axis).
struct ShapeKey {
    int kind = -1;
    glm::vec3 dims{0.0f};
    bool operator==(const ShapeKey&) const = default;
};

struct ColliderState {
    Collider* owner = nullptr;
    BodyState* attached = nullptr;  ///< body it belongs to, once placed
    bool placed = false;            ///< attachment resolved by the last sync
    SceneObject* parent = nullptr;  ///< the object's parent when placed (re-parenting re-places)
    std::unique_ptr<btCollisionShape> shape;
    ShapeKey key;
    // Own object (static colliders and triggers).
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    glm::vec3 lastPos{0.0f};
    glm::quat lastRot{1, 0, 0, 0};
    Handle handle;
    // Compound child (solid colliders of a body).
    glm::vec3 localPos{0.0f};
    glm::quat localRot{1, 0, 0, 0};
    bool warned = false;                ///< bad size already reported
    ColliderState* nextFree = nullptr;  ///< kept for the next collider while unused
};

/// Blocks for bodies and their states (Rigidbody::operator new).
void* TakeBodyBlock(std::size_t size);
void GiveBodyBlock(void* p, std::size_t size) noexcept;

struct BodyState {
    static void* operator new(std::size_t size) { return TakeBodyBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { GiveBodyBlock(p, size); }

    Rigidbody* owner = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  ///< shape while it has no solid collider
    std::unique_ptr<btRigidBody> body;
    bool inWorld = false;
    bool shapeDirty = true;
    std::vector<ColliderState*> children;  ///< solid colliders, in compound order
    glm::vec3 com{0.0f};                   ///< centre of mass in the object's frame (unscaled axes)
    glm::vec3 inertia{1.0f};
    Handle handle;
    // Values last applied from the component.
    float mass = -1, drag = -1, angularDrag = -1;
    bool useGravity = true, isKinematic = false;
    uint32_t constraints = 0xffffffffu;
    int layer = -1;
    bool massWarned = false;
    // Pose bookkeeping.
    glm::vec3 lastPos{0.0f};
    glm::quat lastRot{1, 0, 0, 0};
    bool hasLastPose = false;
    bool hasMovePos = false, hasMoveRot = false;
    glm::vec3 movePos{0.0f};
    glm::quat moveRot{1, 0, 0, 0};
    glm::vec3 frozenPos{0.0f};
};

inline btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

}  // namespace engine
