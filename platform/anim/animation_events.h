#pragma once
// Named operations that animation events call. A component type registers its operations
// once, usually inside its PJ_REGISTER block (which runs at start-up):
//   engine::AnimationEvents::Register<AnimationEvent>("MechaStep", &AnimationEvent::MechaStep);
// An operation takes nothing, or the event's string, float or int argument.
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/anim/animation_clip.h"
#include "platform/scene/component.h"

namespace engine {

class SceneObject;

/// The table of named operations, filled once at start-up and read when events fire.
class AnimationEvents {
  public:
    /// Registers `fn` as operation `name` of component type T (replaces an earlier one).
    template <class T>
    static bool Register(std::string name, void (T::*fn)()) {
        return Add<T>(std::move(name), [fn](T& t, const AnimationEventKey&) { (t.*fn)(); });
    }
    /// Same for an operation taking the event's string argument.
    template <class T>
    static bool Register(std::string name, void (T::*fn)(const std::string&)) {
        return Add<T>(std::move(name),
                      [fn](T& t, const AnimationEventKey& e) { (t.*fn)(e.stringParameter); });
    }
    /// Same for an operation taking the event's string argument.
    template <class T>
    static bool Register(std::string name, void (T::*fn)(std::string_view)) {
        return Add<T>(std::move(name),
                      [fn](T& t, const AnimationEventKey& e) { (t.*fn)(e.stringParameter); });
    }
    /// Same for an operation taking the event's float argument.
    template <class T>
    static bool Register(std::string name, void (T::*fn)(float)) {
        return Add<T>(std::move(name),
                      [fn](T& t, const AnimationEventKey& e) { (t.*fn)(e.floatParameter); });
    }
    /// Same for an operation taking the event's int argument.
    template <class T>
    static bool Register(std::string name, void (T::*fn)(int)) {
        return Add<T>(std::move(name),
                      [fn](T& t, const AnimationEventKey& e) { (t.*fn)(e.intParameter); });
    }

    /// Calls the event's operation on the first enabled component that has it, searching
    /// `from`'s components, then its parent's, up to the root. False when none has it.
    static bool Send(SceneObject& from, const AnimationEventKey& e);

  private:
    struct Handler {
        std::type_index type;
        std::function<bool(Component&, const AnimationEventKey&)> call;  ///< false: not a T
    };
    using Table = std::unordered_map<std::string, std::vector<Handler>>;
    static Table& table();

    template <class T, class F>
    static bool Add(std::string name, F f) {
        static_assert(std::is_base_of_v<Component, T>, "operations belong to components");
        auto call = [f](Component& c, const AnimationEventKey& e) {
            T* t = dynamic_cast<T*>(&c);
            if (!t) return false;
            f(*t, e);
            return true;
        };
        std::vector<Handler>& list = table()[std::move(name)];
        for (Handler& h : list)
            if (h.type == typeid(T)) {
                h.call = call;
                return true;
            }
        list.push_back({typeid(T), call});
        return true;
    }
};

}  // namespace engine
