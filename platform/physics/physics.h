#pragma once
// Rigid bodies and colliders over the physics library. Designer-set values are plain
// fields: the world reads them before each step, so changing one at run time takes effect
// on the next step.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>

#include "platform/physics/contact.h"
#include "platform/scene/component.h"

namespace engine {

class PhysicsWorld;
struct BodyState;
struct ColliderState;

/// How AddForce and AddTorque apply their vector.
enum class ForceMode : int32_t {
    Force = 0,           ///< newtons over the next step (mass matters)
    Acceleration = 5,    ///< metres per second squared over the next step (mass ignored)
    Impulse = 1,         ///< an instant change of momentum (mass matters)
    VelocityChange = 2,  ///< an instant change of velocity (mass ignored)
};

/// Axes a body may not move or turn along (world axes); values combine as bits.
enum RigidbodyConstraints : uint32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

/// A simulated body; the colliders on its object and on descendants without a body of
/// their own are its shape.
class Rigidbody : public Component {
  public:
    Rigidbody();
    ~Rigidbody() override;

    // A body and its library state come from blocks kept by size, so a body made during play
    // (a weapon thrown away) takes no heap allocation once room was kept or one was destroyed.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    /// Room for `bodies` more bodies than were ever alive at once (a level's start).
    static void KeepRoom(std::size_t bodies);

    /// Kilograms; zero, negative or non-finite values are warned about and clamped.
    float mass = 1.0f;
    /// Linear drag: the velocity loses drag × Δt of itself every step.
    float drag = 0.0f;
    /// Angular drag, as drag for the angular velocity.
    float angularDrag = 0.05f;
    bool useGravity = true;
    /// Moved only by its transform (a teleport) or by MovePosition/MoveRotation (a sweep
    /// that pushes dynamic bodies).
    bool isKinematic = false;
    /// RigidbodyConstraints bits.
    uint32_t constraints = kFreezeNone;

    /// World velocity in units per second (zero before the body is in a world).
    glm::vec3 velocity() const;
    /// Sets the velocity; frozen axes stay at zero; non-finite values are refused.
    void SetVelocity(const glm::vec3& v);
    /// World angular velocity in radians per second.
    glm::vec3 angularVelocity() const;
    void SetAngularVelocity(const glm::vec3& w);

    /// Adds a force at the centre of mass; non-finite values are refused with a warning.
    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    /// Adds a force expressed in the body's local axes.
    void AddRelativeForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    /// Adds a torque (world axes).
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);
    /// Adds a force at a world point (also turns the body).
    void AddForceAtPosition(const glm::vec3& f, const glm::vec3& point,
                            ForceMode mode = ForceMode::Force);

    /// Moves the body to `p` during the next step (kinematic bodies sweep and push).
    void MovePosition(const glm::vec3& p);
    /// Turns the body to `q` during the next step.
    void MoveRotation(const glm::quat& q);
    /// Pose of the body (its object's world pose).
    glm::vec3 position() const;
    glm::quat rotation() const;

    /// Whether the body is in a physics world now.
    bool simulated() const { return state_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    BodyState* state_ = nullptr;
};

/// Base of the collider shapes.
class Collider : public Component {
  public:
    Collider();
    ~Collider() override;

    /// Reports overlaps (OnTriggerEnter/Exit) instead of colliding.
    bool isTrigger = false;
    /// Centre of the shape in the object's local space.
    glm::vec3 center{0.0f};
    /// Friction coefficient; the two sides of a contact average theirs.
    float friction = 0.6f;
    /// Restitution from 0 (no bounce) to 1; the two sides average theirs.
    float bounciness = 0.0f;

    /// The body this collider belongs to, or null for a static collider.
    Rigidbody* attachedRigidbody() const;
    /// Whether the collider is in a physics world now.
    bool simulated() const { return state_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

  protected:
    friend class PhysicsWorld;
    enum class Kind { Sphere, Box, Capsule };
    virtual Kind kind() const = 0;
    PhysicsWorld* world_ = nullptr;
    ColliderState* state_ = nullptr;
};

/// A ball of `radius` (scaled by the object's largest scale axis).
class SphereCollider : public Collider {
  public:
    float radius = 0.5f;

  protected:
    Kind kind() const override { return Kind::Sphere; }
};

/// A box of `size` (full extents, scaled by the object's scale).
class BoxCollider : public Collider {
  public:
    glm::vec3 size{1.0f};

  protected:
    Kind kind() const override { return Kind::Box; }
};

/// A capsule of `radius` and total `height` along `direction` (0 X, 1 Y, 2 Z).
class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

  protected:
    Kind kind() const override { return Kind::Capsule; }
};

/// Scene-wide physics settings of the current scene.
namespace Physics {
/// Turns collisions and trigger reports between two layers off (ignore) or back on.
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
/// Whether layers `a` and `b` are set to ignore each other.
bool GetIgnoreLayerCollision(int layerA, int layerB);
/// World gravity (default (0, -9.81, 0)).
void SetGravity(const glm::vec3& g);
glm::vec3 gravity();
}  // namespace Physics

}  // namespace engine
