/*
 * Turns pointer calls into control state. Down and up events set pressed_, which UpdateVisual
 * reads for the tint, and a click reaches Button::Press or Toggle::SetIsOn only if IsInteractable
 * agrees at that moment. Toggle keeps its two graphics in step with isOn through ShowState, which
 * also runs at Start so that a loaded value shows.
 */
#include "platform/ui/controls.h"

#include "platform/reflect/type_registry.h"
#include "platform/ui/canvas.h"

namespace engine {

PJ_REGISTER(Selectable, void) {
    t.Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("normalColor", &Selectable::normalColor)
        .Field("pressedColor", &Selectable::pressedColor)
        .Field("disabledColor", &Selectable::disabledColor)
        .Field("pressedScale", &Selectable::pressedScale);
}
PJ_REGISTER(Button, Selectable) {}
PJ_REGISTER(Toggle, Selectable) {
    t.Field("isOn", &Toggle::isOn)
        .Field("graphic", &Toggle::graphic)
        .Field("offGraphic", &Toggle::offGraphic);
}

bool Selectable::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // Starts at the control's own object and climbs. A blocking group ends the search with false,
    // while ignoreParentGroups stops it before outer groups are asked.
    for (const SceneObject* o = &object(); o; o = o->parent()) {
        const CanvasGroup* g = o->GetComponent<CanvasGroup>();
        if (g && g->enabled()) {
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
    }
    return true;
}

void Selectable::UpdateVisual() {
    Graphic* g = targetGraphic.Alive();
    if (!g) return;
    // Disabled wins over pressed, so a control blocked while held shows disabledColor.
    g->stateTint = !IsInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = object().GetComponent<Graphic>();
}

void Selectable::OnDisable() {
    pressed_ = false;
}

void Selectable::OnPointerDown(const PointerEventData&) {
    pressed_ = true;
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
}

void Button::Press() {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(const PointerEventData&) {
    Press();
}

void Toggle::SetIsOn(bool on) {
    // Setting the same value raises nothing. On a change, isOn and the graphics are updated first,
    // so listeners already see the new state.
    if (on == isOn) return;
    isOn = on;
    ShowState();
    onValueChanged.Invoke(isOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    ShowState();
}

void Toggle::Start() {
    ShowState();
}

void Toggle::ShowState() {
    if (SceneObject* g = graphic.Alive()) g->SetActive(isOn);
    if (SceneObject* g = offGraphic.Alive()) g->SetActive(!isOn);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn);
}

}  // namespace engine
