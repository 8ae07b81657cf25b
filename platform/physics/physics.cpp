/*
 * Carries the calls made on bodies and colliders over to Bullet, and registers their fields by
 * name. Enabling a component adds it to its scene's PhysicsWorld; disabling or destroying it takes
 * it out. Until a body has its state, velocities read as zero and setters do nothing. Velocity and
 * force calls refresh the body through the world first, then refuse values that are not finite and
 * skip kinematic bodies, while moves are only stored as targets. Memory for bodies comes from a
 * block pool that can be filled ahead of play.
 */
#include "platform/physics/physics.h"

#include <cmath>

#include "platform/log/log.h"
#include "platform/memory/block_pool.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

PJ_REGISTER_ENUM(ForceMode, {{"Force", ForceMode::Force},
                             {"Acceleration", ForceMode::Acceleration},
                             {"Impulse", ForceMode::Impulse},
                             {"VelocityChange", ForceMode::VelocityChange}});
PJ_REGISTER(Rigidbody, void) {
    t.Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("constraints", &Rigidbody::constraints);
}
PJ_REGISTER(Collider, void) {
    t.Field("isTrigger", &Collider::isTrigger)
        .Field("center", &Collider::center)
        .Field("friction", &Collider::friction)
        .Field("bounciness", &Collider::bounciness);
}
PJ_REGISTER(SphereCollider, Collider) {
    t.Field("radius", &SphereCollider::radius);
}
PJ_REGISTER(BoxCollider, Collider) {
    t.Field("size", &BoxCollider::size);
}
PJ_REGISTER(CapsuleCollider, Collider) {
    t.Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
}

namespace {
bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// True means refused, so callers return on it. One NaN or infinity let into a body would spread
// through the solver's sums to whatever it touches; the warning names the object's path so the
// caller can be found.
bool Refuse(const Component* c, const char* what, const glm::vec3& v) {
    if (Finite(v)) return false;
    log::Warn("Rigidbody on {}: {} ({}, {}, {}) refused: not finite", c->object().Path(), what, v.x,
              v.y, v.z);
    return true;
}
}  // namespace

// ---- Rigidbody -------------------------------------------------------------------

namespace {
// Blocks by size class of 16 bytes, up to 1 kB. Bodies are made on the game thread only.
BlockPool<16, 64> g_bodyBlocks;
// 40 becomes 48, and 32 stays 32. This matches the pool's size classes, so KeepRoom asks for what
// the blocks really take.
constexpr std::size_t RoundedUp(std::size_t n) {
    return (n + 15) / 16 * 16;
}
}  // namespace

// With 64 classes of 16 bytes, sizes up to 1008 come from the pool; from 1009 on they go to the
// heap.
void* TakeBodyBlock(std::size_t size) {
    return g_bodyBlocks.Take(size);
}

// The size must be the one the block was taken with: the pool stores none and picks the free list
// by it.
void GiveBodyBlock(void* p, std::size_t size) noexcept {
    g_bodyBlocks.Give(p, size);
}

void* Rigidbody::operator new(std::size_t size) {
    return TakeBodyBlock(size);
}

void Rigidbody::operator delete(void* p, std::size_t size) noexcept {
    GiveBodyBlock(p, size);
}

// Counts two blocks for a body, the component and its state. Were they 200 and 100 bytes, a body
// would take 208 + 112 = 320, and ten bodies 3200.
void Rigidbody::KeepRoom(std::size_t bodies) {
    g_bodyBlocks.KeepRoom(bodies * (RoundedUp(sizeof(Rigidbody)) + RoundedUp(sizeof(BodyState))));
}

Rigidbody::Rigidbody() = default;

// Covers a body destroyed while still in a world, which would otherwise be left with a pointer to
// it.
Rigidbody::~Rigidbody() {
    if (world_) world_->RemoveBody(this);
}

void Rigidbody::OnEnable() {
    PhysicsWorld::Of(scene()).AddBody(this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->RemoveBody(this);
}

glm::vec3 Rigidbody::velocity() const {
    return state_ ? ToGlm(state_->body->getLinearVelocity()) : glm::vec3(0.0f);
}

// Refresh comes before the state_ test, so the checks see the body as Refresh leaves it. The
// linear factor is 0 on a frozen axis: (3, 5, 0) with y frozen becomes (3, 0, 0). A value that is
// not finite is logged even on a kinematic body, which otherwise ignores the call silently.
void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (world_) world_->Refresh(this);
    if (!state_ || Refuse(this, "velocity", v)) return;
    if (isKinematic) return;
    btRigidBody* b = state_->body.get();
    // Frozen axes stay still even when the velocity is set directly.
    b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
}

glm::vec3 Rigidbody::angularVelocity() const {
    return state_ ? ToGlm(state_->body->getAngularVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (world_) world_->Refresh(this);
    if (!state_ || Refuse(this, "angular velocity", w)) return;
    if (isKinematic) return;
    btRigidBody* b = state_->body.get();
    // Bullet's setter stores what it is given, so the factor that holds frozen axes still has to
    // be applied here.
    b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
}

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    if (world_) world_->Refresh(this);
    if (!state_ || Refuse(this, "force", f) || isKinematic) return;
    btRigidBody* b = state_->body.get();
    // Bullet keeps the inverse mass, 0 for a body that forces cannot move; m is then 0 rather than
    // infinite.
    float m = b->getInvMass() > 0 ? 1.0f / b->getInvMass() : 0.0f;
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(ToBt(f));
            break;
        case ForceMode::Acceleration:
            // Bullet divides by the mass when it integrates, so multiplying first cancels it: an
            // acceleration of 3 on mass 2 is passed as force 6 and gives 3 again.
            b->applyCentralForce(ToBt(f * m));
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(ToBt(f));
            break;
        case ForceMode::VelocityChange:
            // Takes effect at once and without the mass. Setting the velocity bypasses the linear
            // factor that the force and impulse calls apply, so it is multiplied in by hand.
            b->setLinearVelocity(b->getLinearVelocity() + ToBt(f) * b->getLinearFactor());
            break;
    }
}

// Turns the vector from the body's axes to world axes; AddForce then does the checks.
void Rigidbody::AddRelativeForce(const glm::vec3& f, ForceMode mode) {
    AddForce(transform().rotation() * f, mode);
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    if (world_) world_->Refresh(this);
    if (!state_ || Refuse(this, "torque", t) || isKinematic) return;
    btRigidBody* b = state_->body.get();
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(ToBt(t));
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(ToBt(t));
            break;
        case ForceMode::Acceleration:
        case ForceMode::VelocityChange: {
            // Mass-independent modes scale by the inertia about each local axis.
            btMatrix3x3 basis = b->getWorldTransform().getBasis();
            // The transpose of a rotation is its inverse, so this takes the torque into the body's
            // axes, where the inertia is one number per axis. An inverse inertia of 0.5 turns a
            // request of 3 into 6, which Bullet scales back to 3. An inverse of 0 gives 0 instead
            // of a division by zero.
            btVector3 local = basis.transpose() * ToBt(t);
            btVector3 inv = b->getInvInertiaDiagLocal();
            for (int i = 0; i < 3; ++i)
                local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
            btVector3 worldT = basis * local;
            if (mode == ForceMode::Acceleration)
                b->applyTorque(worldT);
            else
                b->applyTorqueImpulse(worldT);
            break;
        }
    }
}

void Rigidbody::AddForceAtPosition(const glm::vec3& f, const glm::vec3& point, ForceMode mode) {
    if (world_) world_->Refresh(this);
    if (!state_ || Refuse(this, "force", f) || Refuse(this, "force point", point) || isKinematic)
        return;
    btRigidBody* b = state_->body.get();
    // Bullet wants the offset from the centre of mass, in world axes, not the point itself.
    btVector3 rel = ToBt(point) - b->getWorldTransform().getOrigin();
    float m = b->getInvMass() > 0 ? 1.0f / b->getInvMass() : 0.0f;
    switch (mode) {
        case ForceMode::Force:
            b->applyForce(ToBt(f), rel);
            break;
        case ForceMode::Acceleration:
            b->applyForce(ToBt(f * m), rel);
            break;
        case ForceMode::Impulse:
            b->applyImpulse(ToBt(f), rel);
            break;
        case ForceMode::VelocityChange:
            // Goes through an impulse, unlike AddForce, because the offset must also add spin. On
            // mass 2 a change of 3 is an impulse of 6, so the centre still gains 3.
            b->applyImpulse(ToBt(f * m), rel);
            break;
    }
}

// Only records the target; nothing moves during the call. A second call before the target is used
// replaces the first, and without a state the request is dropped.
void Rigidbody::MovePosition(const glm::vec3& p) {
    if (!state_ || Refuse(this, "position", p)) return;
    state_->hasMovePos = true;
    state_->movePos = p;
}

void Rigidbody::MoveRotation(const glm::quat& q) {
    // Refuse takes three numbers, so w is folded into x: a NaN or infinity in either leaves the
    // sum not finite. The warning therefore prints x + w as its first value.
    glm::vec3 probe(q.x + q.w, q.y, q.z);
    if (!state_ || Refuse(this, "rotation", probe)) return;
    state_->hasMoveRot = true;
    state_->moveRot = glm::normalize(q);
}

// Read from the transform, not from Bullet's body, so a target set by MovePosition does not show
// until the transform has been moved.
glm::vec3 Rigidbody::position() const {
    return transform().position();
}

glm::quat Rigidbody::rotation() const {
    return transform().rotation();
}

// ---- Collider --------------------------------------------------------------------

Collider::Collider() = default;

Collider::~Collider() {
    if (world_) world_->RemoveCollider(this);
}

void Collider::OnEnable() {
    PhysicsWorld::Of(scene()).AddCollider(this);
}

void Collider::OnDisable() {
    if (world_) world_->RemoveCollider(this);
}

// Once placed, the answer is the body the world attached this collider to, and null there means
// none. Before that it is worked out from the hierarchy: the nearest enabled body, starting at the
// collider's own object and going up through its parents.
Rigidbody* Collider::attachedRigidbody() const {
    if (state_ && state_->placed) return state_->attached ? state_->attached->owner : nullptr;
    for (SceneObject* o = &object(); o; o = o->parent())
        if (auto* rb = o->GetComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// ---- scene-wide settings ---------------------------------------------------------

namespace Physics {
// This and the functions below act on the world of whichever scene is current at the moment of the
// call.
void IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    PhysicsWorld::Of(Scene::Current()).IgnoreLayerCollision(layerA, layerB, ignore);
}
bool GetIgnoreLayerCollision(int layerA, int layerB) {
    return PhysicsWorld::Of(Scene::Current()).IgnoresLayerCollision(layerA, layerB);
}
void SetGravity(const glm::vec3& g) {
    PhysicsWorld::Of(Scene::Current()).SetGravity(g);
}
glm::vec3 gravity() {
    return PhysicsWorld::Of(Scene::Current()).gravity();
}
}  // namespace Physics

}  // namespace engine
