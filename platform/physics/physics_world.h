#pragma once
// One physics world per scene: steps at each fixed step of scaled game time, then finds
// the contacts that began and ended and dispatches them to both sides.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>

#include "platform/scene/scene.h"

namespace engine {

class Rigidbody;
class Collider;

/// Counters of the last step, for tests and benchmarks.
struct PhysicsStats {
    int bodies = 0;            ///< bodies in the world
    int colliders = 0;         ///< colliders in the world
    int touchingPairs = 0;     ///< collider pairs in contact after the last step
    int eventsDispatched = 0;  ///< enter and exit events sent in the last step
};

/// The first collider a ray meets.
struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};   ///< world point where the ray enters the shape
    glm::vec3 normal{0.0f};  ///< surface normal there
    float distance = 0.0f;   ///< from the ray's origin along its direction
};

class PhysicsWorld : public SceneService {
  public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    /// The world of the object's scene, made on first use.
    static PhysicsWorld& Of(Scene& scene) { return scene.Service<PhysicsWorld>(); }

    void SetGravity(const glm::vec3& g);
    glm::vec3 gravity() const;
    /// Layer collision matrix (layers 0-31); a change applies from the next step.
    void IgnoreLayerCollision(int a, int b, bool ignore);
    bool IgnoresLayerCollision(int a, int b) const;
    bool LayersCollide(int a, int b) const { return !IgnoresLayerCollision(a, b); }

    /// Advances the simulation by `dt` and dispatches the contacts (the fixed-step hook
    /// calls it with the fixed step).
    void Step(float dt);
    /// Brings bodies and colliders in line with their components and transforms (before a
    /// step; tests call it to inspect the world without stepping).
    void Sync();
    const PhysicsStats& stats() const { return stats_; }
    /// Room for every body and collider of the scene, hidden ones included, and for
    /// `moreBodies` made later, in the world's lists and the library's (the broadphase's
    /// pairs, the solver's per-step lists), so that none grows to a new peak in play. A
    /// level's start calls it.
    void KeepRoom(size_t moreBodies = 0);

    /// The nearest collider (triggers included unless `hitTriggers` is false) on the layers
    /// of `layerMask` that the ray from `origin` along `direction` meets within
    /// `maxDistance`; brings the world in line with the scene first.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit& hit, uint32_t layerMask = 0xffffffffu, bool hitTriggers = true);

    // Called by the components.
    void AddBody(Rigidbody* b);
    void RemoveBody(Rigidbody* b);
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    /// Applies a body's changed fields now (before a push reads its mass).
    void Refresh(Rigidbody* b);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Scene& scene_;
    PhysicsStats stats_;
    int hook_ = 0;
};

}  // namespace engine
