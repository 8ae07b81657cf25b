/*
 * Turns what a physics step leaves touching into enter and exit calls on components. During the
 * step the near callback sends trigger pairs to an overlap test of their own and leaves the others
 * to Bullet, whose manifolds are read afterwards. Collect joins both sources into one list sorted
 * by instance ids, Diff walks it beside the last step's list to queue events, and Dispatch sends
 * them. The calls need that order: Diff relies on Collect's sorting, and clears events that were
 * not dispatched. Component code may remove a collider at will, so both sides are checked again
 * before an event and after a component call.
 */
#include "platform/physics/contact_tracker_internal.h"

#include <algorithm>
#include <cstddef>

#include "platform/log/check.h"
#include "platform/physics/contact.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"

namespace engine {
namespace {

// A new pair needs a point at most this far apart; an existing pair lasts while its
// manifold keeps any point (up to the breaking threshold), so resting contacts do not
// flicker between enter and exit.
constexpr float kTouchDistance = 0.001f;

// Whether two convex shapes overlap: the library's shapes are an inner core grown by a
// margin, so the cores' distance is compared with the margins. No penetration depth is
// needed for a trigger, which keeps deep overlaps (a ball inside a volume) cheap.
bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                   const btTransform& tb) {
    // Two spheres need no distance solver. Radii 0.5 and 1.0 give r = 1.501, and comparing squares
    // saves the root.
    if (a->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
        b->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        float r = static_cast<const btSphereShape*>(a)->getRadius() +
                  static_cast<const btSphereShape*>(b)->getRadius() + kTouchDistance;
        return (ta.getOrigin() - tb.getOrigin()).length2() <= r * r;
    }
    btGjkEpaSolver2::sResults res;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    // The solver needs a direction to start from, and shapes with the same origin give none.
    if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
    if (!btGjkEpaSolver2::Distance(a, ta, b, tb, guess, res)) return true;  // cores overlap
    // Margins of 0.04 on both sides make cores up to 0.081 apart count as overlapping.
    return res.distance <= a->getMargin() + b->getMargin() + kTouchDistance;
}

// Trigger pairs skip the library's narrow phase (contact points and penetration depth are
// not needed): an overlap test records them for the diff after the step.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto* h0 = static_cast<const Handle*>(o0->getUserPointer());
    auto* h1 = static_cast<const Handle*>(o1->getUserPointer());
    // Null outside a step, so a collision pass run at another time takes the library's path even
    // for triggers.
    ContactTracker* stepping = static_cast<StepDispatcher&>(d).stepping;
    if (stepping && h0 && h1 && (h0->trigger || h1->trigger)) {
        // The library's own filter still decides whether the two objects may meet. The return
        // follows either way, so a filtered trigger pair does not fall through to the narrow
        // phase.
        if (d.needsCollision(o0, o1)) stepping->TestTrigger(o0, *h0, o1, *h1);
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

bool InWorld(Collider* c) {
    return c && c->IsAlive() && c->simulated();
}

// A collider without a body and one on a kinematic body both count as not solid. Diff wants at
// least one solid side before it begins a collision.
bool Solid(Collider* c) {
    Rigidbody* rb = c->attachedRigidbody();
    return rb && !rb->isKinematic;
}

// The body's linear velocity, not that of the touching point: spin adds nothing. Zero without a
// body.
glm::vec3 VelocityAt(Collider* c) {
    Rigidbody* rb = c->attachedRigidbody();
    return rb ? rb->velocity() : glm::vec3(0.0f);
}

// The partner must be alive here, as its object is dereferenced. The tag is copied as a string, so
// the contact stays readable if a component destroys the partner during the call.
Contact MakeContact(Collider* partner, const glm::vec3& point, const glm::vec3& normal,
                    const glm::vec3& relVel) {
    Contact k;
    k.collider = partner;
    k.object = &partner->object();
    k.tag = partner->object().tag;
    k.rigidbody = partner->attachedRigidbody();
    k.point = point;
    k.normal = normal;
    k.relativeVelocity = relVel;
    return k;
}

}  // namespace

// A handle names either one collider or a body whose children list the colliders in the compound's
// child order. An index outside that list, such as -1, is resolved only when the body has a single
// child; with several the collider cannot be told and the result is null.
Collider* ColliderOf(const btCollisionObject* o, int childIndex) {
    auto* h = static_cast<const Handle*>(o->getUserPointer());
    if (!h) return nullptr;
    if (h->collider) return h->collider;
    if (!h->body) return nullptr;
    const auto& ch = h->body->children;
    if (childIndex < 0 || childIndex >= static_cast<int>(ch.size())) {
        return ch.size() == 1 ? ch[0]->owner : nullptr;
    }
    return ch[static_cast<size_t>(childIndex)]->owner;
}

// The callback casts its dispatcher back to this type, so it must not be installed on a plain
// btCollisionDispatcher.
StepDispatcher::StepDispatcher(btCollisionConfiguration* c) : btCollisionDispatcher(c) {
    setNearCallback(&NearCallback);
}

// ---- found during the step ------------------------------------------------------

void ContactTracker::Parts(const btCollisionObject* o, const Handle& h, std::vector<Part>& out) {
    // Lists the convex shapes of one object with their world transforms; other shapes are left
    // out, since the overlap test takes convex ones only.
    const btCollisionShape* shape = o->getCollisionShape();
    if (h.collider) {
        if (shape->isConvex())
            out.push_back(
                {static_cast<const btConvexShape*>(shape), o->getWorldTransform(), h.collider});
        return;
    }
    if (!h.body || !shape->isCompound()) return;
    auto* compound = static_cast<const btCompoundShape*>(shape);
    // Child i of the compound belongs to children[i]. The smaller count bounds the loop, so
    // neither list is read past its end.
    int n = std::min<int>(compound->getNumChildShapes(), static_cast<int>(h.body->children.size()));
    for (int i = 0; i < n; ++i) {
        const btCollisionShape* c = compound->getChildShape(i);
        if (!c->isConvex()) continue;
        out.push_back({static_cast<const btConvexShape*>(c),
                       o->getWorldTransform() * compound->getChildTransform(i),
                       h.body->children[static_cast<size_t>(i)]->owner});
    }
}

// Tests the parts of one object against those of the other: three parts against two make up to six
// tests. The same two colliders may be recorded more than once in a step; Collect merges them.
void ContactTracker::TestTrigger(const btCollisionObject* o0, const Handle& h0,
                                 const btCollisionObject* o1, const Handle& h1) {
    parts0_.clear();
    parts1_.clear();
    Parts(o0, h0, parts0_);
    Parts(o1, h1, parts1_);
    for (const Part& a : parts0_)
        for (const Part& b : parts1_)
            if (ConvexOverlap(a.shape, a.tr, b.shape, b.tr))
                triggerHits_.emplace_back(a.collider, b.collider);
}

// ---- after the step ---------------------------------------------------------------

ContactTracker::Pair ContactTracker::Ordered(Collider* a, Collider* b, bool& swapped) {
    // Ids 7 and 3 give a = 3, b = 7 and swapped = true. A fixed order makes (x, y) and (y, x) one
    // key, whichever way round Bullet reports them from step to step.
    Pair pr;
    swapped = a->InstanceId() > b->InstanceId();
    pr.a = swapped ? b : a;
    pr.b = swapped ? a : b;
    pr.ida = pr.a->InstanceId();
    pr.idb = pr.b->InstanceId();
    return pr;
}

void ContactTracker::Collect(btCollisionDispatcher& dispatcher) {
    next_.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int pts = m->getNumContacts();
        // Bullet keeps a manifold while the bounding boxes overlap, so one without points is not a
        // contact.
        if (pts == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        auto* h0 = static_cast<const Handle*>(o0->getUserPointer());
        auto* h1 = static_cast<const Handle*>(o1->getUserPointer());
        if (!h0 || !h1 || h0->trigger || h1->trigger) continue;  // triggers: see below
        for (int j = 0; j < pts; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            Collider* a = ColliderOf(o0, p.m_index0);
            Collider* b = ColliderOf(o1, p.m_index1);
            if (!a || !b || a == b) continue;
            bool swap = false;
            Pair pr = Ordered(a, b, swap);
            // Normal from b's side towards a's side.
            glm::vec3 nB = ToGlm(p.m_normalWorldOnB);  // from body1 towards body0
            // Once swapped, body1's collider is pr.a, so the direction from pr.b to pr.a is the
            // reverse of Bullet's.
            pr.normal = swap ? -nB : nB;
            pr.point = ToGlm(p.getPositionWorldOnB());
            pr.trigger = a->isTrigger || b->isTrigger;
            // The distance is negative when the shapes overlap. A point at 0.0005 lets a pair
            // begin; one at 0.01 only keeps alive a pair that already touches.
            pr.report = p.getDistance() <= kTouchDistance;  // close enough to begin
            next_.push_back(pr);
        }
    }
    for (auto [a, b] : triggerHits_) {
        if (!a || !b || a == b) continue;
        bool swap = false;
        Pair pr = Ordered(a, b, swap);
        // The overlap test yields no contact point, so the midpoint of the two transforms stands
        // in, and the normal stays zero.
        pr.point = 0.5f * (pr.a->transform().position() + pr.b->transform().position());
        pr.trigger = true;
        pr.report = true;
        next_.push_back(pr);
    }
    triggerHits_.clear();
    // Sorting brings duplicates together for the merge below and gives Diff the order it walks by.
    std::sort(next_.begin(), next_.end());
    // Merge duplicates (several points, several child pairs of one compound pair).
    size_t w = 0;
    for (size_t r = 0; r < next_.size(); ++r) {
        if (w > 0 && next_[w - 1].ida == next_[r].ida && next_[w - 1].idb == next_[r].idb) {
            // One close point is enough to begin: points at 0.01 and 0.0005 leave report true. The
            // other fields stay those of the entry that came first.
            next_[w - 1].report = next_[w - 1].report || next_[r].report;
            continue;
        }
        next_[w++] = next_[r];
    }
    next_.resize(w);
}

// Walks two lists sorted by the same key. With 1-2 and 1-5 touching before and 1-2 and 3-4 now,
// 1-2 is kept, 1-5 leaves and 3-4 enters. Entries are kept in walking order, so the new touching
// list needs no sort of its own.
void ContactTracker::Diff() {
    events_.clear();
    // Storage kept across steps: the lists swap instead of being made anew.
    std::vector<Pair>& kept = keptScratch_;
    kept.clear();
    kept.reserve(next_.size());
    size_t i = 0, j = 0;
    // A pair turned away here is not kept, so it counts as new in the next step and enters once it
    // comes close enough or one side becomes solid.
    auto enter = [&](Pair p) {
        if (!p.report) return;  // a grazing point: not touching yet
        if (!p.trigger && !Solid(p.a) && !Solid(p.b)) return;
        p.relVel = VelocityAt(p.a) - VelocityAt(p.b);
        events_.push_back({p.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, p.a,
                           p.b, p.point, p.normal, p.relVel});
        kept.push_back(p);
    };
    // An exit carries the point stored at enter and the normal of the last step that still
    // touched; its relative velocity is zero.
    auto leave = [&](const Pair& p) {
        events_.push_back({p.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, p.a, p.b,
                           p.point, p.normal, glm::vec3(0.0f)});
    };
    while (i < touching_.size() || j < next_.size()) {
        if (j == next_.size() || (i < touching_.size() && touching_[i] < next_[j])) {
            leave(touching_[i++]);
        } else if (i == touching_.size() || next_[j] < touching_[i]) {
            enter(next_[j++]);
        } else {
            Pair p = next_[j++];
            // The point and velocity of the enter are carried along while the pair lasts; the
            // normal is the new step's.
            p.point = touching_[i].point;
            p.relVel = touching_[i].relVel;
            if (p.trigger != touching_[i].trigger) {
                // The trigger flag changed under the pair: end one kind, begin the other.
                leave(touching_[i]);
                // The enter may still be refused, for instance when the pair turns from trigger to
                // collision with no solid side. Then only the exit is sent and the pair is
                // dropped.
                enter(p);
            } else {
                kept.push_back(p);
            }
            ++i;
        }
    }
    touching_.swap(kept);
}

// Erasing keeps the order of the remaining pairs, which Diff needs. Events already queued stay;
// Dispatch checks their sides itself.
void ContactTracker::Purge(Collider* c) {
    std::erase_if(touching_, [c](const Pair& p) { return p.a == c || p.b == c; });
}

// Calls every component of the objects of `self` (and of its body's object); false once
// either side has gone.
bool ContactTracker::Deliver(EventKind kind, Collider* self, const Contact& contact,
                             const Ref<Collider>& a, const Ref<Collider>& b) {
    SceneObject* targets[2] = {&self->object(), nullptr};
    if (Rigidbody* rb = self->attachedRigidbody(); rb && &rb->object() != targets[0])
        targets[1] = &rb->object();
    std::vector<Ref<Component>>& stack = deliveryStack_;
    // Entries below base belong to deliveries still running further out. If those hold three
    // handles, this one works from index 3 up and cuts the list back to three on leaving, by
    // return or by exception.
    const size_t base = stack.size();
    struct Unwind {
        std::vector<Ref<Component>>& stack;
        size_t base;
        ~Unwind() {
            if (PJ_CHECK(stack.size() >= base, "contact delivery stack unwound below its base"))
                stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
        }
    } unwind{stack, base};
    for (SceneObject* o : targets) {
        if (!o) continue;
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
        // Handles are copied first because a component's call may add or remove components on the
        // object being walked.
        for (Component* c : o->components())
            stack.emplace_back(c);
        const size_t end = stack.size();
        for (size_t k = base; k < end; ++k) {
            // Indexed afresh on each turn, since a nested delivery can grow the vector and move
            // its storage. A component destroyed by an earlier call is no longer alive and is
            // skipped.
            Component* c = stack[k].Alive();
            if (!c || !c->awoken()) continue;
            switch (kind) {
                case EventKind::TriggerEnter:
                    c->OnTriggerEnter(contact);
                    break;
                case EventKind::TriggerExit:
                    c->OnTriggerExit(contact);
                    break;
                case EventKind::CollisionEnter:
                    c->OnCollisionEnter(contact);
                    break;
                case EventKind::CollisionExit:
                    c->OnCollisionExit(contact);
                    break;
            }
            // Checked after each call, so no further component hears of a contact whose collider
            // has just gone.
            if (!InWorld(a.Alive()) || !InWorld(b.Alive())) return false;
        }
    }
    return true;
}

int ContactTracker::Dispatch() {
    int sent = 0;
    std::vector<PendingEvent>& batch = dispatchScratch_;
    batch.clear();
    batch.swap(events_);  // events_ gets the storage of the last batch
    for (const PendingEvent& e : batch) {
        Collider* a = e.a.Alive();
        Collider* b = e.b.Alive();
        // An event whose collider left the world after Diff is dropped and not counted.
        if (!InWorld(a) || !InWorld(b)) continue;
        ++sent;
        // Events are stored from a's side, so b gets the normal and velocity negated. With a
        // moving at 3 and b at 1 along x, a is told 2 and b is told -2.
        Contact forA = MakeContact(b, e.point, e.normal, e.relVel);
        Contact forB = MakeContact(a, e.point, -e.normal, -e.relVel);
        // If a's components removed either collider, b's side is not called, though the pair has
        // been counted.
        if (!Deliver(e.kind, a, forA, e.a, e.b)) continue;
        Deliver(e.kind, b, forB, e.a, e.b);
    }
    return sent;
}

}  // namespace engine
