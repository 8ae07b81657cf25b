/*
 * Passes a component's enable, tick and routine requests on to its object's scene, depending on
 * how far the component is through its lifecycle, and gives dynamic types their dense numbers and
 * cached names.
 */
#include "platform/scene/component.h"

#include <typeindex>
#include <unordered_map>

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

namespace {
std::unordered_map<std::type_index, int>& TypeNumbers() {
    static std::unordered_map<std::type_index, int> numbers;
    return numbers;
}
}  // namespace

int detail::DynamicTypeIndex(const std::type_info& t) {
    auto& numbers = TypeNumbers();
    // The size is read before the insert, so types get 0, 1, 2 in order of first use; a known type
    // keeps its number.
    return numbers.try_emplace(std::type_index(t), static_cast<int>(numbers.size())).first->second;
}

Component::Component() = default;
Component::~Component() = default;

Transform& Component::transform() const {
    return object_->transform();
}
Scene& Component::scene() const {
    return object_->scene();
}

const std::string& Component::TypeName() const {
    if (!typeName_) typeName_ = &RegisteredTypeName(typeid(*this));
    return *typeName_;
}

void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (object_ && !destroyed_) object_->scene().OnComponentEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::EnableTicks(uint32_t mask) {
    ticks_ |= mask;
    // Bits set before OnEnable need no call here: EnableComponent lists them.
    if (enabledCalled_ && object_) object_->scene().OnComponentEnabledChanged(this);
}

RoutineHandle Component::StartRoutine(Routine r) {
    // The scene sets enabledCalled_ just before OnEnable and clears it before OnDisable, so a
    // routine can start from OnEnable but not from a first Awake.
    if (!enabledCalled_ || destroyed_) {
        log::Warn("routine refused: {} on {} is not active", TypeName(),
                  object_ ? object_->name : "?");
        return {};
    }
    return scene().routines().Start(this, std::move(r));
}

void Component::StopRoutine(RoutineHandle h) {
    if (object_) scene().routines().Stop(h);
}

}  // namespace engine
