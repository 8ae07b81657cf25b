/*
 * Turns the frame's pointer events into handler calls. Update feeds each event to Down, Move or
 * Up; Down stores the hit object and its handler in presses_ under the pointer id, and Move and Up
 * work from that record, so a drag or release reaches the handler of the press even after the
 * pointer has left it. Up then repeats the hit test to decide whether the release is a click.
 * Enabled systems join a list kept by their scene, and only the front one dispatches.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/input/input.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/ui_system.h"

namespace engine {

PJ_REGISTER(EventSystem, void) {}

namespace {
SceneRaycaster& Raycaster() {
    // Built on first use, so a provider can be set before this file's own statics exist. It is
    // shared by the event systems of all scenes.
    static SceneRaycaster r;
    return r;
}

/// The scene's active event system (the first enabled one).
struct EventSystems : SceneService {
    explicit EventSystems(Scene&) {}
    std::vector<EventSystem*> list;
};
}  // namespace

EventSystem::EventSystem() {
    EnableTicks(kTickUpdate);
    events_.reserve(32);  // the room the input keeps for a frame's events
}

void EventSystem::SetSceneRaycaster(SceneRaycaster raycaster) {
    Raycaster() = std::move(raycaster);
}

EventSystem* EventSystem::current() {
    if (!Scene::HasCurrent()) return nullptr;
    auto* s = Scene::Current().FindService<EventSystems>();
    return s && !s->list.empty() ? s->list.front() : nullptr;
}

void EventSystem::OnEnable() {
    auto& l = scene().Service<EventSystems>().list;
    // The list keeps the order of enabling; when the front system is disabled, the next one
    // becomes current.
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void EventSystem::OnDisable() {
    auto& l = scene().Service<EventSystems>().list;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    // Forgets held pointers, so their later moves and releases find no record and are ignored.
    presses_.clear();
}

Component* FindPointerHandler(SceneObject* o) {
    for (; o; o = o->parent())
        for (Component* c : o->components())
            if (c->enabled() && ComponentCast<PointerHandler>(c)) return c;
    return nullptr;
}

SceneObject* EventSystem::RaycastInterface(Scene& scene, glm::vec2 screen) {
    UiSystem* ui = scene.FindService<UiSystem>();
    return ui ? ui->Raycast(screen) : nullptr;
}

SceneObject* EventSystem::Hit(glm::vec2 p, bool& overInterface) const {
    overInterface = false;
    // The interface is asked first and hides the scene behind it. The scene is tested only with
    // both a provider and a main camera.
    if (SceneObject* o = RaycastInterface(scene(), p)) {
        overInterface = true;
        return o;
    }
    if (!Raycaster()) return nullptr;
    Camera* cam = Camera::main();
    if (!cam) return nullptr;
    return Raycaster()(scene(), cam->ScreenPointToRay(p), cam->farClipPlane);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    for (const auto& [id, press] : presses_)
        if ((pointerId < 0 || id == pointerId) && press.overInterface) return true;
    // Pointer 0 without a press is treated as the free mouse and tested where it is now. While it
    // is pressed, the loop above has already answered from its record.
    if ((pointerId < 0 || pointerId == 0) &&
        std::none_of(presses_.begin(), presses_.end(), [](const auto& e) { return e.first == 0; }))
        return RaycastInterface(scene(), Input::mousePosition()) != nullptr;
    return false;
}

void EventSystem::Update() {
    if (current() != this) return;  // one event system per scene
    // A copy, as handlers may touch the input state; it keeps its storage across frames.
    events_.assign(Input::pointerEvents().begin(), Input::pointerEvents().end());
    for (const PointerEvent& e : events_) {
        switch (e.action) {
            case PointerAction::Down:
                Down(e.pointerId, e.position);
                break;
            case PointerAction::Move:
                Move(e.pointerId, e.position);
                break;
            case PointerAction::Up:
                Up(e.pointerId, e.position, false);
                break;
            case PointerAction::Cancel:
                Up(e.pointerId, e.position, true);
                break;
        }
        // A handler may have disabled this system or its object; the rest of the frame's events
        // are then dropped.
        if (!isActiveAndEnabled()) return;
    }
}

namespace {
PointerEventData Data(int id, glm::vec2 p, glm::vec2 delta, glm::vec2 pressPos, SceneObject* target,
                      bool over) {
    PointerEventData d;
    d.pointerId = id;
    d.position = p;
    d.delta = delta;
    d.pressPosition = pressPos;
    d.target = target;
    d.overInterface = over;
    return d;
}
}  // namespace

void EventSystem::Down(int id, glm::vec2 p) {
    bool over = false;
    SceneObject* target = Hit(p, over);
    Press press;
    press.target = target;
    press.pressPosition = p;
    press.last = p;
    press.overInterface = over;
    Component* h = FindPointerHandler(target);
    press.handler = h;
    // Keeps presses_ sorted by id. A second Down for an id replaces its record, so there is at
    // most one per pointer.
    auto it = std::lower_bound(presses_.begin(), presses_.end(), id,
                               [](const auto& e, int key) { return e.first < key; });
    if (it != presses_.end() && it->first == id)
        it->second = press;
    else
        presses_.insert(it, {id, press});
    if (h) ComponentCast<PointerHandler>(h)->OnPointerDown(Data(id, p, {}, p, target, over));
}

EventSystem::Presses::iterator EventSystem::FindPress(int id) {
    return std::find_if(presses_.begin(), presses_.end(),
                        [id](const auto& e) { return e.first == id; });
}

void EventSystem::Move(int id, glm::vec2 p) {
    auto it = FindPress(id);
    if (it == presses_.end()) return;
    glm::vec2 delta = p - it->second.last;
    // Stored before the handler runs, as OnDrag may change presses_ and leave the iterator
    // invalid.
    it->second.last = p;
    Component* h = it->second.handler.Alive();
    if (h && h->isActiveAndEnabled())
        ComponentCast<PointerHandler>(h)->OnDrag(Data(id, p, delta, it->second.pressPosition,
                                                      it->second.target.Alive(),
                                                      it->second.overInterface));
}

void EventSystem::Up(int id, glm::vec2 p, bool cancel) {
    auto it = FindPress(id);
    if (it == presses_.end()) return;
    // The record is copied and erased before any handler is called, since a handler may disable
    // this system and clear presses_.
    Press press = it->second;
    presses_.erase(it);
    Component* h = press.handler.Alive();
    if (!h) return;
    auto* handler = ComponentCast<PointerHandler>(h);
    PointerEventData d =
        Data(id, p, p - press.last, press.pressPosition, press.target.Alive(), press.overInterface);
    handler->OnPointerUp(d);
    // OnPointerUp may have destroyed or disabled the handler, so it is checked again before the
    // click.
    if (cancel || !press.handler || !h->isActiveAndEnabled()) return;
    // A click is a release over the handler the press began on.
    bool over = false;
    SceneObject* now = Hit(p, over);
    if (FindPointerHandler(now) == h) handler->OnPointerClick(d);
}

}  // namespace engine
