#pragma once
// Interface controls: buttons and toggles, pressed by touches through the event system.
#include <glm/glm.hpp>

#include "platform/events/event.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace engine {

/// Shared press feedback of buttons and toggles: tint and a slight shrink while held.
class Selectable : public Component, public PointerHandler {
  public:
    bool interactable = true;
    /// Graphic tinted by the state (default: the graphic on the same object).
    Ref<Graphic> targetGraphic;
    glm::vec4 normalColor{1.0f};
    glm::vec4 pressedColor{0.82f, 0.82f, 0.82f, 1.0f};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.55f};
    /// Scale while held.
    float pressedScale = 0.94f;

    /// Whether it reacts to touches.
    void SetInteractable(bool v) { interactable = v; }
    /// Interactable itself and inside interactable groups, and active.
    bool IsInteractable() const;
    /// A touch that began on it is still down.
    bool isPressed() const { return pressed_; }
    /// Draw-time scale of the press feedback.
    float feedbackScale() const { return pressed_ && IsInteractable() ? pressedScale : 1.0f; }
    /// Applies the state tint to the target graphic (the interface does it every frame).
    void UpdateVisual();

    void Awake() override;
    void OnDisable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

  protected:
    bool pressed_ = false;
};

/// A pressable element raising onClick.
class Button : public Selectable {
  public:
    /// Raised when a touch that began on the button ends on it, while interactable.
    Event<> onClick;
    /// Clicks the button from code (same rules as a touch).
    void Press();
    void OnPointerClick(const PointerEventData& e) override;
};

/// An on/off switch showing one of two graphics.
class Toggle : public Selectable {
  public:
    bool isOn = true;
    /// Shown while on (a check mark, a knob on the right).
    Ref<SceneObject> graphic;
    /// Shown while off.
    Ref<SceneObject> offGraphic;
    /// Raised with the new value when it changes.
    Event<bool> onValueChanged;

    /// Changes the state, raising onValueChanged when it differs.
    void SetIsOn(bool on);
    /// Changes the state silently.
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(const PointerEventData& e) override;
    void Start() override;

  private:
    void ShowState();
};

}  // namespace engine
