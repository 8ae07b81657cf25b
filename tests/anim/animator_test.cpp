// Animator behaviour: pose sampling, parameters and transitions, triggers, events, speed,
// cross-fades, and the warnings for misuse.
#include <functional>

#include "anim_fixture.h"
#include "platform/assets/template.h"
#include "platform/reflect/type_registry.h"

using engine::AnimationEvents;
using engine::Animator;
using engine::AnimatorController;
using engine::AssetDb;
using engine::SceneObject;

namespace animtest {

// Runs the Animator inside a real scene: a test writes clips and a controller, builds a rig, sets
// parameters, speed or state, steps frames, then checks state names, normalized time, transforms,
// received events or log lines. The registrations tie the "function" names in clip files to
// component methods, and the recorded calls show what fired and in which order. Input has to be
// set before the frames that should see it. Tests that loop over rows add a fresh rig each time;
// earlier rigs stay in the scene and keep running, so checks look only at the latest one.
PJ_REGISTER(Listener, void) {
    // Lets a template fill in the reference by name, as the last test does with "#Model:Animator".
    t.Field("animator", &Listener::animator);
    AnimationEvents::Register<Listener>("Step", &Listener::Step);
    // The method's parameter type decides which event value it gets: "string" here, "float" for
    // Amount, "int" for Count, and nothing for Step.
    AnimationEvents::Register<Listener>("Tag", &Listener::Tag);
    AnimationEvents::Register<Listener>("Amount", &Listener::Amount);
    AnimationEvents::Register<Listener>("Count", &Listener::Count);
}

namespace {

// Idle holds Leg at z 0 and Walk holds it at z 1, so the leg's position tells which clip is
// playing. Jump's event at time 0 leaves one "Tag:jump" per entry, which lets a test count
// entries.
const char* kMachineClips = R"({"clips": {
  "Idle": {"length": 1, "loop": true, "curves": [{"path": "Leg", "property": "position",
           "keys": [[0, [0, 0, 0]], [1, [0, 0, 0]]]}]},
  "Walk": {"length": 1, "loop": true, "curves": [{"path": "Leg", "property": "position",
           "keys": [[0, [0, 0, 1]], [1, [0, 0, 1]]]}]},
  "Wave": {"length": 0.5},
  "Jump": {"length": 0.5, "events": [{"time": 0, "function": "Tag", "string": "jump"}]}
}})";

// The order of transitions is part of the data, because the first match wins. Fast and Slow have
// no clip and leave on conditions alone. Stunned is reached by two any-state links: the one on the
// bool may not re-enter it, while the one on the trigger Again may.
const char* kMachine = R"({
  "parameters": [{"name": "Moving", "type": "bool"}, {"name": "Jump", "type": "trigger"},
                 {"name": "Wave", "type": "trigger"}, {"name": "Stunned", "type": "bool"},
                 {"name": "Again", "type": "trigger"},
                 {"name": "Pace", "type": "float", "default": 1}],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "clip": "Idle", "transitions": [
      {"to": "Walk", "conditions": [{"parameter": "Moving"}]},
      {"to": "Fast", "conditions": [{"parameter": "Pace", "greater": 2}]},
      {"to": "Slow", "conditions": [{"parameter": "Pace", "less": 0.5}]},
      {"to": "Wave", "conditions": [{"parameter": "Wave"}]}]},
    {"name": "Walk", "clip": "Walk", "transitions": [
      {"to": "Idle", "conditions": [{"parameter": "Moving", "equals": false}]}]},
    {"name": "Fast", "transitions": [{"to": "Idle", "conditions": [{"parameter": "Pace", "less": 2}]}]},
    {"name": "Slow", "transitions": [{"to": "Idle", "conditions": [{"parameter": "Pace", "greater": 0.5}]}]},
    {"name": "Wave", "clip": "Wave", "transitions": [{"to": "Idle", "exitTime": 1}]},
    {"name": "Jump", "clip": "Jump", "transitions": [{"to": "Idle", "exitTime": 1}]},
    {"name": "Stunned", "clip": "Idle"}
  ],
  "anyState": [{"to": "Jump", "conditions": [{"parameter": "Jump"}]},
               {"to": "Stunned", "conditions": [{"parameter": "Stunned"}]},
               {"to": "Stunned", "canTransitionToSelf": true, "conditions": [{"parameter": "Again"}]}]
})";

// Adds the shared state graph to the fixture; the files are written again for each test because
// the assets root is set up per test.
class Machine : public AnimTest {
  protected:
    void SetUp() override {
        // Must run first: it sets root_, which Write uses to build its paths.
        AnimTest::SetUp();
        Write("Anims/Machine.anim.json", kMachineClips);
        Write("Anims/Machine.controller.json", kMachine);
    }
};

// Needs no scene or files, since the curve is built in memory.
TEST(AnimationCurve, SamplesLinearAndSmoothBetweenKeysAndHoldsOutside) {
    struct Row {
        engine::AnimInterpolation interp;
        float t;
        float expected;
    };
    // In the span from 1 to 3, time 2 is halfway, so both modes give 20. Smooth follows 3u²-2u³:
    // at u 0.25 that is 0.1875 - 0.03125 = 0.15625, times 10 gives 1.5625. Times before the first
    // key or after the last hold the end values, 0 and 30.
    const Row rows[] = {
        {engine::AnimInterpolation::Linear, -1, 0},
        {engine::AnimInterpolation::Linear, 0.25f, 2.5f},
        {engine::AnimInterpolation::Linear, 1, 10},
        {engine::AnimInterpolation::Linear, 2, 20},
        {engine::AnimInterpolation::Linear, 5, 30},
        {engine::AnimInterpolation::Smooth, 0.25f, 1.5625f},
        {engine::AnimInterpolation::Smooth, 0.75f, 8.4375f},
        {engine::AnimInterpolation::Smooth, 2, 20},
        {engine::AnimInterpolation::Smooth, 3, 30},
    };
    engine::AnimationCurve c;
    // The spans are 1 and 2 seconds long, so a sampler that forgot to divide by the span's length
    // would fail at time 2.
    c.keys = {{0, glm::vec3(0)}, {1, glm::vec3(10)}, {3, glm::vec3(30)}};
    for (const Row& r : rows) {
        c.interpolation = r.interp;
        EXPECT_NEAR(c.Sample(r.t).y, r.expected, 1e-4)
            << "t=" << r.t << " interp=" << int(r.interp);
    }
}

TEST_F(AnimTest, ClipDrivesChildPositionRotationAndScale) {
    // Covers both ways to write a key, as a pair and as an object with "time" and "value". The
    // scale keys are single numbers and apply to each axis, which is why z and later x are
    // checked.
    Write("Anims/Pose.anim.json", R"({"clips": {"Pose": {"length": 1, "curves": [
      {"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [1, [2, 0, 0]]]},
      {"path": "Body/Arm", "property": "rotation", "interpolation": "smooth",
       "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 0]}]},
      {"path": "Leg", "property": "scale", "keys": [[0, 1], [1, 3]]}]}}})");
    Write("Anims/Pose.controller.json", R"({"states": [{"name": "Pose", "clip": "Pose"}]})");
    MakeRig("Anims/Pose");
    // The first frame already advances by its full step. A quarter of the way, position is 2 *
    // 0.25 = 0.5, the smooth rotation is 90 * 0.15625 = 14.0625 degrees, and scale is 1 + 2 * 0.25
    // = 1.5.
    Frames(1, 0.25);
    EXPECT_NEAR(body_->transform().localPosition().x, 0.5f, 1e-4);
    EXPECT_NEAR(arm_->transform().localEulerAngles().y, 14.0625f, 1e-3);
    EXPECT_NEAR(leg_->transform().localScale().z, 1.5f, 1e-4);
    Frames(3, 1.0 / 3);  // past the end of a one-shot clip: holds the last key
    EXPECT_NEAR(body_->transform().localPosition().x, 2, 1e-4);
    EXPECT_NEAR(arm_->transform().localEulerAngles().y, 90, 1e-3);
    EXPECT_NEAR(leg_->transform().localScale().x, 3, 1e-4);
    EXPECT_EQ(engine::log::TakeCaptured().size(), 0u);
}

// Plays each row's steps on a new rig and checks only the state reached at the end, so a row's
// frame counts decide what it proves.
TEST_F(Machine, ParametersDriveTransitions) {
    using Act = std::function<void(Animator&)>;
    struct Row {
        const char* what;
        std::vector<std::pair<Act, int>> steps;  // action, then frames of 1/60 s
        const char* expected;
    };
    // The returned lambda copies the name pointer, which stays valid because the callers pass
    // string literals.
    auto setBool = [](const char* n, bool v) { return [=](Animator& a) { a.SetBool(n, v); }; };
    auto setFloat = [](const char* n, float v) { return [=](Animator& a) { a.SetFloat(n, v); }; };
    auto trigger = [](const char* n) { return [=](Animator& a) { a.SetTrigger(n); }; };
    Act nothing = [](Animator&) {};
    // Jump lasts 0.5 s, or 30 frames: after 20 more frames it still plays, after 40 it has left.
    // At Pace 2 neither "greater than 2" nor "less than 0.5" holds. In the one-per-frame row Walk
    // goes back to Idle, and the waiting Wave trigger could be used only on the following frame.
    const Row rows[] = {
        {"starts in the default state", {{nothing, 1}}, "Idle"},
        {"bool true", {{setBool("Moving", true), 1}}, "Walk"},
        {"bool back to false",
         {{setBool("Moving", true), 1}, {setBool("Moving", false), 1}},
         "Idle"},
        {"float greater", {{setFloat("Pace", 3), 1}}, "Fast"},
        {"float less", {{setFloat("Pace", 0.2f), 1}}, "Slow"},
        {"float at the threshold takes neither", {{setFloat("Pace", 2), 1}}, "Idle"},
        {"trigger from any state", {{setBool("Moving", true), 1}, {trigger("Jump"), 1}}, "Jump"},
        {"one-shot waits for its exit time", {{trigger("Jump"), 1}, {nothing, 20}}, "Jump"},
        {"one-shot leaves at its exit time", {{trigger("Jump"), 1}, {nothing, 40}}, "Idle"},
        {"first listed transition wins",
         {{[](Animator& a) { a.SetBool("Moving", true), a.SetFloat("Pace", 3); }, 1}},
         "Walk"},
        {"any-state transitions come first",
         {{[](Animator& a) { a.SetBool("Moving", true), a.SetTrigger("Jump"); }, 1}},
         "Jump"},
        {"one transition per frame",
         {{setBool("Moving", true), 1},
          {[](Animator& a) { a.SetBool("Moving", false), a.SetTrigger("Wave"); }, 1}},
         "Idle"},
        {"unknown parameter changes nothing", {{setBool("Nope", true), 1}}, "Idle"},
        {"wrong kind changes nothing", {{setFloat("Moving", 1), 1}}, "Idle"},
    };
    for (const Row& r : rows) {
        Animator* a = MakeRig("Anims/Machine");
        for (auto& [act, frames] : r.steps) {
            // Applied before stepping, so the change is seen by the first of this step's frames.
            act(*a);
            Frames(frames);
        }
        EXPECT_EQ(a->CurrentStateName(), r.expected) << r.what;
    }
}

// A trigger must be cleared by the transition it fires, or the any-state link would send the
// machine back into Jump after each exit.
TEST_F(Machine, TriggerIsConsumedByTheTransitionThatTakesIt) {
    Animator* a = MakeRig("Anims/Machine");
    // Added before the trigger is set, so the event at time 0 on entry is not missed.
    auto* l = rig_->AddComponent<Listener>();
    a->SetTrigger("Jump");
    // GetBool also reads triggers: true while one is pending, false once it has been used.
    EXPECT_TRUE(a->GetBool("Jump"));
    Frames(1);
    EXPECT_EQ(a->CurrentStateName(), "Jump");
    EXPECT_FALSE(a->GetBool("Jump"));
    // Two seconds are ample for the 0.5 s Jump to end; a trigger left set would cause a second
    // entry and a second call.
    Frames(120);
    EXPECT_EQ(a->CurrentStateName(), "Idle");
    EXPECT_EQ(l->calls, std::vector<std::string>{"Tag:jump"});  // entered once
}

// A trigger that no transition uses stays set across frames and state changes. Both runs are the
// same but for ResetTrigger, so a different end state can come only from the stored trigger.
TEST_F(Machine, TriggerWaitsForATransitionThatUsesItUnlessReset) {
    for (bool reset : {false, true}) {
        Animator* a = MakeRig("Anims/Machine");
        a->SetBool("Moving", true);
        Frames(1);
        a->SetTrigger("Wave");  // Walk has no way out on "Wave"
        Frames(5);
        EXPECT_EQ(a->CurrentStateName(), "Walk");
        if (reset) a->ResetTrigger("Wave");
        a->SetBool("Moving", false);
        // Two frames are needed because each allows one transition: the first goes from Walk to
        // Idle, the second from Idle to Wave. Wave lasts 0.5 s, so it is still playing at the
        // check.
        Frames(2);
        EXPECT_EQ(a->CurrentStateName(), reset ? "Idle" : "Wave") << "reset=" << reset;
    }
}

TEST_F(Machine, AnyStateReentersItsTargetOnlyWhenAllowed) {
    Animator* a = MakeRig("Anims/Machine");
    a->SetBool("Stunned", true);
    // The first frame enters at time 0 and the other 30 play 0.5 s of the 1 s clip. Re-entering on
    // each frame would keep the time at 0.
    Frames(31);  // held true: entered once, then plays on
    EXPECT_EQ(a->CurrentStateName(), "Stunned");
    EXPECT_NEAR(a->NormalizedTime(), 0.5f, 1e-3);
    a->SetTrigger("Again");  // allowed to re-enter: starts over
    Frames(1);
    // The frame that takes a transition shows the new state at its start, so the time is 0 and not
    // one frame in.
    EXPECT_NEAR(a->NormalizedTime(), 0, 1e-6);
}

TEST_F(Machine, MisusedParametersWarnOncePerName) {
    Animator* a = MakeRig("Anims/Machine");
    // Drops what loading may have logged, so the count below covers only the misuse.
    engine::log::TakeCaptured();
    // Three rounds with three names must give three lines, not nine or more; SetBool and GetBool
    // on 'Nope' share one warning.
    for (int i = 0; i < 3; ++i) {
        a->SetBool("Nope", true);
        EXPECT_FALSE(a->GetBool("Nope"));
        a->SetFloat("Moving", 2);
        a->SetTrigger("Pace");
    }
    // SetTrigger on a float parameter must leave its value alone as well as warn.
    EXPECT_EQ(a->GetFloat("Pace"), 1);  // the default, untouched
    auto lines = engine::log::TakeCaptured();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(Logged(lines, {"warning", "Rig", "no parameter 'Nope'"}), 1);
    EXPECT_EQ(Logged(lines, {"SetFloat does not apply", "'Moving'"}), 1);
    EXPECT_EQ(Logged(lines, {"SetTrigger does not apply", "'Pace'"}), 1);
}

// Parameters exist as soon as the controller is set, so they can be written and read before a
// frame has run.
TEST_F(Machine, ParametersSetBeforeTheFirstFrameApply) {
    Animator* a = MakeRig("Anims/Machine");
    a->SetBool("Moving", true);
    EXPECT_TRUE(a->GetBool("Moving"));
    Frames(1);
    EXPECT_EQ(a->CurrentStateName(), "Walk");
    // The transition has no duration, so Walk's pose shows in full on the very frame that takes
    // it.
    EXPECT_NEAR(leg_->transform().localPosition().z, 1, 1e-5);
}

// ---- events ----------------------------------------------------------------------------

class Events : public AnimTest {
  protected:
    void SetUp() override {
        // The base class sets the assets root that the writes below depend on.
        AnimTest::SetUp();
        // Loop lists its later event first, so time order has to come from sorting. Once has
        // events exactly at its start and end, the places where a range check can lose or repeat
        // one. No component registers "Nobody", which makes it the case without a receiver.
        Write("Anims/Ev.anim.json", R"({"clips": {
          "Loop": {"length": 1, "loop": true, "events": [
            {"time": 0.75, "function": "Count", "int": 2},
            {"time": 0.25, "function": "Count", "int": 1}]},
          "Once": {"length": 0.5, "events": [
            {"time": 0, "function": "Tag", "string": "start"},
            {"time": 0.5, "function": "Tag", "string": "end"}]},
          "Args": {"length": 1, "loop": true, "events": [
            {"time": 0.1, "function": "Step"}, {"time": 0.2, "function": "Tag", "string": "x"},
            {"time": 0.3, "function": "Amount", "float": 1.5}, {"time": 0.4, "function": "Nobody"}]}
        }})");
        // The states have no transitions; tests change state with Play, so parameters play no
        // part.
        Write("Anims/Ev.controller.json", R"({"defaultState": "Loop", "states": [
          {"name": "Loop", "clip": "Loop"}, {"name": "Once", "clip": "Once"},
          {"name": "Args", "clip": "Args"}]})");
    }
};

TEST_F(Events, FireOncePerPassAlsoWhenAFrameSkipsPastThem) {
    struct Row {
        double dt;
        int frames;
        float speed;
        int expectedCalls;
    };
    // Expected calls are two per 1 s loop: 120 frames of 1/60 s cover two loops and give 4, and
    // three frames of 1/3 s at speed 6 cover six loops and give 12. With steps of 0.25 s the
    // events fall on frame boundaries, where each must count for one frame only.
    const Row rows[] = {
        {1.0 / 60, 120, 1, 4},                         // small steps over two loops
        {0.25, 8, 1, 4},                               // frames landing exactly on event times
        {1.0 / 3, 1, 6, 4},                            // one frame covering two whole loops
        {1.0 / 3, 3, 6, 12},   {1.0 / 3, 1, 1.5f, 1},  // 0.5 s: only the first event
        {1.0 / 60, 120, 0, 0},
    };
    for (const Row& r : rows) {
        Animator* a = MakeRig("Anims/Ev");
        // Earlier rigs go on firing, but each is its own root with its own listener, so their
        // calls do not reach this one.
        auto* l = rig_->AddComponent<Listener>();
        a->speed = r.speed;
        Frames(r.frames, r.dt);
        ASSERT_EQ(int(l->calls.size()), r.expectedCalls) << "dt=" << r.dt << " speed=" << r.speed;
        // Even entries must be Count:1 and odd ones Count:2, so a frame that covers two loops has
        // to deliver 1, 2, 1, 2 and not group equal events.
        for (size_t i = 0; i < l->calls.size(); ++i)
            EXPECT_EQ(l->calls[i], i % 2 ? "Count:2" : "Count:1") << "in time order";
    }
}

TEST_F(Events, OneShotClipFiresItsStartAndEndOnce) {
    // At speed 6 each frame advances 0.1 s, so the 0.5 s clip ends within a few frames.
    for (float speed : {1.0f, 6.0f}) {
        Animator* a = MakeRig("Anims/Ev");
        auto* l = rig_->AddComponent<Listener>();
        a->speed = speed;
        // Called before the first frame, so the default state Loop adds no calls of its own.
        a->Play("Once");
        // Runs far past the end, where the clip holds its last time; the end event must not fire
        // again while it does.
        Frames(200);
        EXPECT_EQ(l->calls, (std::vector<std::string>{"Tag:start", "Tag:end"})) << speed;
    }
}

TEST_F(Events, StoppedTimeFiresNothing) {
    Animator* a = MakeRig("Anims/Ev");
    auto* l = rig_->AddComponent<Listener>();
    Frames(20);  // 0.33 s: the 0.25 event
    scene_.clock().SetTimeScale(0);
    // A frame of zero length covers no time and must not repeat the event passed earlier.
    Frames(100);
    EXPECT_EQ(l->calls.size(), 1u);
    scene_.clock().SetTimeScale(1);
    Frames(30);  // to 0.83 s: the 0.75 event
    EXPECT_EQ(l->calls, (std::vector<std::string>{"Count:1", "Count:2"}));
    (void)a;
}

TEST_F(Events, ReachTheNearestEnabledReceiverUpTheParents) {
    SceneObject* top = scene_.CreateObject("Top");
    auto* far = top->AddComponent<Listener>();
    Animator* a = MakeRig("Anims/Ev");
    // MakeRig creates the rig as a root, so it is attached to Top afterwards to give events a
    // parent to climb to.
    rig_->SetParent(top);
    auto* near = rig_->AddComponent<Listener>();
    // The listener on the rig is nearer, but a disabled one is passed over and the event goes on
    // to Top.
    near->SetEnabled(false);
    a->Play("Args");
    Frames(30);  // 0.5 s: every event once
    // The 1.5 from the clip is recorded as int(1.5 * 100), hence 150.
    EXPECT_EQ(far->calls, (std::vector<std::string>{"Step", "Tag:x", "Amount:150"}));
    near->SetEnabled(true);
    // Plays from 0.5 s to 1.5 s, so each event comes round once more, now to the enabled listener
    // on the rig; Top stays at three calls.
    Frames(60);
    EXPECT_EQ(near->calls, (std::vector<std::string>{"Step", "Tag:x", "Amount:150"}));
    EXPECT_EQ(far->calls.size(), 3u);
    auto lines = engine::log::TakeCaptured();
    EXPECT_EQ(Logged(lines, {"warning", "no receiver", "'Nobody'"}), 1);  // fired twice
}

// Event receiver that disturbs the animator while it is still delivering events: Switch moves it
// to another state, Kill destroys it. The animator is looked up on each call instead of stored, so
// no pointer outlives Kill.
class Switcher : public engine::Component {
  public:
    void Switch() {
        ++switches;
        GetAnimator()->Play("Loop", 0.5f);
    }
    void Kill() { scene().DestroyImmediate(GetAnimator()); }
    Animator* GetAnimator() { return object().GetComponent<Animator>(); }
    int switches = 0;
};
PJ_REGISTER(Switcher, void) {
    AnimationEvents::Register<Switcher>("Switch", &Switcher::Switch);
    AnimationEvents::Register<Switcher>("Kill", &Switcher::Kill);
}

// After an event call changes state or removes the animator, the later events of the old clip must
// be dropped. Step at 0.2 s is that later event in both clips.
TEST_F(Events, ACallThatChangesStateOrDestroysTheAnimatorEndsTheFrameSafely) {
    Write("Anims/Sw.anim.json", R"({"clips": {"Go": {"length": 1, "events": [
      {"time": 0.1, "function": "Switch"}, {"time": 0.2, "function": "Step"}]},
      "Die": {"length": 1, "events": [{"time": 0.1, "function": "Kill"},
      {"time": 0.2, "function": "Step"}]}, "Loop": {"length": 1, "loop": true}}})");
    Write("Anims/Sw.controller.json", R"({"states": [{"name": "Go", "clip": "Go"},
      {"name": "Die", "clip": "Die"}, {"name": "Loop", "clip": "Loop"}]})");
    Animator* a = MakeRig("Anims/Sw");
    auto* sw = rig_->AddComponent<Switcher>();
    auto* l = rig_->AddComponent<Listener>();
    Frames(1, 0.3);  // crosses both events; the first leaves the state
    EXPECT_EQ(sw->switches, 1);
    EXPECT_TRUE(l->calls.empty());
    EXPECT_EQ(a->CurrentStateName(), "Loop");
    // Play started Loop halfway, and the unused part of the frame is not added on top.
    EXPECT_NEAR(a->NormalizedTime(), 0.5f, 1e-5);
    a->Play("Die");
    Frames(1, 0.3);
    // Asked through the rig, because the pointer a no longer refers to a live component after
    // Kill.
    EXPECT_EQ(rig_->GetComponent<Animator>(), nullptr);
    EXPECT_TRUE(l->calls.empty());
    Frames(3);
}

// ---- speed, cross-fades, rest pose -----------------------------------------------------

TEST_F(AnimTest, PlaybackSpeedMultipliesAnimatorStateAndParameter) {
    // The clip lasts 1 s, so normalized time equals the clip seconds played.
    Write("Anims/Sp.anim.json", R"({"clips": {"L": {"length": 1, "loop": true}}})");
    Write("Anims/Sp.controller.json", R"({
      "parameters": [{"name": "Pace", "type": "float", "default": 1}],
      "states": [{"name": "Plain", "clip": "L"}, {"name": "Half", "clip": "L", "speed": 0.5},
                 {"name": "Paced", "clip": "L", "speed": 2, "speedParameter": "Pace"}]})");
    struct Row {
        const char* state;
        float speed, pace, expected;  // normalized time after 0.5 s
    };
    // The time is 0.5 s times the three factors. Paced at speed 0.5 and Pace 3 gives 0.5 * 0.5 * 2
    // * 3 = 1.5, which also shows that whole loops are counted and not wrapped. A negative product
    // leaves the time at 0 instead of playing backwards.
    const Row rows[] = {
        {"Plain", 1, 1, 0.5f},      {"Plain", 2, 1, 1.0f},    {"Plain", -1, 1, 0},
        {"Half", 1, 1, 0.25f},      {"Half", 4, 1, 1.0f},     {"Paced", 1, 1, 1.0f},
        {"Paced", 1, 0.25f, 0.25f}, {"Paced", 0.5f, 3, 1.5f}, {"Paced", 1, -2, 0},
    };
    for (const Row& r : rows) {
        Animator* a = MakeRig("Anims/Sp");
        a->Play(r.state);
        a->speed = r.speed;
        // Set for each row, but only Paced names Pace as its speedParameter, so Plain and Half
        // ignore it.
        a->SetFloat("Pace", r.pace);
        Frames(30);
        EXPECT_NEAR(a->NormalizedTime(), r.expected, 1e-3) << r.state << " x" << r.speed;
    }
}

TEST_F(AnimTest, CrossFadeBlendsFromThePoseAndUnanimatedNodesReturnToRest) {
    // A moves only Body and B only Leg, so the fade has to bring Body back to rest while Leg
    // leaves it.
    Write("Anims/F.anim.json", R"({"clips": {
      "A": {"curves": [{"path": "Body", "property": "position", "keys": [[0, [0, 2, 0]]]}]},
      "B": {"curves": [{"path": "Leg", "property": "position", "keys": [[0, [0, 0, 4]]]}]}}})");
    Write("Anims/F.controller.json", R"({"parameters": [{"name": "Go", "type": "bool"}],
      "states": [{"name": "A", "clip": "A", "transitions": [{"to": "B", "duration": 0.2,
                  "conditions": [{"parameter": "Go"}]}]}, {"name": "B", "clip": "B"}]})");
    Animator* a = MakeRig("Anims/F");
    Frames(1, 0.05);
    EXPECT_FLOAT_EQ(body_->transform().localPosition().y, 2);
    a->SetBool("Go", true);
    Frames(1, 0.05);  // taken: the fade starts from the pose shown
    EXPECT_TRUE(a->IsInTransition());
    EXPECT_FLOAT_EQ(body_->transform().localPosition().y, 2);
    EXPECT_FLOAT_EQ(leg_->transform().localPosition().z, 0);
    // The fade is now 0.05 of 0.2 s along, a weight of 0.25: Body goes from 2 towards 0 and stands
    // at 1.5, Leg from 0 towards 4 and stands at 1.
    Frames(1, 0.05);
    EXPECT_NEAR(body_->transform().localPosition().y, 1.5f, 1e-4);
    EXPECT_NEAR(leg_->transform().localPosition().z, 1.0f, 1e-4);
    // Brings the fade to 0.25 s, one frame beyond its length, so rounding in the sum cannot leave
    // it unfinished.
    Frames(4, 0.05);
    EXPECT_FALSE(a->IsInTransition());
    EXPECT_NEAR(body_->transform().localPosition().y, 0, 1e-5);  // rest
    EXPECT_NEAR(leg_->transform().localPosition().z, 4, 1e-5);
}

TEST_F(AnimTest, LoopingExitTimeWaitsForTheNextPassOnceConditionsHold) {
    // In a looping clip, exit time 1 comes round at 1.0, 2.0 and so on, and a transition with
    // conditions leaves only at such a point.
    Write("Anims/X.anim.json", R"({"clips": {"L": {"length": 1, "loop": true}}})");
    Write("Anims/X.controller.json", R"({"parameters": [{"name": "Stop", "type": "bool"}],
      "states": [{"name": "Walk", "clip": "L", "transitions": [{"to": "Idle", "exitTime": 1,
                  "conditions": [{"parameter": "Stop"}]}]}, {"name": "Idle"}]})");
    Animator* a = MakeRig("Anims/X");
    Frames(75);  // 1.25 loops: the first exit point passed without the condition
    a->SetBool("Stop", true);
    // Stop has been true since 1.25, yet the machine must stay in Walk, because the point at 1.0
    // has gone by and 2.0 is still ahead.
    Frames(30);  // 1.75
    EXPECT_EQ(a->CurrentStateName(), "Walk");
    Frames(20);  // past 2.0
    EXPECT_EQ(a->CurrentStateName(), "Idle");
}

TEST_F(AnimTest, MissingChildIsReportedAndTheOtherCurvesStillPlay) {
    Write("Anims/M.anim.json", R"({"clips": {"C": {"curves": [
      {"path": "Ghost", "property": "position", "keys": [[0, [1, 1, 1]]]},
      {"path": "Leg", "property": "position", "keys": [[0, [0, 3, 0]]]}]}}})");
    Write("Anims/M.controller.json", R"({"states": [{"name": "S", "clip": "C"}]})");
    MakeRig("Anims/M");
    // Two frames, but the missing node may be reported only once.
    Frames(2);
    EXPECT_FLOAT_EQ(leg_->transform().localPosition().y, 3);
    auto lines = engine::log::TakeCaptured();
    EXPECT_EQ(Logged(lines, {"Anims/M", "no node 'Ghost'", "Rig"}), 1);
}

TEST_F(AnimTest, TemplateReferencesItsControllerAndEventsReachTheParentComponent) {
    // The curve's path "Leg" is relative to the object that holds the Animator, here Model and not
    // the template's root.
    Write("Anims/W.anim.json", R"({"clips": {"Walk": {"length": 0.5, "loop": true,
      "curves": [{"path": "Leg", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 0]]]}],
      "events": [{"time": 0.1, "function": "Step"}]}}})");
    Write("Anims/W.controller.json", R"({"states": [{"name": "Walk", "clip": "Walk"}]})");
    // Listener sits on the root and the Animator on its child Model, so events have to climb one
    // level. Broken names a controller that does not exist, and its error must not stop the rest
    // of the template from loading.
    Write("Riders/Walker.json", R"({"name": "Walker",
      "components": [{"type": "Listener", "animator": "#Model:Animator"}],
      "children": [{"name": "Model", "components": [{"type": "Animator",
        "controller": "@Anims/W", "speed": 2}], "children": [{"name": "Leg"}]},
        {"name": "Broken", "components": [{"type": "Animator", "controller": "@Anims/Gone"}]}]})");
    SceneObject* w = engine::Instantiate("Riders/Walker");
    ASSERT_NE(w, nullptr);
    auto* a = w->Find("Model")->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->controller, nullptr);
    EXPECT_EQ(a->controller->path, "Anims/W");
    EXPECT_FLOAT_EQ(a->speed, 2);
    // The reference must resolve to the instance's own component, the same one found through
    // Model.
    EXPECT_EQ(w->GetComponent<Listener>()->animator.get(), a);
    // 60 frames at speed 2 play 2 s of a 0.5 s clip, so the single Step event fires four times.
    Frames(60);  // 1 s at speed 2: four loops
    EXPECT_EQ(w->GetComponent<Listener>()->calls.size(), 4u);
    auto lines = engine::log::TakeCaptured();
    EXPECT_EQ(Logged(lines, {"error", "Riders/Walker", "controller", "@Anims/Gone"}), 1);
}

}  // namespace
}  // namespace animtest
