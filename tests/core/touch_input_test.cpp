// The HUD joystick and the general steering controller on scripted drags.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fighters/novra_controller.h"
#include "fighters/ui_joystick.h"
#include "platform/device/device.h"
#include "platform/input/gestures.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

using namespace popjoust;
using engine::input::GestureRegistry;
using engine::input::PointerEvent;
using engine::input::PointerPhase;

namespace {

// Feeds scripted finger events into the gesture registry and checks what the HUD joystick and the
// steering controller publish in response. Finger plays one pointer, always with the same id, so a
// script must send a touch-down before its moves and its release. The recognizers behind the two
// components turn these events into callbacks, which the fixtures collect in vectors for the tests
// to compare. The registry and the screen size are global, so the fixtures set or clean them
// around each test. Distances are pixels, and a full deflection is 200 of them at a screen height
// of 2688.
void Finger(PointerPhase phase, glm::vec2 p, double t = 0) {
    GestureRegistry::Get().Feed(PointerEvent{1, phase, p, t});
}

// One onMove call, kept so that a test can compare the whole sequence afterwards.
struct Moved {
    glm::vec2 move;
    UiJoystick::e_Action action;
};

class JoystickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::device::SetScreenSize(1248, 2688);
        hud = scene.CreateObject("Hud");
        SceneObject* joy = scene.CreateObject("Joystick", hud);
        ring = scene.CreateObject("Ring", joy);
        knob = scene.CreateObject("Knob", joy);
        // The ring and the knob must be assigned before the joystick wakes.
        joy->SetActive(false);  // fields set before it wakes, as a template load does
        joystick = joy->AddComponent<UiJoystick>();
        joystick->iBg = ring;
        joystick->iPoint = knob;
        joy->SetActive(true);
        joystick->onMove.Add([this](glm::vec2 m, UiJoystick::e_Action a) {
            moves.push_back({m, a});
        });
    }
    void TearDown() override {
        GestureRegistry::Get().Clear();
        // The small-screen drag changes this global size, so it is put back for later tests.
        engine::device::SetScreenSize(1248, 2688);
        engine::log::SetQuiet(false);
    }
    using SceneObject = engine::SceneObject;
    glm::vec2 RingAt() const { return glm::vec2(ring->transform().position()); }
    glm::vec2 KnobAt() const { return glm::vec2(knob->transform().position()); }

    engine::Scene scene;
    SceneObject* hud = nullptr;
    SceneObject* ring = nullptr;
    SceneObject* knob = nullptr;
    UiJoystick* joystick = nullptr;
    std::vector<Moved> moves;
};

// Compares the action exactly and the vector within 0.0001, since the move comes from
// floating-point division.
MATCHER_P2(IsMove, move, action, "") {
    return glm::distance(arg.move, glm::vec2(move)) < 1e-4f && arg.action == action;
}

TEST_F(JoystickTest, StillTouchSendsBeganAndEndedWithNoMove) {
    EXPECT_FALSE(ring->activeSelf());
    Finger(PointerPhase::Down, {600, 800});
    // The ring is hidden at rest and appears centred on the touch point.
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_EQ(RingAt(), glm::vec2(600, 800));
    Finger(PointerPhase::Up, {600, 800});
    EXPECT_FALSE(ring->activeSelf());
    // Both calls carry a zero move, and no EXECUTING call comes between them because the finger
    // never moved.
    EXPECT_THAT(moves, ::testing::ElementsAre(IsMove(glm::vec2(0), UiJoystick::e_Action::BEGAN),
                                              IsMove(glm::vec2(0), UiJoystick::e_Action::ENDED)));
}

// One scripted drag with the state expected after its last point. The touch-down point is where
// the ring first appears.
struct DragCase {
    const char* name;
    bool isStatic;
    int screenHeight;
    std::vector<glm::vec2> path;  // touch-down, then moves
    glm::vec2 move;               // last move sent
    glm::vec2 ring;               // last ring position
    glm::vec2 knob;               // last knob position
};

// Runs the joystick fixture once per row of the drag table.
class JoystickDrags : public JoystickTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(JoystickDrags, MoveRingAndKnobFollowTheFinger) {
    const DragCase& c = GetParam();
    // The width keeps the reference proportions: height 1344 gives 1344 * 1248 / 2688 = 624.
    // Multiplying first keeps the integer division from losing the ratio.
    engine::device::SetScreenSize(c.screenHeight * 1248 / 2688, c.screenHeight);
    // Set before the touch, so the whole drag runs in one mode.
    joystick->isStatic = c.isStatic;
    Finger(PointerPhase::Down, c.path[0]);
    for (size_t i = 1; i < c.path.size(); ++i)
        Finger(PointerPhase::Move, c.path[i]);
    ASSERT_FALSE(moves.empty());
    // Checks the last call, which must be EXECUTING because the script never lifts the finger.
    EXPECT_THAT(moves.back(), IsMove(c.move, UiJoystick::e_Action::EXECUTING));
    EXPECT_NEAR(glm::distance(RingAt(), c.ring), 0, 1e-3f);
    EXPECT_NEAR(glm::distance(KnobAt(), c.knob), 0, 1e-3f);
}

// The move is the finger's offset from the ring divided by the radius of 200. In BackLeft the ring
// has trailed to x 400, so a finger at 500 gives 100 / 200 = 0.5. The static ring stays at 100:
// the move is 500 / 200 = 2.5 and the knob stops at 100 + 200 = 300. On the small screen a finger
// 150 pixels away pulls the ring 50 pixels, to 150.
INSTANTIATE_TEST_SUITE_P(
    Paths, JoystickDrags,
    ::testing::Values(
        // The base trails 200 pixels behind a finger 500 pixels away.
        DragCase{
            "TrailingBase", false, 2688, {{100, 500}, {600, 500}}, {1, 0}, {400, 500}, {600, 500}},
        // Coming back moves the knob at once, without crossing the old centre first.
        DragCase{"BackLeft",
                 false,
                 2688,
                 {{100, 500}, {600, 500}, {500, 500}},
                 {0.5f, 0},
                 {400, 500},
                 {500, 500}},
        // A static base stays; the move exceeds 1 and the knob stays on the ring.
        DragCase{"StaticBeyondTheRing",
                 true,
                 2688,
                 {{100, 500}, {600, 500}},
                 {2.5f, 0},
                 {100, 500},
                 {300, 500}},
        DragCase{"InsideTheRing",
                 false,
                 2688,
                 {{100, 500}, {100, 400}},
                 {0, -0.5f},
                 {100, 500},
                 {100, 400}},
        // Half the reference height: a 100-pixel radius.
        DragCase{
            "SmallScreen", false, 1344, {{100, 500}, {250, 500}}, {1, 0}, {150, 500}, {250, 500}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickTest, ReleaseWhileTheHudIsHiddenSendsNoEnded) {
    Finger(PointerPhase::Down, {100, 100});
    Finger(PointerPhase::Move, {150, 100});
    // Hiding the parent takes the joystick out of the active hierarchy in the middle of a drag.
    hud->SetActive(false);
    Finger(PointerPhase::Up, {150, 100});
    // These are the BEGAN and EXECUTING calls from before the HUD was hidden; the release adds
    // none.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves.back().action, UiJoystick::e_Action::EXECUTING);
    // The release was not seen, so the panning flag is still set. The next touch must nevertheless
    // start with a normal BEGAN.
    EXPECT_TRUE(joystick->isPanning());

    hud->SetActive(true);
    moves.clear();
    Finger(PointerPhase::Down, {300, 300});
    Finger(PointerPhase::Up, {300, 300});
    EXPECT_THAT(moves, ::testing::ElementsAre(IsMove(glm::vec2(0), UiJoystick::e_Action::BEGAN),
                                              IsMove(glm::vec2(0), UiJoystick::e_Action::ENDED)));
}

TEST_F(JoystickTest, DestroyedJoystickLeavesNoRecognizerBehind) {
    EXPECT_TRUE(GestureRegistry::Get().Contains(joystick->pan.get()));
    // This copy keeps the recognizer alive after the joystick is gone, so its address can still be
    // looked up in the registry.
    auto pan = joystick->pan;
    scene.DestroyImmediate(&joystick->object());
    EXPECT_FALSE(GestureRegistry::Get().Contains(pan.get()));
    Finger(PointerPhase::Down, {1, 1});  // nothing left to call
    EXPECT_TRUE(moves.empty());
}

// Records what the controller publishes: a copy of each input change and the position of each tap.
// Both events are static and shared by all controllers.
class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::device::SetScreenSize(1248, 2688);
        SceneObject* o = scene.CreateObject("Controller");
        controller = o->AddComponent<NovraController>();
        sub = NovraController::OnNovraInputChange.Add([this](NovraController*, NovraInput& in) {
            seen.push_back(in);  // a copy: the record changes with the next event
        });
        tapSub = NovraController::OnNovraTap.Add(
            [this](NovraController*, NovraTap& t) { taps.push_back(t.TapPosition); });
    }
    void TearDown() override {
        // The handlers capture this fixture, so they must be removed before it is destroyed; a
        // later event would otherwise call into a dead object.
        NovraController::OnNovraInputChange.Remove(sub);
        NovraController::OnNovraTap.Remove(tapSub);
        GestureRegistry::Get().Clear();
        engine::log::SetQuiet(false);
    }
    using SceneObject = engine::SceneObject;
    engine::Scene scene;
    NovraController* controller = nullptr;
    engine::Subscription sub, tapSub;
    std::vector<NovraInput> seen;
    std::vector<glm::vec2> taps;
};

TEST_F(ControllerTest, DynamicModeDragsTheCentreOneRadiusBehind) {
    controller->inputType = InputType::Dynamic;
    Finger(PointerPhase::Down, {0, 0});
    Finger(PointerPhase::Move, {300, 0});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].State, FingerState::Began);
    // This refers to an element of seen, which may move when the vector grows. After the next
    // Finger call the test therefore reads seen.back() again.
    const NovraInput& in = seen[1];
    EXPECT_EQ(in.State, FingerState::Executing);
    EXPECT_EQ(in.Direction, glm::vec2(1, 0));
    EXPECT_EQ(in.Magnitude, 1.0f);
    // The finger is 300 pixels out and the radius is 200, so the centre follows to x 100.
    EXPECT_EQ(in.StartPosition, glm::vec2(100, 0));
    // The delta keeps the full 300 pixels of travel and is not cut to the radius.
    EXPECT_EQ(in.Delta, glm::vec2(300, 0));
    // The next update measures from the moved centre.
    Finger(PointerPhase::Move, {200, 0});
    // (200 - 100) / 200 = 0.5. Measured from the old centre at 0, it would have been 1.
    EXPECT_EQ(seen.back().Direction, glm::vec2(0.5f, 0));
    EXPECT_EQ(seen.back().StartPosition, glm::vec2(100, 0));
}

TEST_F(ControllerTest, FixedModeKeepsTheCentre) {
    controller->inputType = InputType::Fixed;
    Finger(PointerPhase::Down, {0, 0});
    // A 3-4-5 triangle: the finger is 500 pixels away, so the direction is 300 / 500 = 0.6 and 400
    // / 500 = 0.8, with the magnitude capped at 1.
    Finger(PointerPhase::Move, {300, 400});
    const NovraInput& in = seen.back();
    EXPECT_EQ(in.StartPosition, glm::vec2(0, 0));
    EXPECT_NEAR(in.Direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(in.Direction.y, 0.8f, 1e-6f);
    EXPECT_EQ(in.Magnitude, 1.0f);
}

TEST_F(ControllerTest, ReleaseShowsTheLastValuesThenClearsThem) {
    Finger(PointerPhase::Down, {0, 0});
    Finger(PointerPhase::Move, {100, 0});
    Finger(PointerPhase::Up, {100, 0});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].State, FingerState::Ended);
    // Handlers of the ended event still get the last direction, 100 / 200 = 0.5. The controller's
    // own record is zero once the release has been handled.
    EXPECT_EQ(seen[2].Direction, glm::vec2(0.5f, 0));
    EXPECT_EQ(controller->input.Direction, glm::vec2(0));
    EXPECT_EQ(controller->input.Magnitude, 0.0f);

    // A new touch elsewhere must start from zero and take its own point as the centre, with
    // nothing left from the previous drag.
    Finger(PointerPhase::Down, {40, 40}, 5.0);
    EXPECT_EQ(seen.back().State, FingerState::Began);
    EXPECT_EQ(seen.back().Direction, glm::vec2(0));
    EXPECT_EQ(seen.back().Magnitude, 0.0f);
    EXPECT_EQ(seen.back().StartPosition, glm::vec2(40, 40));
}

TEST_F(ControllerTest, TapsArePublishedAlongsideTheDrag) {
    Finger(PointerPhase::Down, {70, 80}, 1.0);
    // Down and up at the same point, 0.1 s apart, count as a tap.
    Finger(PointerPhase::Up, {70, 80}, 1.1);
    EXPECT_THAT(taps, ::testing::ElementsAre(glm::vec2(70, 80)));
    EXPECT_EQ(seen.size(), 2u);  // began and ended of the drag as well
}

TEST_F(ControllerTest, InitPanReplacesTheRecognizer) {
    size_t before = GestureRegistry::Get().gestures().size();
    controller->InitPan();
    controller->InitTap();
    // Setting up both recognizers again must not add to the registry. If the old ones stayed
    // registered, the count would grow and one touch would be reported more than once.
    EXPECT_EQ(GestureRegistry::Get().gestures().size(), before);
}

}  // namespace
