#pragma once
// Event system: turns pointer input into presses, drags and clicks on interface elements
// (hit front to back over the canvases) and on scene objects (through a raycast provider,
// for 3D buttons). Handlers are components that also derive from PointerHandler.
#include <glm/glm.hpp>

#include <functional>
#include <utility>
#include <vector>

#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace engine {

class Scene;
class SceneObject;

/// What a pointer handler is told about a press, drag or release.
struct PointerEventData {
    int pointerId = 0;
    glm::vec2 position{0.0f};       ///< game-view pixels, origin bottom-left
    glm::vec2 delta{0.0f};          ///< since the previous event of this pointer
    glm::vec2 pressPosition{0.0f};  ///< where the press began
    SceneObject* target = nullptr;  ///< object hit (interface element or scene object)
    bool overInterface = false;     ///< the press began on an interface element
};

/// Receiver of pointer events; found on the hit object or its nearest ancestor having one.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    /// A press began on it.
    virtual void OnPointerDown(const PointerEventData&) {}
    /// A press that began on it ended (wherever it is now).
    virtual void OnPointerUp(const PointerEventData&) {}
    /// Press and release on the same handler.
    virtual void OnPointerClick(const PointerEventData&) {}
    /// Movement of a pointer pressed on this handler.
    virtual void OnDrag(const PointerEventData&) {}
};

/// Finds the scene object a ray hits first (physics supplies it), or null.
using SceneRaycaster = std::function<SceneObject*(Scene& scene, const Ray& ray, float maxDistance)>;

/// Dispatches this frame's pointer events to interface and scene handlers.
class EventSystem : public Component {
  public:
    EventSystem();
    int ExecutionOrder() const override { return -1000; }

    /// The scene's event system (made by the first canvas when the scene has none).
    static EventSystem* current();
    /// Sets the provider used for presses that hit no interface element.
    static void SetSceneRaycaster(SceneRaycaster raycaster);

    /// Front-most interface element under a screen point that takes touches, or null.
    static SceneObject* RaycastInterface(Scene& scene, glm::vec2 screen);
    /// Whether a pointer's current press began on an interface element (for a pressed
    /// pointer), or whether the point is over one (for a free mouse); -1: any pointer.
    bool IsPointerOverGameObject(int pointerId = -1) const;

    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    struct Press {
        Ref<Component> handler;
        Ref<SceneObject> target;
        glm::vec2 pressPosition{0.0f};
        glm::vec2 last{0.0f};
        bool overInterface = false;
    };
    void Down(int id, glm::vec2 p);
    void Move(int id, glm::vec2 p);
    void Up(int id, glm::vec2 p, bool cancel);
    SceneObject* Hit(glm::vec2 p, bool& overInterface) const;
    using Presses = std::vector<std::pair<int, Press>>;
    Presses::iterator FindPress(int id);
    // By pointer id; a few fingers at most, and its storage stays across presses.
    Presses presses_;
    std::vector<PointerEvent> events_;  // this frame's pointer events, storage kept
};

/// The component on `o` or its nearest ancestor that handles pointer events, or null.
Component* FindPointerHandler(SceneObject* o);

}  // namespace engine
