#include "platform/anim/animation_events.h"

#include "platform/scene/scene_object.h"

namespace engine {

AnimationEvents::Table& AnimationEvents::table() {
    static Table t;  // filled from static initialisers: made on first use
    return t;
}

bool AnimationEvents::Send(SceneObject& from, const AnimationEventKey& e) {
    auto it = table().find(e.function);
    if (it == table().end()) return false;
    const std::vector<Handler>& handlers = it->second;
    for (SceneObject* o = &from; o; o = o->parent()) {
        for (Component* c : o->components()) {
            if (!c->IsAlive() || !c->enabled()) continue;
            for (const Handler& h : handlers)
                if (h.call(*c, e)) return true;  // the call may have changed the scene: stop
        }
    }
    return false;
}

}  // namespace engine
