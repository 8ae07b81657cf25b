#pragma once
// Private to platform/physics: the pairs a step leaves touching, diffed against the last
// step's and delivered to the components once the library's step is over.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/physics/physics_internal.h"
#include "platform/scene/ref.h"

namespace engine {

class Collider;
class Component;
struct Contact;
class ContactTracker;

/// The collider a collision object stands for; on a body's compound, the child's.
Collider* ColliderOf(const btCollisionObject* o, int childIndex);

/// The world's dispatcher. The library hands its near callback only the dispatcher, so this
/// one carries the tracker of the step in progress, which tests the trigger pairs.
struct StepDispatcher : btCollisionDispatcher {
    /// Installs the near callback.
    explicit StepDispatcher(btCollisionConfiguration* c);
    ContactTracker* stepping = nullptr;  ///< set for the length of a step
};

/// One world's touching pairs: found during and after the step, diffed with the last step's,
/// then sent as enter and exit calls, each followed by a check that both sides still exist.
class ContactTracker {
  public:
    /// Room for a fight's pairs and events from the start: a list that grows to a new peak
    /// in play allocates in that step.
    static constexpr size_t kStartRoom = 128;
    ContactTracker() {
        for (std::vector<Pair>* l : {&touching_, &next_, &keptScratch_})
            l->reserve(kStartRoom);
        events_.reserve(kStartRoom);
        dispatchScratch_.reserve(kStartRoom);
        triggerHits_.reserve(kStartRoom);
    }
    /// Forgets trigger overlaps left from a step that did not finish.
    void BeginStep() { triggerHits_.clear(); }
    /// Records the trigger overlaps of a pair the broadphase passed (during the step).
    void TestTrigger(const btCollisionObject* o0, const Handle& h0, const btCollisionObject* o1,
                     const Handle& h1);
    /// The pairs touching after the step: the manifolds' points and the trigger overlaps.
    void Collect(btCollisionDispatcher& dispatcher);
    /// Turns the change from the last step into pending enter and exit events.
    void Diff();
    /// Delivers the pending events; returns how many pairs were sent.
    int Dispatch();
    /// Drops a collider's pairs without exit calls (it was disabled or destroyed).
    void Purge(Collider* c);
    /// Pairs touching after the last diff.
    size_t touchingCount() const { return touching_.size(); }

  private:
    struct Pair {
        uint64_t ida = 0, idb = 0;
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        bool report = false;
        glm::vec3 point{0.0f}, normal{0.0f}, relVel{0.0f};
        bool operator<(const Pair& o) const { return ida != o.ida ? ida < o.ida : idb < o.idb; }
    };
    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
    struct PendingEvent {
        EventKind kind;
        Ref<Collider> a, b;
        glm::vec3 point, normal, relVel;
    };
    struct Part {
        const btConvexShape* shape;
        btTransform tr;
        Collider* collider;
    };

    static void Parts(const btCollisionObject* o, const Handle& h, std::vector<Part>& out);
    /// A pair of two colliders, the older (lower instance id) first; `swapped` when b was.
    static Pair Ordered(Collider* a, Collider* b, bool& swapped);
    bool Deliver(EventKind kind, Collider* self, const Contact& contact, const Ref<Collider>& a,
                 const Ref<Collider>& b);

    std::vector<Pair> touching_, next_;
    std::vector<std::pair<Collider*, Collider*>> triggerHits_;  // found during the step
    std::vector<Part> parts0_, parts1_;
    std::vector<PendingEvent> events_;
    std::vector<Pair> keptScratch_;              // Diff's next touching list
    std::vector<PendingEvent> dispatchScratch_;  // the batch Dispatch works through
    // Handles of the components being called, shared with nested deliveries, so steady
    // steps allocate nothing.
    std::vector<Ref<Component>> deliveryStack_;
};

}  // namespace engine
