// Touches on the interface and on scene objects: what is hit, what is clicked.
#include <gtest/gtest.h>

#include "platform/input/gestures.h"
#include "platform/render/camera.h"
#include "platform/ui/event_system.h"
#include "ui_fixture.h"

namespace {

using uitest::UiScene;

// Back spans 100 to 400 on both axes and Front 200 to 500. The point (250, 250) lies in both,
// (150, 150) in Back alone and (50, 50) in neither, where the raycast returns null.
TEST_F(UiScene, TheFrontElementWins) {
    int back = 0, front = 0;
    ButtonAt("Back", {100, 100}, {300, 300}, nullptr, &back);
    ButtonAt("Front", {200, 200}, {300, 300}, nullptr, &front);  // later sibling: drawn on top
    Tap({250, 250});
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);
    Tap({150, 150});  // only the back one is there
    EXPECT_EQ(back, 1);
    EXPECT_EQ(engine::EventSystem::RaycastInterface(scene, {250, 250})->name, "Front");
    EXPECT_EQ(engine::EventSystem::RaycastInterface(scene, {50, 50}), nullptr);
}

// The icon sits in the middle of the button, so the tap at (300, 200) lands on its image. The
// image has no click handling of its own, and the click passes up to the parent button.
TEST_F(UiScene, AChildsTouchGoesToTheButtonAboveIt) {
    int clicks = 0;
    auto* b = ButtonAt("Play", {100, 100}, {400, 200}, nullptr, &clicks);
    auto* icon =
        Element("Icon", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {80, 80}, {0, 0}, &b->object());
    icon->AddComponent<engine::Image>();
    Tap({300, 200});
    EXPECT_EQ(clicks, 1);
}

// The two flags act at different stages. With blocksRaycasts off, the front button is skipped in
// the search and the one behind is clicked. With it on but interactable off, the front button
// stops the touch and ignores it, so neither counter moves.
TEST_F(UiScene, AGroupThatDoesNotBlockLetsTouchesThrough) {
    int back = 0, front = 0;
    ButtonAt("Back", {100, 100}, {300, 300}, nullptr, &back);
    auto* f = ButtonAt("Front", {100, 100}, {300, 300}, nullptr, &front);
    auto* g = f->object().AddComponent<engine::CanvasGroup>();
    g->blocksRaycasts = false;
    Tap({200, 200});
    EXPECT_EQ(back, 1);
    EXPECT_EQ(front, 0);
    // A non-interactable group still takes the touch, but nothing is clicked.
    g->blocksRaycasts = true;
    g->interactable = false;
    Tap({200, 200});
    EXPECT_EQ(back, 1);
    EXPECT_EQ(front, 0);
}

// The panel has no button of its own; switching it off takes the button inside it out of the
// search. Switching it on again makes that button hittable without rebuilding anything, and being
// later in the order it then covers Back.
TEST_F(UiScene, AButtonInsideAHiddenParentIsNotHit) {
    int back = 0, hidden = 0;
    ButtonAt("Back", {100, 100}, {300, 300}, nullptr, &back);
    auto* panel = Element("Panel", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
    ButtonAt("Inside", {100, 100}, {300, 300}, panel, &hidden);
    panel->SetActive(false);
    Tap({200, 200});
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(back, 1);
    panel->SetActive(true);
    Tap({200, 200});
    EXPECT_EQ(hidden, 1);
}

// Two elements lie in front of Back at the tapped point. The gauge is scaled to zero and so has no
// area left to hit, and the label only shows text, so the touch goes past both.
TEST_F(UiScene, ElementsScaledToNothingAndPlainTextsAreNotHit) {
    int back = 0, gauge = 0;
    ButtonAt("Back", {100, 100}, {300, 300}, nullptr, &back);
    auto* g = ButtonAt("Gauge", {100, 100}, {300, 300}, nullptr, &gauge);
    g->object().transform().SetLocalScale(glm::vec3(0.0f));
    auto* label = Element("Label", {0, 0}, {0, 0}, {0, 0}, {300, 300}, {100, 100});
    label->AddComponent<engine::Text>()->text = "over the buttons";
    Tap({200, 200});
    EXPECT_EQ(back, 1);
    EXPECT_EQ(gauge, 0);
}

// The second argument of Tap is where the finger is lifted. Pressing A and releasing on B clicks
// neither, while a release at (160, 170) is still within A, which spans 100 to 300.
TEST_F(UiScene, AClickNeedsTheReleaseOnTheSameButton) {
    int a = 0, b = 0;
    ButtonAt("A", {100, 100}, {200, 200}, nullptr, &a);
    ButtonAt("B", {400, 100}, {200, 200}, nullptr, &b);
    Tap({150, 150}, glm::vec2(450, 150));  // pressed on A, released on B
    EXPECT_EQ(a + b, 0);
    Tap({150, 150}, glm::vec2(160, 170));  // a small slide stays on A
    EXPECT_EQ(a, 1);
}

TEST_F(UiScene, PressFeedbackWhileHeld) {
    auto* btn = ButtonAt("A", {100, 100}, {200, 200});
    // The pointer number 3 is arbitrary but must match in the press, the query and the release.
    // Queued events reach the button when the next frame runs, hence a frame after each.
    engine::Input::QueuePointer(3, engine::PointerAction::Down, {150, 150});
    scene.Frame(1.0 / 60.0);
    EXPECT_TRUE(btn->isPressed());
    EXPECT_LT(btn->feedbackScale(), 1.0f);
    EXPECT_TRUE(engine::EventSystem::current()->IsPointerOverGameObject(3));
    engine::Input::QueuePointer(3, engine::PointerAction::Up, {150, 150});
    scene.Frame(1.0 / 60.0);
    EXPECT_FALSE(btn->isPressed());
    btn->interactable = false;
    // Called directly, so the disabled tint can be checked without running another frame.
    btn->UpdateVisual();
    EXPECT_EQ(btn->targetGraphic->stateTint, btn->disabledColor);
}

// Both buttons cover the same area, so the tapped point is inside each. The canvas with sorting
// order 5 gets the touch ahead of the one with 1.
TEST_F(UiScene, TheHigherCanvasIsHitFirst) {
    int low = 0, high = 0;
    ButtonAt("Low", {0, 0}, {500, 500}, nullptr, &low);
    auto* top = scene.CreateObject("Overlay");
    top->AddComponent<engine::Canvas>()->sortingOrder = 5;
    ButtonAt("High", {0, 0}, {500, 500}, top, &high);
    canvas->sortingOrder = 1;
    Tap({100, 100});
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);
}

// The toggle starts switched on. Its two graphics are shown in turn, one for each state, and a tap
// both flips the state and reports the new value.
TEST_F(UiScene, TogglesFlipTheirStateAndShowTheirGraphic) {
    auto* o = Element("Switch", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {100, 100});
    o->AddComponent<engine::Image>();
    auto* on = Element("On", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, o);
    auto* off = Element("Off", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, o);
    auto* t = o->AddComponent<engine::Toggle>();
    t->graphic = on;
    t->offGraphic = off;
    std::vector<bool> seen;
    t->onValueChanged.Add([&](bool v) { seen.push_back(v); });
    // The graphics are assigned after the component was added, so a frame runs before their
    // visibility is checked.
    scene.Frame(1.0 / 60.0);
    EXPECT_TRUE(on->activeSelf());
    EXPECT_FALSE(off->activeSelf());
    Tap({150, 150});
    EXPECT_FALSE(t->isOn);
    EXPECT_FALSE(on->activeSelf());
    EXPECT_TRUE(off->activeSelf());
    t->SetIsOnWithoutNotify(true);
    Tap({150, 150});
    // Both taps switch from on to off. The silent change between them adds no entry; a reported
    // one would put a true in the middle.
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

/// A scene object that records the presses reaching it.
class Pad : public engine::Component, public engine::PointerHandler {
  public:
    void OnPointerDown(const engine::PointerEventData& e) override {
        ++downs;
        overInterface = e.overInterface;
    }
    void OnPointerClick(const engine::PointerEventData&) override { ++clicks; }
    int downs = 0, clicks = 0;
    // Starts as true so that the later check for false proves a press arrived and carried that
    // value.
    bool overInterface = true;
};

// The raycaster returns the child button, but the handler sits on its parent console, so the press
// has to climb to be counted. A hit on the interface ends the search before the scene is asked.
TEST_F(UiScene, TouchesMissingTheInterfaceGoToTheSceneRaycaster) {
    auto* cam = scene.CreateObject("Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    auto* console = scene.CreateObject("Console");
    auto* button = scene.CreateObject("LeftButton", console);
    auto* pad = console->AddComponent<Pad>();
    std::vector<engine::Ray> rays;
    // The raycaster is a static setting shared by all scenes, and this lambda refers to local
    // variables. It must be cleared before the test returns, or later touches would use dead
    // references.
    engine::EventSystem::SetSceneRaycaster(
        [&](engine::Scene&, const engine::Ray& r, float) -> engine::SceneObject* {
            rays.push_back(r);
            return r.direction.x > 0 ? button : nullptr;  // the right half hits the console
        });
    int ui = 0;
    ButtonAt("Menu", {0, 0}, {300, 300}, nullptr, &ui);
    Tap({1000, 1344});
    EXPECT_EQ(pad->downs, 1);
    EXPECT_EQ(pad->clicks, 1);
    EXPECT_FALSE(pad->overInterface);
    // Remembers how many rays were asked for so far, since one tap may need more than one.
    size_t asked = rays.size();
    Tap({100, 100});  // on the interface: the scene is not asked
    EXPECT_EQ(ui, 1);
    EXPECT_EQ(rays.size(), asked);
    Tap({200, 1344});  // misses both
    EXPECT_EQ(pad->downs, 1);
    engine::EventSystem::SetSceneRaycaster(nullptr);
}

TEST_F(UiScene, TouchesOnTheInterfaceStartNoPan) {
    ButtonAt("Special", {0, 0}, {300, 300});
    // The registry is shared by the whole program, so it is cleared first to drop other
    // recognizers, and cleared at the end because the pan's callback refers to the local vector.
    auto& reg = engine::input::GestureRegistry::Get();
    reg.Clear();
    auto pan = std::make_shared<engine::input::PanGesture>();
    std::vector<engine::input::GestureState> seen;
    pan->stateUpdated = [&](engine::input::Gesture& g) { seen.push_back(g.state()); };
    reg.Add(pan);
    scene.Frame(1.0 / 60.0);  // laid out
    // Queued pointers reach the recognizers too; one that starts on the button is no drag.
    engine::Input::QueuePointer(1, engine::PointerAction::Down, {100, 100});
    engine::Input::QueuePointer(1, engine::PointerAction::Move, {400, 400});
    engine::Input::QueuePointer(1, engine::PointerAction::Up, {400, 400});
    // Either outcome is accepted for a touch that began on the button: the pan never reports
    // anything, or its last report is a failure.
    EXPECT_TRUE(seen.empty() || seen.back() == engine::input::GestureState::Failed);
    EXPECT_FALSE(pan->running());
    seen.clear();
    engine::Input::QueuePointer(2, engine::PointerAction::Down, {700, 700});
    engine::Input::QueuePointer(2, engine::PointerAction::Move, {800, 700});
    // No frame has run since the events were queued, so the recognizers get them at the queue call
    // itself, unlike the buttons.
    EXPECT_TRUE(pan->running());
    EXPECT_EQ(pan->focus(), glm::vec2(800, 700));
    engine::Input::QueuePointer(2, engine::PointerAction::Up, {800, 700});
    reg.Clear();
}

// The first canvas brings an event system along, and a second one must find it and not add
// another. Two of them would each handle the same touches.
TEST_F(UiScene, ACanvasBringsItsOwnEventSystem) {
    EXPECT_NE(scene.FindComponent<engine::EventSystem>(), nullptr);
    auto* second = scene.CreateObject("Second");
    second->AddComponent<engine::Canvas>();
    std::vector<engine::EventSystem*> all;
    // Searches below every root, because asking for a single component would not reveal a
    // duplicate.
    for (auto* r : scene.roots())
        r->GetComponentsInChildren(all);
    EXPECT_EQ(all.size(), 1u);
}

}  // namespace
