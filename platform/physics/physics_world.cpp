/*
 * Mirrors the scene's rigid bodies and colliders into a Bullet world and carries the results back.
 * Solid colliders under a body become children of that body's compound shape, while static
 * colliders and triggers get a collision object of their own. Adding a component makes its state
 * and marks the structure dirty; Sync later decides who belongs to whom and copies changed fields
 * and transforms into the library. Step runs Sync, one library step, the write-back to transforms
 * and then the contact events, in that order, and Raycast also syncs before it queries. The states
 * are owned by Impl, and components hold plain pointers to them that are cleared before a state
 * goes away.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/log/check.h"
#include "platform/log/log.h"
#include "platform/math/portable.h"
#include "platform/physics/contact_tracker_internal.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_internal.h"
#include "platform/scene/scene_object.h"

namespace engine {
namespace {

// Replaces sizes that are not positive, and is the floor for scaled box sides and capsule radii,
// so a scale of zero cannot flatten those shapes to nothing.
constexpr float kMinSize = 0.001f;

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float CheckedSize(float v, Collider* c, ColliderState* s, const char* what) {
    if (std::isfinite(v) && v > 0) return v;
    // One flag serves all dimensions of a collider, so a box with three bad sides logs just the
    // first. KeyOf runs on every sync and would otherwise repeat the warning each step.
    if (!s->warned) {
        s->warned = true;
        log::Warn("{} on {}: {} {} is not positive, using {}", c->TypeName(), c->object().Path(),
                  what, v, kMinSize);
    }
    return kMinSize;
}

float MaxAbs(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}

// Reduces a collider to its kind and scaled dimensions. Comparing this key with the stored one is
// how Sync and RebuildShape notice a changed size or scale without building a shape.
ShapeKey KeyOf(Collider* c, ColliderState* s, const glm::vec3& scale) {
    ShapeKey k;
    if (auto* sp = ComponentCast<SphereCollider>(c)) {
        k.kind = 0;
        float r = CheckedSize(sp->radius, c, s, "radius");
        // A ball cannot be stretched, so the largest scale axis wins, sign dropped: radius 0.5 at
        // scale (1, -3, 2) gives 1.5.
        k.dims = glm::vec3(r * std::max(MaxAbs(scale.x, scale.y), std::fabs(scale.z)), 0, 0);
    } else if (auto* b = ComponentCast<BoxCollider>(c)) {
        k.kind = 1;
        glm::vec3 sz(CheckedSize(b->size.x, c, s, "size.x"), CheckedSize(b->size.y, c, s, "size.y"),
                     CheckedSize(b->size.z, c, s, "size.z"));
        // Stores half extents, as the box shape wants them. The absolute value handles mirrored
        // objects: size 2 at scale -1.5 gives 1.5.
        k.dims = glm::max(glm::abs(sz * scale) * 0.5f, glm::vec3(kMinSize * 0.5f));
    } else if (auto* cap = ComponentCast<CapsuleCollider>(c)) {
        k.kind = 2;
        // Out-of-range directions fall to the nearest axis, so 7 acts as Z; the clamp also keeps
        // `scale[axis]` within the vector.
        int axis = std::clamp(cap->direction, 0, 2);
        float r = CheckedSize(cap->radius, c, s, "radius");
        float h = CheckedSize(cap->height, c, s, "height");
        float sa = std::fabs(scale[axis]);
        // The radius follows the larger of the two scale axes across the capsule, while the height
        // follows the axis along it.
        float so = axis == 0 ? MaxAbs(scale.y, scale.z)
                             : (axis == 1 ? MaxAbs(scale.x, scale.z) : MaxAbs(scale.x, scale.y));
        float rr = std::max(r * so, kMinSize);
        // The total height includes both round caps, so they are taken off: height 2 with radius
        // 0.5 leaves a cylinder of 1. A height of 0.8 would leave -0.2, which becomes 0, a plain
        // ball.
        float cyl = std::max(0.0f, h * sa - 2 * rr);
        k.dims = glm::vec3(rr, cyl, static_cast<float>(axis));
    }
    return k;
}

std::unique_ptr<btCollisionShape> MakeShape(const ShapeKey& k) {
    switch (k.kind) {
        case 0:
            return std::make_unique<btSphereShape>(k.dims.x);
        case 1: {
            auto box = std::make_unique<btBoxShape>(ToBt(k.dims));
            float smallest = std::min({k.dims.x, k.dims.y, k.dims.z});
            // Limits the collision margin to a fifth of the smallest half extent, so a thin box is
            // not mostly margin: 0.1 gives 0.02, while 0.5 stays at the cap of 0.04.
            box->setMargin(std::min(0.04f, smallest * 0.2f));
            return box;
        }
        default: {
            // The capsule classes take the radius and the cylinder length without the caps, which
            // is just what KeyOf stored; the plain class lies along Y.
            int axis = static_cast<int>(k.dims.z);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(k.dims.x, k.dims.y);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(k.dims.x, k.dims.y);
            return std::make_unique<btCapsuleShape>(k.dims.x, k.dims.y);
        }
    }
}

// Weighs a body's children against each other in RebuildShape, which spreads the mass by volume.
// Overlapping children count their shared space twice.
float VolumeOf(const ShapeKey& k) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (k.kind) {
        case 0:
            return 4.0f / 3.0f * pi * k.dims.x * k.dims.x * k.dims.x;
        case 1:
            // The dimensions are half extents, so the full volume is 2 × 2 × 2 times their
            // product.
            return 8.0f * k.dims.x * k.dims.y * k.dims.z;
        default:
            // A capsule is its cylinder plus two half balls, which make one whole ball.
            return pi * k.dims.x * k.dims.x * k.dims.y +
                   4.0f / 3.0f * pi * k.dims.x * k.dims.x * k.dims.x;
    }
}

// Drag as the fraction of velocity lost per step (1 - drag * dt), expressed as the
// library's per-second damping factor.
float DampingFor(float drag, float dt) {
    // Written as a negation so that NaN also ends up as no damping.
    if (!(drag > 0)) return 0.0f;
    float keep = 1.0f - drag * dt;
    // At drag × dt of 1 or more the step would take away the whole velocity or reverse it, so full
    // damping stops the body instead; a negative base must not reach the power below.
    if (keep <= 0) return 1.0f;
    // Bullet multiplies the velocity by (1 - damping)^dt, so the per-step factor is raised to 1 /
    // dt here to cancel that. Drag 1 at dt 0.02 keeps 0.98, giving a damping of about 0.636, and
    // 0.364^0.02 is 0.98 again.
    return 1.0f - portable::Pow(keep, 1.0f / dt);
}

// Friction and bounciness average the two sides.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                      const btCollisionObjectWrapper* w1, int, int index1) {
    // The index goes along with the object because a body's compound is one collision object for
    // several colliders, each with its own material.
    Collider* a = ColliderOf(w0->getCollisionObject(), index0);
    Collider* b = ColliderOf(w1->getCollisionObject(), index1);
    // Without both colliders the contact keeps the values the library had already combined.
    if (!a || !b) return false;
    // Friction 0.6 against 0.2 gives 0.4. The limits apply to the average, so a negative value on
    // one side can still lower the other side's.
    cp.m_combinedFriction = std::max(0.0f, (a->friction + b->friction) * 0.5f);
    cp.m_combinedRestitution = std::clamp((a->bounciness + b->bounciness) * 0.5f, 0.0f, 1.0f);
    return true;
}

}  // namespace

// Owns the library world and the body and collider states. Collision objects point back into those
// states through their user pointers, so a state must stay at its address while its object exists.
struct PhysicsWorld::Impl {
    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        // Bullet asks this when a pair of bounds starts to overlap and then keeps the pair. A
        // change to a layer or to the dynamic or trigger flag therefore takes effect on existing
        // pairs only once the object has left the world and come back.
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
            auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
            auto* h0 = static_cast<const Handle*>(o0->getUserPointer());
            auto* h1 = static_cast<const Handle*>(o1->getUserPointer());
            if (!h0 || !h1) return false;
            return impl->PairAllowed(*h0, *h1);
        }
    };

    // Bullet's pools default to 4,096 contact manifolds and pair algorithms, 4.4 MB written
    // through when the world is made; a game holds a handful (at most 5 and 11 over 30 levels)
    // and a full pool only falls back to the heap.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    btDefaultCollisionConfiguration config{PoolSizes()};
    StepDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    // The solver's per-step lists grow to each new peak of bodies and contact points.
    struct Solver : btSequentialImpulseConstraintSolver {
        // Reserves the solver's protected lists, which is why the solver is subclassed. The
        // friction lists get twice the contact room, enough for two friction directions per
        // contact.
        void KeepRoom(int bodies, int contacts) {
            m_tmpSolverBodyPool.reserve(bodies);
            m_tmpSolverContactConstraintPool.reserve(contacts);
            m_tmpSolverContactFrictionConstraintPool.reserve(2 * contacts);
            m_orderTmpConstraintPool.reserve(contacts);
            m_orderFrictionConstraintPool.reserve(2 * contacts);
        }
    };
    Solver solver;
    // Declared after the parts it points to, so it is destroyed before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;
    // Bit b of entry a says that layers a and b collide. The table is kept symmetric, so a lookup
    // in either order gives the same answer.
    uint32_t collides[32];
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};

    std::vector<BodyState*> bodies;
    std::vector<ColliderState*> colliders;
    ColliderState* freeColliders = nullptr;  ///< states of removed colliders, kept
    ContactTracker contacts;
    // Set when a body or collider comes or goes or a collider changes parent; the next Sync then
    // runs Place on the whole collider list.
    bool structureDirty = false;
    uint32_t refilterLayers = 0;  // layers whose objects must be re-filtered

    Impl() {
        for (uint32_t& c : collides)
            c = 0xffffffffu;
        filter.impl = this;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(ToBt(gravity));
        world.getDispatchInfo().m_allowedCcdPenetration = 0.0001f;
        // This callback is one global for the whole process, shared by all worlds; that works
        // because CombineMaterials reads what it needs from the two objects it is handed.
        gContactAddedCallback = &CombineMaterials;
    }

    // Runs while the library world still exists, so objects are taken out of it before they are
    // freed. Clearing the component's pointers makes simulated() report false for components that
    // outlive the world.
    ~Impl() {
        for (ColliderState* c : colliders) {
            if (c->inWorld) world.removeCollisionObject(c->object.get());
            if (c->owner) c->owner->state_ = nullptr, c->owner->world_ = nullptr;
            delete c;
        }
        // Spare states are not in the `colliders` list, so they need a loop of their own.
        while (ColliderState* c = freeColliders) {
            freeColliders = c->nextFree;
            delete c;
        }
        for (BodyState* b : bodies) {
            if (b->inWorld) world.removeRigidBody(b->body.get());
            if (b->owner) b->owner->state_ = nullptr, b->owner->world_ = nullptr;
            delete b;
        }
    }

    // The masks keep index and shift within 32 bits, so a layer of 33 would be treated as layer 1.
    bool LayersCollide(int a, int b) const { return (collides[a & 31] >> (b & 31)) & 1u; }

    // Decides from the two handles alone whether a pair may exist. The tests are symmetric, so the
    // order of the two does not matter.
    bool PairAllowed(const Handle& h0, const Handle& h1) const {
        if (!h0.body && !h1.body) return false;  // two static colliders
        // A trigger riding on a body carries that body in its handle, so it does not report its
        // own carrier.
        if (h0.body && h0.body == h1.body) return false;
        if (h0.shapeless || h1.shapeless) return false;
        if (!LayersCollide(h0.layer, h1.layer)) return false;
        // Two solid sides need a dynamic one among them, since neither a kinematic body nor a
        // static collider would give way. Triggers pass, so a kinematic body still sets them off.
        if (!h0.trigger && !h1.trigger && !h0.dynamic && !h1.dynamic) return false;
        return true;
    }

    // ---- placement ----------------------------------------------------------

    static BodyState* FindBody(Collider* c) {
        // The walk starts at the collider's own object, so the nearest body going up wins.
        // Requiring a state skips bodies that are not in a physics world, and their colliders go
        // to a body further up or become static.
        for (SceneObject* o = &c->object(); o; o = o->parent())
            for (Component* comp : o->components())
                if (auto* rb = ComponentCast<Rigidbody>(comp); rb && rb->state_ && rb->IsAlive())
                    return rb->state_;
        return nullptr;
    }

    void AddObject(ColliderState* s) {
        if (s->inWorld) return;
        // The group and mask are the same for all objects because the filtering is done by
        // PairAllowed, not by Bullet's bits.
        world.addCollisionObject(s->object.get(), btBroadphaseProxy::DefaultFilter,
                                 btBroadphaseProxy::AllFilter);
        s->inWorld = true;
    }
    void RemoveObject(ColliderState* s) {
        if (!s->inWorld) return;
        world.removeCollisionObject(s->object.get());
        s->inWorld = false;
    }
    void AddBodyToWorld(BodyState* b) {
        if (b->inWorld) return;
        world.addRigidBody(b->body.get(), btBroadphaseProxy::DefaultFilter,
                           btBroadphaseProxy::AllFilter);
        b->inWorld = true;
        // Adding a body can overwrite its gravity with the world's, so the component's own choice
        // has to be applied after the add.
        ApplyGravity(b);
    }
    void RemoveBodyFromWorld(BodyState* b) {
        if (!b->inWorld) return;
        world.removeRigidBody(b->body.get());
        b->inWorld = false;
    }

    void ApplyGravity(BodyState* b) {
        btRigidBody* body = b->body.get();
        if (b->useGravity && !b->isKinematic) {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(ToBt(gravity));
        } else {
            // The flag keeps the world from handing its gravity to the body later, and the zero
            // vector removes what the body already had; one without the other would leave it
            // falling or let gravity return.
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
    }

    // Detaches a collider from whatever holds it (body compound or its own object).
    void Unplace(ColliderState* s) {
        // Does nothing for a solid child of a body, which has no object of its own in the world.
        RemoveObject(s);
        if (s->attached) {
            auto& ch = s->attached->children;
            auto it = std::find(ch.begin(), ch.end(), s);
            if (it != ch.end()) {
                ch.erase(it);
                s->attached->shapeDirty = true;
            }
        }
        s->attached = nullptr;
        s->placed = false;
    }

    // Finds the collider's body and puts the collider either into that body's list or into the
    // world as its own object. For a body's child the shape is left to RebuildShape.
    void Place(ColliderState* s) {
        Collider* c = s->owner;
        BodyState* body = FindBody(c);
        // Recorded even when nothing else changes, because Sync compares it to spot a new parent.
        s->parent = c->object().parent();
        // The early return looks at the body and not at isTrigger, so a caller reacting to a
        // changed trigger flag has to call Unplace first.
        if (s->placed && body == s->attached) return;
        Unplace(s);
        s->attached = body;
        s->placed = true;
        if (body && !c->isTrigger) {
            body->children.push_back(s);
            body->shapeDirty = true;
            return;
        }
        // Static collider or trigger: an object of its own.
        glm::vec3 scale = c->object().transform().lossyScale();
        s->key = KeyOf(c, s, scale);
        // Replacing the shape frees the old one, which a reused object still points at; Unplace
        // has already taken that object out of the world, and the next lines give it the new
        // shape.
        s->shape = MakeShape(s->key);
        if (!s->object) s->object = std::make_unique<btCollisionObject>();
        s->object->setCollisionShape(s->shape.get());
        // Bullet calls CombineMaterials just for contacts where at least one side has this flag.
        int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        flags |=
            body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        s->object->setCollisionFlags(flags);
        s->handle = Handle{};
        s->handle.collider = c;
        s->handle.body = body;
        s->handle.layer = c->object().layer();
        s->handle.trigger = c->isTrigger;
        s->object->setUserPointer(&s->handle);
        // Forced, because the remembered pose may equal the current one while the object has none
        // yet. It comes before AddObject so that the object enters the broadphase with the right
        // bounds.
        WriteObjectPose(s, true);
        AddObject(s);
    }

    void WriteObjectPose(ColliderState* s, bool force) {
        Collider* c = s->owner;
        const Transform& t = c->object().transform();
        glm::vec3 p = t.position();
        glm::quat q = t.rotation();
        // An exact comparison is enough, since the stored values were read from the same
        // transform; resting objects skip the bounds update.
        if (!force && p == s->lastPos && q == s->lastRot) return;
        s->lastPos = p;
        s->lastRot = q;
        // The centre is scaled first and then turned: centre (0, 1, 0) at scale 2 on an unrotated
        // object at (5, 0, 0) lands at (5, 2, 0).
        glm::vec3 centre = p + q * (c->center * t.lossyScale());
        btTransform tr(ToBt(q), ToBt(centre));
        s->object->setWorldTransform(tr);
        s->object->setInterpolationWorldTransform(tr);
        if (s->inWorld) world.updateSingleAabb(s->object.get());
    }

    // ---- bodies -------------------------------------------------------------

    // Placement of a body's child while its compound is rebuilt; kept across rebuilds.
    struct Child {
        ColliderState* s;
        glm::vec3 pos;
        glm::quat rot;
        float volume;
        // Whether the size differs from the one the collider's existing shape was made for, in
        // which case that shape is stale.
        bool keyChanged;
    };
    std::vector<Child> kids;

    // The compound can keep its child shapes when it holds exactly the body's children, in
    // order, each with its current shape: only their placements are written again.
    bool CompoundFits(const BodyState* b) const {
        // Reads `kids`, so RebuildShape must have filled that list for this same body first.
        const btCompoundShape* c = b->compound.get();
        if (!c || c->getNumChildShapes() != static_cast<int>(kids.size())) return false;
        for (size_t i = 0; i < kids.size(); ++i) {
            const ColliderState* s = kids[i].s;
            if (kids[i].keyChanged || !s->shape ||
                c->getChildShape(static_cast<int>(i)) != s->shape.get())
                return false;
        }
        return true;
    }

    // Gathers the children's placements and volumes, derives the centre of mass, then fills the
    // compound and sums the inertia in one pass. At the end the body is posed again and put into
    // the world, which for a new body is its first entry.
    void RebuildShape(BodyState* b) {
        Rigidbody* rb = b->owner;
        const Transform& bt = rb->object().transform();
        glm::vec3 bp = bt.position();
        glm::quat bq = bt.rotation();
        glm::quat inv = glm::inverse(bq);
        kids.clear();
        float totalVolume = 0;
        for (ColliderState* s : b->children) {
            Collider* c = s->owner;
            const Transform& ct = c->object().transform();
            glm::vec3 scale = ct.lossyScale();
            ShapeKey key = KeyOf(c, s, scale);
            // The comparison has to come before the new key is stored, or each child would look
            // unchanged.
            bool keyChanged = !(key == s->key);
            s->key = key;
            glm::vec3 world = ct.position() + ct.rotation() * (c->center * scale);
            // The offset is turned into the body's rotation but not divided by its scale, so child
            // positions stay in world units.
            Child k{s, inv * (world - bp), inv * ct.rotation(), VolumeOf(s->key), keyChanged};
            s->localPos = k.pos;
            s->localRot = k.rot;
            totalVolume += k.volume;
            kids.push_back(k);
        }
        glm::vec3 com(0.0f);
        if (!kids.empty()) {
            // A mean weighted by volume: volumes 1 and 3 at x = 0 and x = 4 put the centre at x =
            // 3. With no volume at all, the children count equally.
            for (const Child& k : kids)
                com += k.pos * (totalVolume > 0 ? k.volume / totalVolume : 1.0f / kids.size());
        }
        // The body leaves the broadphase and comes back as before a new compound, so the
        // pairs it meets are found again in the same order.
        RemoveBodyFromWorld(b);
        const bool reuse = CompoundFits(b);
        // The compound does not own its child shapes, which stay with the collider states. The
        // false turns off its internal bounds tree.
        if (!reuse)
            b->compound = std::make_unique<btCompoundShape>(false, static_cast<int>(kids.size()));
        glm::vec3 inertia(0.0f);
        // The floor keeps the division by mass further down away from zero. The chosen value
        // cancels out there, because the inertia is stored per kilogram.
        float mass = std::max(rb->mass, 1e-6f);
        for (size_t i = 0; i < kids.size(); ++i) {
            const Child& k = kids[i];
            // Bullet takes a body's origin as its centre of mass, so the children are shifted by
            // `com`; BodyFrame and WriteBack make up for that shift.
            btTransform local(ToBt(k.rot), ToBt(k.pos - com));
            if (reuse) {
                // The false puts off the bounds, which are computed once after the loop.
                b->compound->updateChildTransform(static_cast<int>(i), local, false);
            } else {
                // An unchanged child keeps its shape even when the compound around it is new.
                if (k.keyChanged || !k.s->shape) k.s->shape = MakeShape(k.s->key);
                b->compound->addChildShape(local, k.s->shape.get());
            }
            // Diagonal inertia: each child's own inertia turned into the body frame,
            // plus the parallel-axis term; products of inertia are dropped.
            float m = mass * (totalVolume > 0 ? k.volume / totalVolume : 1.0f / kids.size());
            btVector3 li;
            k.s->shape->calculateLocalInertia(m, li);
            glm::mat3 r = glm::mat3_cast(k.rot);
            glm::mat3 ic =
                r * glm::mat3(li.x(), 0, 0, 0, li.y(), 0, 0, 0, li.z()) * glm::transpose(r);
            glm::vec3 d = k.pos - com;
            // Distance matters only across an axis: 2 kg at (3, 0, 0) adds nothing about X and 2 ×
            // 9 = 18 about Y and Z.
            glm::vec3 pa(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y);
            inertia += glm::vec3(ic[0][0], ic[1][1], ic[2][2]) + m * pa;
        }
        // The same bounds a compound built child by child finds (min and max are exact).
        if (reuse) b->compound->recalculateLocalAabb();
        // Bullet reads zero inertia as a body that cannot turn, so a body without solid colliders
        // gets a small one in proportion to its mass.
        if (kids.empty()) inertia = glm::vec3(mass * 0.1f);
        // Unit masses were used above: scale by the real mass later through ApplyMass.
        b->inertia = inertia / mass;
        b->com = com;
        if (!b->placeholder) b->placeholder = std::make_unique<btSphereShape>(0.01f);
        // Bullet needs a shape even for a body without colliders. The tiny ball fills that place,
        // and the shapeless flag keeps it out of collisions and raycasts.
        b->body->setCollisionShape(kids.empty()
                                       ? static_cast<btCollisionShape*>(b->placeholder.get())
                                       : b->compound.get());
        b->handle.shapeless = kids.empty();
        b->shapeDirty = false;
        b->mass = -1;  // re-apply mass with the new inertia
        // A new centre of mass moves the library's origin, so the pose is written again, and
        // before the add, so that the body enters with the right bounds. Velocities are left as
        // they were.
        PlaceBodyAtTransform(b);
        AddBodyToWorld(b);
    }

    void ApplyMass(BodyState* b) {
        Rigidbody* rb = b->owner;
        float mass = rb->mass;
        if (!std::isfinite(mass) || mass <= 0) {
            if (!b->massWarned) {
                b->massWarned = true;
                log::Warn("Rigidbody on {}: mass {} is not positive, using 1e-7",
                          rb->object().Path(), mass);
            }
            mass = 1e-7f;
        }
        btRigidBody* body = b->body.get();
        if (b->isKinematic) {
            // Bullet treats zero mass as infinite, so a kinematic body pushes others without being
            // pushed.
            body->setMassProps(0, btVector3(0, 0, 0));
        } else {
            body->setMassProps(mass, ToBt(b->inertia * mass));
        }
        // The inverse inertia in world axes is cached in the body and would otherwise still
        // reflect the old mass.
        body->updateInertiaTensor();
        // Keeps the component's raw value, not the clamped one, so a mass of -2 compares equal
        // next time and is not applied on every sync.
        b->mass = rb->mass;
    }

    void ApplyConstraints(BodyState* b) {
        uint32_t c = b->owner->constraints;
        // A factor of 0 blocks an axis and 1 leaves it free: freezing position Y gives (1, 0, 1).
        btVector3 lf(c & kFreezePositionX ? 0 : 1, c & kFreezePositionY ? 0 : 1,
                     c & kFreezePositionZ ? 0 : 1);
        btVector3 af(c & kFreezeRotationX ? 0 : 1, c & kFreezeRotationY ? 0 : 1,
                     c & kFreezeRotationZ ? 0 : 1);
        btRigidBody* body = b->body.get();
        body->setLinearFactor(lf);
        body->setAngularFactor(af);
        // The factors act on later changes of velocity, so motion already present along a frozen
        // axis is removed here.
        body->setLinearVelocity(body->getLinearVelocity() * lf);
        body->setAngularVelocity(body->getAngularVelocity() * af);
        // The pin is the library's origin, meaning the centre of mass and not the object's
        // position; WriteBack compares in the same frame.
        b->frozenPos = ToGlm(body->getWorldTransform().getOrigin());
        b->constraints = c;
    }

    // Copies over the fields that differ from those last applied. The kinematic switch goes first
    // because ApplyMass and ApplyGravity read the stored flag. A new state starts with values such
    // as mass -1, so the first call applies the real ones.
    void ApplyProperties(BodyState* b, float dt) {
        Rigidbody* rb = b->owner;
        btRigidBody* body = b->body.get();
        bool readd = false;
        if (rb->isKinematic != b->isKinematic) {
            b->isKinematic = rb->isKinematic;
            int flags = body->getCollisionFlags();
            if (b->isKinematic)
                flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            else
                flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
            body->setCollisionFlags(flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            if (b->isKinematic)
                body->setLinearVelocity(btVector3(0, 0, 0)),
                    body->setAngularVelocity(btVector3(0, 0, 0));
            b->handle.dynamic = !b->isKinematic;
            // A kinematic body has zero mass in the library, so a switch either way has to write
            // the mass again.
            b->mass = -1;
            readd = true;
        }
        if (rb->mass != b->mass) ApplyMass(b);
        if (rb->useGravity != b->useGravity || readd) {
            b->useGravity = rb->useGravity;
            ApplyGravity(b);
        }
        if (rb->drag != b->drag || rb->angularDrag != b->angularDrag) {
            b->drag = rb->drag;
            b->angularDrag = rb->angularDrag;
            body->setDamping(DampingFor(b->drag, dt), DampingFor(b->angularDrag, dt));
        }
        if (rb->constraints != b->constraints) ApplyConstraints(b);
        int layer = rb->object().layer();
        if (layer != b->layer) {
            b->layer = layer;
            b->handle.layer = layer;
            // Existing pairs were admitted under the old layer; leaving and re-entering the world
            // makes the filter judge them anew.
            readd = true;
        }
        if (readd && b->inWorld) {
            RemoveBodyFromWorld(b);
            AddBodyToWorld(b);
        }
    }

    // Turns an object pose into the library's pose, whose origin is the centre of mass: `com` (0,
    // 1, 0) on an unrotated object at (2, 0, 0) gives (2, 1, 0).
    btTransform BodyFrame(BodyState* b, const glm::vec3& p, const glm::quat& q) const {
        return btTransform(ToBt(q), ToBt(p + q * b->com));
    }

    void PlaceBodyAtTransform(BodyState* b) {
        const Transform& t = b->owner->object().transform();
        // Remembering the pose here keeps the next SyncBodyPose from taking it for a move by the
        // user.
        b->lastPos = t.position();
        b->lastRot = t.rotation();
        b->hasLastPose = true;
        btTransform tr = BodyFrame(b, b->lastPos, b->lastRot);
        b->body->setWorldTransform(tr);
        b->body->setInterpolationWorldTransform(tr);
        b->frozenPos = ToGlm(tr.getOrigin());
        if (b->inWorld) world.updateSingleAabb(b->body.get());
    }

    // Carries transform edits and pending MovePosition/MoveRotation targets into the library
    // before a step or a raycast.
    void SyncBodyPose(BodyState* b) {
        const Transform& t = b->owner->object().transform();
        glm::vec3 p = t.position();
        glm::quat q = t.rotation();
        // WriteBack stores the pose it leaves in the transform, so a difference here means that
        // something else moved the object since.
        bool moved = !b->hasLastPose || p != b->lastPos || q != b->lastRot;
        // A pending target overrides the transform, and position and rotation do so independently
        // of each other.
        if (b->hasMovePos) p = b->movePos;
        if (b->hasMoveRot) q = b->moveRot;
        if (b->isKinematic) {
            if (b->hasMovePos || b->hasMoveRot) {
                // A sweep: the library derives the velocity from the last pose to this one,
                // so the body pushes what it meets.
                b->body->setWorldTransform(BodyFrame(b, p, q));
                world.updateSingleAabb(b->body.get());
            } else if (moved) {
                // Its transform was set: a teleport, without velocity.
                btTransform tr = BodyFrame(b, p, q);
                b->body->setWorldTransform(tr);
                b->body->setInterpolationWorldTransform(tr);
                world.updateSingleAabb(b->body.get());
            }
            // The move flags stay set for a kinematic body: WriteBack still needs them to carry
            // the target into the transform, and clears them there.
            return;
        }
        if (moved || b->hasMovePos || b->hasMoveRot) {
            btTransform tr = BodyFrame(b, p, q);
            b->body->setWorldTransform(tr);
            b->body->setInterpolationWorldTransform(tr);
            // The pin moves along, or WriteBack would pull a frozen axis back to where it was
            // before the move.
            b->frozenPos = ToGlm(tr.getOrigin());
            world.updateSingleAabb(b->body.get());
        }
        b->hasMovePos = b->hasMoveRot = false;
    }

    void WriteBack(BodyState* b) {
        Transform& t = b->owner->object().transform();
        btRigidBody* body = b->body.get();
        if (b->isKinematic) {
            if (b->hasMovePos || b->hasMoveRot) {
                // A part without a target keeps the transform's current value.
                glm::vec3 p = b->hasMovePos ? b->movePos : t.position();
                glm::quat q = b->hasMoveRot ? b->moveRot : t.rotation();
                t.SetPositionAndRotation(p, q);
                b->hasMovePos = b->hasMoveRot = false;
            }
        } else {
            btTransform tr = body->getWorldTransform();
            uint32_t c = b->constraints;
            if (c & kFreezePosition) {
                // The solver's position correction can still nudge a frozen axis: pin it.
                btVector3 o = tr.getOrigin();
                btVector3 v = body->getLinearVelocity();
                // Shifting the X bit by i gives the Y and Z bits, which are adjacent. Position and
                // velocity are both reset, so the nudge does not carry into the next step.
                for (int i = 0; i < 3; ++i)
                    if (c & (kFreezePositionX << i)) o[i] = b->frozenPos[i], v[i] = 0;
                tr.setOrigin(o);
                body->setWorldTransform(tr);
                body->setLinearVelocity(v);
            }
            glm::quat q = ToGlm(tr.getRotation());
            // Undoes BodyFrame: the centre of mass, turned by the new rotation, is taken off the
            // library's origin.
            glm::vec3 p = ToGlm(tr.getOrigin()) - q * b->com;
            t.SetPositionAndRotation(p, q);
        }
        // Read back from the transform instead of reusing p and q, so rounding inside it cannot
        // look like a move to the exact comparison in SyncBodyPose.
        b->lastPos = t.position();
        b->lastRot = t.rotation();
        b->hasLastPose = true;
    }
};

// ---- PhysicsWorld ----------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>()), scene_(scene) {
    hook_ = scene.AddPhaseHook(Phase::FixedStep, [this] { Step(scene_.clock().fixedDeltaTime()); });
}

PhysicsWorld::~PhysicsWorld() {
    // The hook holds a pointer to this world, so it must be gone before the world is.
    scene_.RemovePhaseHook(hook_);
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    if (!Finite(g)) {
        log::Warn("gravity ({}, {}, {}) refused: not finite", g.x, g.y, g.z);
        return;
    }
    impl_->gravity = g;
    impl_->world.setGravity(ToBt(g));
    // Bullet keeps gravity per body. ApplyGravity gives the new value to the bodies that use it
    // and leaves zero on the rest.
    for (BodyState* b : impl_->bodies)
        impl_->ApplyGravity(b);
}

glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        log::Warn("IgnoreLayerCollision({}, {}): layers are 0..31", a, b);
        return;
    }
    uint32_t* m = impl_->collides;
    if (ignore) {
        // Both halves are written to keep the table symmetric: ignoring 3 and 5 clears bit 5 of
        // entry 3 and bit 3 of entry 5.
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    // Pairs that already overlap keep their old verdict until the next Sync takes the objects on
    // these layers out and puts them back.
    impl_->refilterLayers |= (1u << a) | (1u << b);
}

bool PhysicsWorld::IgnoresLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !impl_->LayersCollide(a, b);
}

// Does the growing of lists, pools and pair tables up front, so that later additions within the
// reserved room need not. It changes no simulation state.
void PhysicsWorld::KeepRoom(size_t moreBodies) {
    Impl& m = *impl_;
    std::vector<Rigidbody*> bodies;
    std::vector<Collider*> colliders;
    for (SceneObject* root : scene_.roots()) {
        root->GetComponentsInChildren(bodies, true);
        root->GetComponentsInChildren(colliders, true);
    }
    Rigidbody::KeepRoom(moreBodies);
    const size_t bodyRoom = std::max(bodies.size(), m.bodies.size()) + moreBodies;
    m.bodies.reserve(bodyRoom);
    m.colliders.reserve(std::max(colliders.size(), m.colliders.size()));
    // A state for each collider not in the world yet (hidden spares, kept effects), on the
    // free list that AddCollider takes from.
    size_t spare = 0;
    for (ColliderState* c = m.freeColliders; c; c = c->nextFree)
        ++spare;
    // Live and spare states both count towards the total: with 10 colliders found, 4 live and 1
    // spare, it makes 5 more.
    for (size_t i = m.colliders.size() + spare; i < colliders.size(); ++i) {
        auto* c = new ColliderState;
        c->nextFree = m.freeColliders;
        m.freeColliders = c;
    }
    const size_t objects = bodyRoom + colliders.size();
    // Room for twice the bodies, rounded up to a power of two and at least 32: 20 bodies ask for
    // 40 and get 64.
    m.solver.KeepRoom(static_cast<int>(std::bit_ceil(std::max<size_t>(32, 2 * bodyRoom))),
                      static_cast<int>(ContactTracker::kStartRoom));
    // The pair list and its hash table (sized to the list's capacity, a power of two) grow
    // only as pairs are added. Stand-in pairs, added and then removed newest first, grow both
    // and leave the real pairs where they were.
    btOverlappingPairCache* cache = m.broadphase.getOverlappingPairCache();
    // Twice the object count, at least 256, as a power of two: 300 objects ask for 600 and get
    // 1024.
    const int want = static_cast<int>(std::bit_ceil(std::max<size_t>(256, 2 * objects)));
    const int have = cache->getOverlappingPairArray().size();
    if (cache->getOverlappingPairArray().capacity() >= want) return;
    // Past the check above the list holds fewer than `want` pairs, so the difference is positive.
    // The extra proxy is the partner that all the others are paired with.
    std::vector<btBroadphaseProxy> standIns(static_cast<size_t>(want - have) + 1);
    for (size_t i = 0; i < standIns.size(); ++i) {
        // The cache finds pairs by proxy id. Counting down from the largest int keeps these ids
        // clear of the real ones, which count up from small numbers.
        standIns[i].m_uniqueId = std::numeric_limits<int>::max() - static_cast<int>(i);
        standIns[i].m_collisionFilterGroup = -1;
        standIns[i].m_collisionFilterMask = -1;
    }
    btOverlapFilterCallback* filter = cache->getOverlapFilterCallback();
    cache->setOverlapFilterCallback(nullptr);  // ours asks for the proxies' objects
    for (size_t i = 1; i < standIns.size(); ++i)
        cache->addOverlappingPair(&standIns[0], &standIns[i]);
    // Bullet fills a removed pair's slot with the last pair in the list. Going newest first, the
    // removed pair is itself the last, so no real pair moves.
    for (size_t i = standIns.size() - 1; i >= 1; --i)
        cache->removeOverlappingPair(&standIns[0], &standIns[i], &m.dispatcher);
    cache->setOverlapFilterCallback(filter);
}

// Makes the library body but does not add it to the library world; the first Sync does that
// through RebuildShape, since a new state starts with a dirty shape.
void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->state_) return;
    auto* b = new BodyState;
    b->owner = rb;
    b->placeholder = std::make_unique<btSphereShape>(0.01f);
    // The mass of 1 is provisional until ApplyProperties runs. There is no motion state, because
    // poses are read from and written to the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b->placeholder.get());
    b->body = std::make_unique<btRigidBody>(info);
    // The body never falls asleep, so changed fields, forces or surroundings take effect without
    // waking it.
    b->body->setActivationState(DISABLE_DEACTIVATION);
    b->body->setCollisionFlags(b->body->getCollisionFlags() |
                               btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    b->handle.body = b;
    b->handle.shapeless = true;
    b->handle.dynamic = true;
    b->body->setUserPointer(&b->handle);
    rb->state_ = b;
    rb->world_ = this;
    impl_->bodies.push_back(b);
    impl_->PlaceBodyAtTransform(b);
    // Colliders already placed under this object may belong to the new body, so all are looked at
    // again.
    impl_->structureDirty = true;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BodyState* b = rb->state_;
    if (!b) return;
    impl_->RemoveBodyFromWorld(b);
    // Colliders riding on it lose their contacts now and are placed again as statics.
    for (ColliderState* s : impl_->colliders)
        if (s->attached == b) {
            impl_->Unplace(s);
            impl_->contacts.Purge(s->owner);
        }
    std::erase(impl_->bodies, b);
    // With the state cleared, FindBody passes over this body, so the next Sync may also give its
    // colliders to a body further up.
    rb->state_ = nullptr;
    rb->world_ = nullptr;
    delete b;
    impl_->structureDirty = true;
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->state_) return;
    // A removed collider's state is kept for the next one: an object shown during play (a
    // barrier, a balloon) takes no allocation for it.
    ColliderState* s = impl_->freeColliders;
    if (s)
        impl_->freeColliders = s->nextFree;
    else
        s = new ColliderState;
    // The collider gets its shape and its place in the next Sync; until then it is merely listed.
    s->owner = c;
    c->state_ = s;
    c->world_ = this;
    impl_->colliders.push_back(s);
    impl_->structureDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderState* s = c->state_;
    if (!s) return;
    // Taken now because Unplace clears it.
    BodyState* body = s->attached;
    impl_->Unplace(s);
    impl_->contacts.Purge(c);
    // The rebuild must come before the shape is freed below, because the old compound still points
    // at it.
    if (body && body->shapeDirty) impl_->RebuildShape(body);  // the rest keep colliding
    std::erase(impl_->colliders, s);
    c->state_ = nullptr;
    c->world_ = nullptr;
    s->object.reset();  // before the shape it points at, as the destructor would
    s->shape.reset();
    *s = ColliderState{};
    // Linked after the reset, which would wipe the link.
    s->nextFree = impl_->freeColliders;
    impl_->freeColliders = s;
}

// Applies changes at once instead of at the next Sync. Mass, the kinematic switch and constraints
// trigger it; drag, gravity and layer go along if one of those differs and otherwise wait.
void PhysicsWorld::Refresh(Rigidbody* rb) {
    BodyState* b = rb->state_;
    if (!b) return;
    if (b->mass != rb->mass || b->isKinematic != rb->isKinematic ||
        b->constraints != rb->constraints)
        impl_->ApplyProperties(b, scene_.clock().fixedDeltaTime());
}

// Brings the library in line with the components without advancing time, so it can run several
// times between steps. Placement comes first, then filtering, bodies, separate objects, and last
// the solid colliders that became triggers.
void PhysicsWorld::Sync() {
    Impl& m = *impl_;
    float dt = scene_.clock().fixedDeltaTime();
    // A collider moved under another parent may now belong to another body.
    for (ColliderState* s : m.colliders)
        if (s->placed && s->owner->object().parent() != s->parent) m.structureDirty = true;
    if (m.structureDirty) {
        m.structureDirty = false;
        for (ColliderState* s : m.colliders)
            m.Place(s);
    }
    if (m.refilterLayers) {
        uint32_t layers = m.refilterLayers;
        m.refilterLayers = 0;
        for (BodyState* b : m.bodies)
            if (b->inWorld && ((layers >> (b->layer & 31)) & 1u)) {
                m.RemoveBodyFromWorld(b);
                m.AddBodyToWorld(b);
            }
        for (ColliderState* s : m.colliders)
            if (s->inWorld && ((layers >> (s->handle.layer & 31)) & 1u)) {
                m.RemoveObject(s);
                m.AddObject(s);
            }
    }
    for (BodyState* b : m.bodies) {
        if (!b->shapeDirty) {
            // A child's size, scale or placement under the body changed: rebuild.
            const Transform& bt = b->owner->object().transform();
            glm::quat inv = glm::inverse(bt.rotation());
            for (ColliderState* s : b->children) {
                const Transform& ct = s->owner->object().transform();
                glm::vec3 scale = ct.lossyScale();
                glm::vec3 world = ct.position() + ct.rotation() * (s->owner->center * scale);
                glm::vec3 lp = inv * (world - bt.position());
                // Small tolerances absorb the rounding that appears as the body moves, which would
                // otherwise force a rebuild each step. The absolute dot product treats q and -q as
                // the same rotation, and its limit is a turn of about 0.16 degrees.
                if (!(KeyOf(s->owner, s, scale) == s->key) ||
                    glm::length(lp - s->localPos) > 1e-5f ||
                    std::fabs(glm::dot(inv * ct.rotation(), s->localRot)) < 1 - 1e-6f) {
                    b->shapeDirty = true;
                    break;
                }
            }
        }
        // The shape goes first: it sets the centre of mass that SyncBodyPose needs and resets the
        // stored mass so that ApplyProperties writes it with the new inertia.
        if (b->shapeDirty) m.RebuildShape(b);
        m.ApplyProperties(b, dt);
        m.SyncBodyPose(b);
    }
    for (ColliderState* s : m.colliders) {
        // Solid children of a body have no object in the world and were handled in the loop above.
        if (!s->inWorld) continue;
        Collider* c = s->owner;
        const Transform& t = c->object().transform();
        int layer = c->object().layer();
        bool trigger = c->isTrigger;
        glm::vec3 scale = t.lossyScale();
        ShapeKey key = KeyOf(c, s, scale);
        if (trigger != s->handle.trigger && s->attached) {
            // A body's collider became solid: it moves into the compound.
            m.Unplace(s);
            m.Place(s);
            // The loop over bodies has already passed, so the new child is built in here.
            if (s->attached && s->attached->shapeDirty) m.RebuildShape(s->attached);
            continue;
        }
        if (!(key == s->key) || layer != s->handle.layer || trigger != s->handle.trigger) {
            // The object leaves the world before its shape is replaced and freed, and its return
            // makes the filter judge its pairs by the new layer and trigger flag.
            m.RemoveObject(s);
            s->key = key;
            s->shape = MakeShape(key);
            s->object->setCollisionShape(s->shape.get());
            int flags = s->object->getCollisionFlags();
            flags = trigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                            : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
            s->object->setCollisionFlags(flags);
            s->handle.layer = layer;
            s->handle.trigger = trigger;
            m.WriteObjectPose(s, true);
            m.AddObject(s);
        } else {
            m.WriteObjectPose(s, false);
        }
    }
    // Solid colliders of a body that turned into triggers leave the compound.
    for (BodyState* b : m.bodies) {
        bool changed = false;
        for (size_t i = 0; i < b->children.size();) {
            ColliderState* s = b->children[i];
            if (s->owner->isTrigger) {
                // Unplace erases entry i, so the index stays put and the next child moves into its
                // place.
                m.Unplace(s);
                m.Place(s);
                changed = true;
            } else {
                ++i;
            }
        }
        if (changed || b->shapeDirty) m.RebuildShape(b);
    }
    stats_.bodies = static_cast<int>(m.bodies.size());
    stats_.colliders = static_cast<int>(m.colliders.size());
}

void PhysicsWorld::Step(float dt) {
    // The negated test refuses NaN as well as zero and negative steps.
    if (!(dt > 0)) return;
    Impl& m = *impl_;
    // The `stepping` pointer is set just while the library runs, so a nested call is caught here
    // before Sync can alter the world under it.
    if (!PJ_CHECK(!m.dispatcher.stepping, "a physics step started inside the library's step"))
        return;
    Sync();
    m.contacts.BeginStep();
    m.dispatcher.stepping = &m.contacts;
    // Zero substeps make Bullet advance once by exactly dt, without its own time accumulator,
    // since the scene clock already fixes the step.
    m.world.stepSimulation(dt, 0, dt);
    m.dispatcher.stepping = nullptr;
    // Transforms are written before the events go out, so a handler sees the poses of this step.
    for (BodyState* b : m.bodies)
        if (b->inWorld) m.WriteBack(b);
    m.contacts.Collect(m.dispatcher);
    m.contacts.Diff();
    stats_.touchingPairs = static_cast<int>(m.contacts.touchingCount());
    // Comes after the loop over bodies, so a handler that adds or removes components does not
    // disturb it.
    stats_.eventsDispatched = m.contacts.Dispatch();
}

namespace {
// Closest hit that skips shapeless bodies, filtered-out layers and (on request) triggers.
struct ClosestCollider : btCollisionWorld::ClosestRayResultCallback {
    ClosestCollider(const btVector3& from, const btVector3& to, uint32_t mask, bool triggers)
        : ClosestRayResultCallback(from, to), layerMask(mask), hitTriggers(triggers) {}
    uint32_t layerMask;
    bool hitTriggers;
    Collider* collider = nullptr;

    // Replaces Bullet's group and mask test, which would let everything through here because all
    // objects are added with the same bits.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* h = static_cast<const Handle*>(o->getUserPointer());
        if (!h || h->shapeless) return false;
        if (!((layerMask >> (h->layer & 31)) & 1u)) return false;
        return hitTriggers || !h->trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        auto* h = static_cast<const Handle*>(r.m_collisionObject->getUserPointer());
        Collider* c = h->collider;
        if (!c && h->body) {
            // A body's compound: the child index names the solid collider.
            int i = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            const auto& kids = h->body->children;
            if (i >= 0 && i < static_cast<int>(kids.size())) c = kids[i]->owner;
        }
        // Returning the unchanged fraction leaves the search range as it was, so this hit hides
        // nothing behind it.
        if (!c) return m_closestHitFraction;  // keep looking
        // The base class records the point and normal and shortens the ray to this hit. Later
        // calls are then for nearer hits, so the last collider stored is the closest.
        btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        collider = c;
        return f;
    }
};
}  // namespace

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit, uint32_t layerMask, bool hitTriggers) {
    float len = glm::length(direction);
    // Refuses a direction too short to normalise; written as negations, the tests also catch NaN.
    // `hit` stays untouched whenever the result is false.
    if (!(len > 1e-9f) || !(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
    // Lets the ray see transforms and components changed since the last step.
    Sync();
    glm::vec3 dir = direction / len;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * maxDistance);
    ClosestCollider cb(from, to, layerMask, hitTriggers);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.collider) return false;
    hit.collider = cb.collider;
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = ToGlm(cb.m_hitNormalWorld);
    // The ray is maxDistance long, so the fraction scales straight to a distance: 0.25 of 40 is
    // 10.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    return true;
}

}  // namespace engine
