#pragma once
// Component: behaviour attached to a scene object, with the engine's lifecycle.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/routines/routine.h"
#include "platform/scene/object.h"
#include "platform/scene/ref.h"

namespace engine {

class SceneObject;
class Transform;
class Scene;
struct Contact;  // physics contact record, defined by platform/physics

/// Which per-frame ticks a component wants; idle components cost nothing.
enum Tick : uint32_t {
    kTickNone = 0,
    kTickUpdate = 1u << 0,
    kTickFixedUpdate = 1u << 1,
    kTickLateUpdate = 1u << 2,
};

class Component : public Object {
  public:
    Component();
    ~Component() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    Scene& scene() const;

    /// Registered type name (set by the component registry).
    const std::string& TypeName() const;
    /// Creation and first-frame order of this type (services -20..-10, game 0).
    virtual int ExecutionOrder() const { return 0; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    /// Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool awoken() const { return awoken_; }

    /// Starts a routine owned by this component; it runs until its first wait at once.
    RoutineHandle StartRoutine(Routine r);
    void StopRoutine(RoutineHandle h);

    // Lifecycle hooks, called by the scene.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    /// Runs once after a template has set every field, before Awake.
    virtual void OnFieldsLoaded() {}

    // Contacts, dispatched after each physics step.
    virtual void OnTriggerEnter(const Contact&) {}
    virtual void OnTriggerExit(const Contact&) {}
    virtual void OnCollisionEnter(const Contact&) {}
    virtual void OnCollisionExit(const Contact&) {}

  protected:
    /// Declares the ticks this component needs (call in the constructor or Awake).
    void EnableTicks(uint32_t mask);

  private:
    friend class Scene;
    friend class SceneObject;
    friend struct OrderLess;
    friend class RoutineScheduler;
    template <class T>
    friend T* ComponentCast(Component* c);
    SceneObject* object_ = nullptr;
    int typeIndex_ = -1;  // dense number of its dynamic type, given when attached
    mutable const std::string* typeName_ = nullptr;
    uint64_t seq_ = 0;     // creation order
    int order_ = 0;        // cached ExecutionOrder()
    uint32_t ticks_ = 0;   // wanted ticks
    uint32_t listed_ = 0;  // ticks it is currently listed for
    int routines_ = 0;     // routines it owns
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;
    bool destroyQueued_ = false;
};

namespace detail {
/// Dense number of a component's dynamic type (given once per type, when first attached).
int DynamicTypeIndex(const std::type_info& t);
/// For each dynamic type number, how a component of that type converts to T: 0 not known
/// yet, kCastNone not a T, else the pointer offset plus one (offsets are even). Zeroed static
/// storage: a cast first met in play writes one slot and allocates nothing.
inline constexpr size_t kCastSlots = 1024;
inline constexpr std::ptrdiff_t kCastNone = PTRDIFF_MIN;
template <class T>
std::ptrdiff_t* CastTable() {
    static std::ptrdiff_t table[kCastSlots];
    return table;
}
}  // namespace detail

/// The component as a T, or null: dynamic_cast once per (dynamic type, T), then a table look-up.
template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        const size_t i = static_cast<size_t>(c->typeIndex_);
        // Not attached yet, or beyond the table (more types than any game here has).
        if (c->typeIndex_ < 0 || i >= detail::kCastSlots) return dynamic_cast<T*>(c);
        std::ptrdiff_t& slot = detail::CastTable<T>()[i];
        if (slot == 0) {
            T* t = dynamic_cast<T*>(c);
            slot =
                t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) + 1 : detail::kCastNone;
        }
        return slot == detail::kCastNone
                   ? nullptr
                   : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + (slot - 1));
    }
}
template <class T>
const T* ComponentCast(const Component* c) {
    return ComponentCast<T>(const_cast<Component*>(c));
}

/// Registered name of a component type (reflection registry), or its C++ name.
const std::string& RegisteredTypeName(const std::type_info& t);

}  // namespace engine
