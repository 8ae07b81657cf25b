/*
 * Buffers key, pointer and hover changes as they are queued and turns them into one steady
 * snapshot per frame. The Queue calls stamp each event with the running frame, and pointer changes
 * also go straight to the gesture recognizers. Queries go through Sync, whose first call in a new
 * frame or scene clears the one-frame flags and applies the older events in order. All of it
 * shares one State without a lock, so feeding and querying belong on one thread.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <bitset>

#include "platform/device/device.h"
#include "platform/input/gestures.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"

namespace engine {
namespace {

// The kind tells which fields count: key and down for KeyEvent, pointer for the other two.
struct Queued {
    enum Kind { KeyEvent, Pointer, Hover } kind;
    Key key;
    bool down;
    PointerEvent pointer;
    int64_t stamp;       // frame running when it was queued; it shows from the next one
    const Scene* scene;  // whose frames the stamp counts
};

// held lasts until the release, while down, up, events, primaryPressed and primaryReleased cover
// one frame. touches keeps the order in which the fingers began.
struct State {
    std::vector<Queued> queue;
    std::vector<Queued> later;  // events for a later frame, while the queue is applied
    std::bitset<static_cast<size_t>(Key::Count)> held, down, up;
    std::vector<Touch> touches;
    std::vector<PointerEvent> events;
    glm::vec2 mouse{0.0f};
    bool primaryDown = false, primaryPressed = false, primaryReleased = false;
    int64_t frame = -1;
    const Scene* scene = nullptr;
    uint64_t presses = 0;  // pointer presses since the start or the last Reset
};

// A frame's input fits from the start: the queues and lists do not grow during play.
State Fresh() {
    constexpr size_t kRoom = 32;
    State n;
    n.queue.reserve(kRoom);
    n.later.reserve(kRoom);
    n.touches.reserve(kRoom);
    n.events.reserve(kRoom);
    return n;
}

State& S() {
    static State s = Fresh();
    return s;
}

// Without a scene the stamp is the last applied frame, one below the number Sync gives the next
// batch, so the batch is due at the next query.
int64_t FrameNow(const State& s) {
    return Scene::HasCurrent() ? Time::frameCount() : s.frame;
}
const Scene* SceneNow() {
    return Scene::HasCurrent() ? &Scene::Current() : nullptr;
}

// Applies the events queued before this frame, once per frame, on its first query.
State& Sync() {
    State& s = S();
    // Without a scene every batch of queued events counts as a new frame.
    int64_t frame = Scene::HasCurrent() ? Time::frameCount() : s.frame + (s.queue.empty() ? 0 : 1);
    const Scene* scene = Scene::HasCurrent() ? &Scene::Current() : nullptr;
    // Later queries in a frame return here, so they all see the same state. The scene is compared
    // too, since a new scene may be at the same frame number.
    if (frame == s.frame && scene == s.scene) return s;
    s.frame = frame;
    s.scene = scene;
    s.down.reset();
    s.up.reset();
    s.events.clear();
    s.primaryPressed = s.primaryReleased = false;
    // A finished touch is shown for one frame and dropped here, before new events are read, so
    // that its id can go down again.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                   [](const Touch& t) {
                                       return t.phase == TouchPhase::Ended ||
                                              t.phase == TouchPhase::Canceled;
                                   }),
                    s.touches.end());
    for (Touch& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    std::vector<Queued>& later = s.later;
    later.clear();
    for (const Queued& q : s.queue) {
        // An event stamped 10 waits while frame is 10 and is applied at 11, even if the first
        // query of frame 10 comes after it was queued. Events from another scene are applied at
        // once, because their stamps count other frames.
        if (q.scene == scene && q.stamp >= frame) {
            later.push_back(q);
            continue;
        }
        if (q.kind == Queued::KeyEvent) {
            auto i = static_cast<size_t>(q.key);
            // A repeated down of a held key is no new press. Down and up in one batch set both
            // flags and leave held false, so a quick tap is still seen.
            if (q.down && !s.held[i]) s.down[i] = true;
            if (!q.down && s.held[i]) s.up[i] = true;
            s.held[i] = q.down;
            continue;
        }
        if (q.kind == Queued::Hover) {
            if (!s.primaryDown) s.mouse = q.pointer.position;
            continue;
        }
        const PointerEvent& e = q.pointer;
        auto it = std::find_if(s.touches.begin(), s.touches.end(),
                               [&](const Touch& t) { return t.fingerId == e.pointerId; });
        if (e.action == PointerAction::Down) {
            if (it != s.touches.end()) continue;  // already down
            s.touches.push_back({e.pointerId, e.position, glm::vec2(0.0f), TouchPhase::Began});
            ++s.presses;
            if (!s.primaryDown) {
                s.primaryDown = s.primaryPressed = true;
                s.mouse = e.position;
            }
        } else {
            if (it == s.touches.end()) continue;  // never went down
            // Adds up over the batch: moves from x 100 to 110 and then 125 give a delta of 25.
            it->deltaPosition += e.position - it->position;
            it->position = e.position;
            bool primary = it == s.touches.begin();
            if (e.action == PointerAction::Move) {
                if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            } else {
                // A touch that starts and ends in one batch shows as finished and never as Began;
                // presses and events still record its start.
                it->phase =
                    e.action == PointerAction::Up ? TouchPhase::Ended : TouchPhase::Canceled;
            }
            if (primary) {
                s.mouse = e.position;
                if (e.action != PointerAction::Move) {
                    s.primaryDown = false;
                    s.primaryReleased = true;
                }
            }
        }
        // Repeated downs and changes of pointers that are not down were skipped above, so they are
        // not listed.
        s.events.push_back(e);
    }
    s.queue.swap(later);  // both keep their storage
    return s;
}
}  // namespace

bool Input::GetKey(Key k) {
    return Sync().held[static_cast<size_t>(k)];
}
bool Input::GetKeyDown(Key k) {
    return Sync().down[static_cast<size_t>(k)];
}
bool Input::GetKeyUp(Key k) {
    return Sync().up[static_cast<size_t>(k)];
}
bool Input::anyKeyDown() {
    return Sync().down.any();
}
bool Input::GetMouseButton(int b) {
    return b == 0 && Sync().primaryDown;
}
bool Input::GetMouseButtonDown(int b) {
    return b == 0 && Sync().primaryPressed;
}
bool Input::GetMouseButtonUp(int b) {
    return b == 0 && Sync().primaryReleased;
}
glm::vec2 Input::mousePosition() {
    return Sync().mouse;
}
int Input::touchCount() {
    return static_cast<int>(Sync().touches.size());
}
// An index out of range gives a default Touch, whose phase is Began, so compare with touchCount
// first.
Touch Input::GetTouch(int index) {
    const State& s = Sync();
    if (index < 0 || index >= static_cast<int>(s.touches.size())) return {};
    return s.touches[static_cast<size_t>(index)];
}
// Refers to the live list, which the first query of a later frame clears; copy it to keep it
// longer.
const std::vector<PointerEvent>& Input::pointerEvents() {
    return Sync().events;
}

void Input::QueueKey(Key k, bool down) {
    if (k == Key::Unknown || k == Key::Count) return;
    S().queue.push_back({Queued::KeyEvent, k, down, {}, FrameNow(S()), SceneNow()});
}
void Input::QueuePointer(int pointerId, PointerAction action, glm::vec2 position) {
    // Gesture recognizers see every pointer change as it arrives (the scene's unscaled clock
    // times taps, so scripted runs repeat).
    input::PointerEvent g;
    g.id = pointerId;
    g.phase = action == PointerAction::Down   ? input::PointerPhase::Down
              : action == PointerAction::Move ? input::PointerPhase::Move
              : action == PointerAction::Up   ? input::PointerPhase::Up
                                              : input::PointerPhase::Cancel;
    g.position = position;
    g.time = Scene::HasCurrent() ? Scene::Current().clock().realtime() : device::MonotonicSeconds();
    input::GestureRegistry::Get().Feed(g);
    S().queue.push_back({Queued::Pointer,
                         Key::Unknown,
                         false,
                         {pointerId, action, position},
                         FrameNow(S()),
                         SceneNow()});
}
void Input::QueueMouseMove(glm::vec2 position) {
    S().queue.push_back({Queued::Hover,
                         Key::Unknown,
                         false,
                         {0, PointerAction::Move, position},
                         FrameNow(S()),
                         SceneNow()});
}
uint64_t Input::pressCount() {
    return Sync().presses;
}
// Sets presses back to 0 and frame to -1; the gesture registry is left as it is.
void Input::Reset() {
    S() = Fresh();
}

}  // namespace engine
