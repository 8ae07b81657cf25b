/*
 * Drives tweens through real scene frames and checks the values they leave on transforms,
 * components and plain variables. The fixture owns one scene and one object; a test sets a start
 * value, creates tweens, advances time in steps of known length, then compares the result with a
 * hand-computed point on the easing curve. Half-way checks mostly allow for rounding, while end
 * values are mostly compared exactly, because a finished tween must land on its end value and not
 * near it. Callbacks count updates and completions, and handles and active counts show when a
 * tween has ended. Creating a tween changes nothing by itself: its first write comes with a later
 * frame or a completing kill.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "support/test_support.h"

using engine::Axis;
using engine::Ease;
using engine::LoopType;
using engine::SceneObject;
using engine::TweenHandle;
namespace Tween = engine::Tween;

namespace {

// A power of two, so frame times add up without rounding.
constexpr double kDt = 0.125;

// Compares within a tolerance, for positions that went through a parent's transform and may pick
// up rounding there. Tests that demand the exact end value use EXPECT_EQ on the vector instead.
void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Same orientation as the Euler angles (either sign of the quaternion).
void ExpectRotation(const glm::quat& q, const glm::vec3& euler) {
    // The quaternions q and -q are the same rotation, so the absolute value of the dot product is
    // compared with 1. This also makes angles a full turn apart equal: 530 degrees passes as 170.
    EXPECT_NEAR(std::abs(glm::dot(q, engine::EulerToQuat(euler))), 1.0f, 1e-5f)
        << "expected " << euler.x << "," << euler.y << "," << euler.z << " got "
        << engine::QuatToEuler(q).x << "," << engine::QuatToEuler(q).y << ","
        << engine::QuatToEuler(q).z;
}

// Holds one scene per test, so no tween is carried over from the test before.
class TweenTest : public ::testing::Test {
  protected:
    /// Runs whole frames of kDt covering `seconds`.
    void Run(double seconds) {
        // Rounds to the nearest whole number of frames, so Run(0.5) is 4 frames and Run(0.25) is
        // 2. Pass multiples of kDt: other lengths are not run exactly.
        testing_support::Frames(scene, static_cast<int>(std::lround(seconds / kDt)), kDt);
    }
    glm::vec3 Pos() const { return obj->transform().localPosition(); }

    engine::Scene scene;
    // Must stay declared after scene, because members are initialised in declaration order and
    // this one calls into the scene. The pointer is not deleted here.
    SceneObject* obj = scene.CreateObject("obj");
};

// Values a module would tween on its own component (a UI image, a rigid body).
class Gauge : public engine::Component {
  public:
    // Plain fields with no setters, reached through the getter and setter lambdas given to
    // Tween::To. The types cover a float and vectors of two, three and four parts.
    float fill = 0;
    glm::vec2 anchor{0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec4 colour{1.0f};
};

// Reads the tweened value in Update and LateUpdate to show where tweens run in the frame.
class Watcher : public engine::Component {
  public:
    Watcher() { EnableTicks(engine::kTickUpdate | engine::kTickLateUpdate); }
    // Runs before the tweens of the same frame, so it records the value the previous frame left.
    void Update() override { inUpdate.push_back(transform().localPosition().x); }
    void LateUpdate() override { inLateUpdate.push_back(transform().localPosition().x); }
    std::vector<float> inUpdate, inLateUpdate;
};

}  // namespace

TEST_F(TweenTest, DefaultEaseIsOutQuadAndTheEndIsExact) {
    // Ends where start + (end - start) * 1 rounds off the end in float.
    float value = -1;
    obj->transform().SetLocalPosition({1.1f, 0, 0});
    Tween::LocalMove(obj, {3.3f, 8, 0}, 1.0f);
    Tween::Value(0.7f, 0.1f, 1.0f, [&](float v) { value = v; });
    Run(0.5);
    EXPECT_FLOAT_EQ(Pos().y, 6.0f);  // OutQuad(0.5) = 0.75
    EXPECT_FLOAT_EQ(Pos().x, 2.75f);
    EXPECT_FLOAT_EQ(value, 0.25f);
    Run(0.5);
    EXPECT_EQ(Pos(), glm::vec3(3.3f, 8, 0));
    EXPECT_EQ(value, 0.1f);
    EXPECT_EQ(Tween::ActiveCount(scene), 0);
}

TEST_F(TweenTest, StepsAfterUpdateAndBeforeLateUpdateWithScaledTime) {
    auto* w = obj->AddComponent<Watcher>();
    scene.clock().SetTimeScale(0.5f);
    // One unit in one second with linear easing makes x equal to the scaled time elapsed, so the
    // recorded positions can be read as seconds.
    Tween::LocalMoveAxis(obj, Axis::X, 1.0f, 1.0f).SetEase(Ease::Linear);
    scene.Frame(0.25);
    scene.Frame(0.25);
    ASSERT_EQ(w->inUpdate.size(), 2u);
    EXPECT_FLOAT_EQ(w->inUpdate[0], 0.0f);
    EXPECT_FLOAT_EQ(w->inLateUpdate[0], 0.125f);  // 0.25 s at half speed
    // Update of the second frame still sees what the first frame's tween step wrote. A tween step
    // placed before Update would give 0.25 here.
    EXPECT_FLOAT_EQ(w->inUpdate[1], 0.125f);
    EXPECT_FLOAT_EQ(w->inLateUpdate[1], 0.25f);
}

// The difference on each axis is brought into half a turn before interpolating. In the last case z
// goes from 300 to 30: the raw difference of -270 becomes +90, and a quarter of it gives 322.5. On
// the same row x falls by 40 to reach 10, and y rises by 20 to reach 355.
TEST_F(TweenTest, LocalRotateTakesTheShortestWayOnEachAxis) {
    struct Case {
        glm::vec3 from, to, atQuarter;
    };
    const Case cases[] = {
        {{0, 350, 0}, {0, 10, 0}, {0, 355, 0}},  // +20, not -340
        {{0, 10, 0}, {0, 350, 0}, {0, 5, 0}},    // -20
        {{0, 0, 0}, {0, 180, 0}, {0, 45, 0}},    // a half turn keeps its sign
        {{0, 0, 0}, {0, -90, 0}, {0, 337.5f, 0}},
        {{0, 270, 0}, {0, 0, 0}, {0, 292.5f, 0}},
        {{0, 0, 0}, {0, 0, 370}, {0, 0, 2.5f}},  // full turns in the end value are dropped
        // Each axis on its own: Euler angles are interpolated, not the orientation.
        {{20, 350, 300}, {-20, 10, 30}, {10, 355, 322.5f}},
    };
    // The quarter point shows which way the node turns, which the end alone cannot: both ways
    // round arrive at the same orientation. Each tween has ended before the next case sets new
    // angles, so the cases do not disturb one another.
    for (const Case& c : cases) {
        obj->transform().SetLocalEulerAngles(c.from);
        Tween::LocalRotate(obj, c.to, 1.0f).SetEase(Ease::Linear);
        Run(0.25);
        ExpectRotation(obj->transform().localRotation(), c.atQuarter);
        Run(0.75);
        ExpectRotation(obj->transform().localRotation(), c.to);
        EXPECT_EQ(Tween::ActiveCount(scene), 0);
    }
}

// A relative rotation uses the given angles as the difference itself. Half of 360 added to 350 is
// 530, the same orientation as 170, and the full turn comes back to 350.
TEST_F(TweenTest, LocalRotateRelativeAddsTheDeltaWithoutWrapping) {
    obj->transform().SetLocalEulerAngles({0, 350, 0});
    Tween::LocalRotateRelative(obj, {0, 360, 0}, 1.0f).SetEase(Ease::Linear);
    Run(0.5);
    ExpectRotation(obj->transform().localRotation(), {0, 170, 0});  // a shortest tween stays put
    Run(0.5);
    ExpectRotation(obj->transform().localRotation(), {0, 350, 0});

    // Begins from the pose the first tween left. Its y delta is zero, so y stays at 350 while x
    // and z move by half of 30 and half of -40.
    Tween::LocalRotateRelative(obj, {30, 0, -40}, 1.0f).SetEase(Ease::Linear);
    Run(0.5);
    ExpectRotation(obj->transform().localRotation(), {15, 350, -20});
    Run(0.5);
    ExpectRotation(obj->transform().localRotation(), {30, 350, -40});
}

// The two wrap modes part at a difference of exactly half a turn. From 180 to 0 the difference is
// -180: Exact keeps it and passes 180 - 45 = 135, while Shifted turns it into +180 and passes 180
// + 45 = 225. For the other differences shown, 20 and 370, Exact gives the ordinary shortest path.
TEST_F(TweenTest, ExactWrapKeepsAHalfTurnsSignAndTheDifferenceItself) {
    struct Case {
        glm::vec3 from, to;
        engine::AngleWrap wrap;
        glm::vec3 atQuarter;
    };
    using engine::AngleWrap;
    const Case cases[] = {
        {{0, 0, 180}, {0, 0, 0}, AngleWrap::Exact, {0, 0, 135}},    // back the way it came
        {{0, 0, 180}, {0, 0, 0}, AngleWrap::Shifted, {0, 0, 225}},  // -180 becomes +180
        {{0, 350, 0}, {0, 10, 0}, AngleWrap::Exact, {0, 355, 0}},
        {{0, 0, 0}, {0, 0, 370}, AngleWrap::Exact, {0, 0, 2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wrap " << static_cast<int>(c.wrap) << " to z " << c.to.z);
        obj->transform().SetLocalEulerAngles(c.from);
        Tween::LocalRotate(obj, c.to, 1.0f, c.wrap).SetEase(Ease::Linear);
        Run(0.25);
        ExpectRotation(obj->transform().localRotation(), c.atQuarter);
        Run(0.75);
        ExpectRotation(obj->transform().localRotation(), c.to);
    }
    // A difference already in range is kept exactly: the tween lands where setting the angles
    // puts the node, which the shift by a half turn would miss by a rounding step.
    SceneObject* rest = scene.CreateObject("rest");
    rest->transform().SetLocalEulerAngles({0, 0, 0.1f});
    // Taken from the node after setting the angles, so both sides of the final comparison hold
    // what a transform stores. That comparison is exact equality, not the tolerant ExpectRotation.
    const glm::quat expected = rest->transform().localRotation();
    obj->transform().SetLocalEulerAngles(glm::vec3(0.0f));
    Tween::LocalRotate(obj, {0, 0, 0.1f}, 0.5f, AngleWrap::Exact);
    Run(0.5);
    EXPECT_EQ(obj->transform().localRotation(), expected);
}

// Two swings on one node, the newer one shorter: which of them writes the rotation.
TEST_F(TweenTest, TheNewestTweenThatTookTheRotationIsTheOnlyOneWritingIt) {
    struct Case {
        const char* name;
        bool olderTakes, newerTakes;
        bool killNewer;  // killed half-way instead of ending
        float finalZ;    // where the node rests once both have run out
    };
    // The older swing turns 45 degrees a second towards 90. Where both take, the older one stays
    // silent even after the newer has ended or been killed, so the node rests where the newer one
    // left it. An older tween that never took the rotation is not silenced, so it goes on to write
    // 90 once the shorter one is over.
    const Case cases[] = {
        {"both take", true, true, false, -30},
        {"both take, newer killed", true, true, true, -3.75f},  // half-way from 22.5 to -30
        {"only the newer takes", false, true, false, 90},
        {"neither takes", false, false, false, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        obj->transform().SetLocalEulerAngles(glm::vec3(0.0f));
        int olderUpdates = 0, olderDone = 0;
        TweenHandle older = Tween::LocalRotate(obj, {0, 0, 90}, 2.0f)
                                .SetEase(Ease::Linear)
                                .OnUpdate([&] { ++olderUpdates; })
                                .OnComplete([&] { ++olderDone; });
        if (c.olderTakes) older.TakeRotation();
        Run(0.5);
        // A quarter of the older tween's 2 seconds has passed, so the node is at 22.5 degrees. The
        // newer tween reads this as its start.
        ExpectRotation(obj->transform().localRotation(), {0, 0, 22.5f});
        TweenHandle newer = Tween::LocalRotate(obj, {0, 0, -30}, 0.5f).SetEase(Ease::Linear);
        if (c.newerTakes) newer.TakeRotation();
        // Half of the newer tween's 0.5 seconds: from 22.5 to -30 is -52.5, and half of that leads
        // to -3.75. A kill at this point leaves the node there.
        Run(0.25);
        if (c.killNewer) newer.Kill();
        // Long enough for both to run out in every case, since the older one needs 1.5 seconds
        // more when the newer begins.
        Run(2.0);
        ExpectRotation(obj->transform().localRotation(), {0, 0, c.finalZ});
        // A silenced tween runs to its end all the same: updates and completion as before.
        EXPECT_EQ(olderUpdates, 16);
        EXPECT_EQ(olderDone, 1);
        EXPECT_EQ(Tween::ActiveCount(scene), 0);
    }
}

// Silencing is limited to rotation tweens of the same object. The move on obj and the rotation on
// other run to their ends, while the first rotation of obj, which outlasts the second by half a
// second, no longer writes.
TEST_F(TweenTest, TakingARotationSilencesOnlyTheSameTarget) {
    SceneObject* other = scene.CreateObject("other");
    Tween::LocalRotate(other, {0, 0, 90}, 1.0f).SetEase(Ease::Linear).TakeRotation();
    Tween::LocalRotate(obj, {0, 0, 90}, 1.0f).SetEase(Ease::Linear).TakeRotation();
    Tween::LocalMove(obj, {4, 0, 0}, 1.0f).SetEase(Ease::Linear);
    Tween::LocalRotate(obj, {0, 0, -90}, 0.5f).SetEase(Ease::Linear).TakeRotation();
    Run(1.0);
    ExpectRotation(other->transform().localRotation(), {0, 0, 90});
    ExpectRotation(obj->transform().localRotation(), {0, 0, -90});
    EXPECT_FLOAT_EQ(Pos().x, 4.0f);

    // Nothing to take without a target: said, and the tween runs as it is.
    engine::log::SetCapture(true);
    float v = 0;
    // Tween::Value drives a callback and has no object whose rotation could be taken. The call
    // logs exactly one message and otherwise leaves the tween alone, as the final value of 1
    // confirms.
    Tween::Value(0, 1, 0.5f, [&](float x) { v = x; }).TakeRotation();
    auto logged = engine::log::TakeCaptured();
    // Capture is switched off again before the assertions, because ASSERT_EQ returns from the test
    // on failure and would otherwise leave it on for later tests.
    engine::log::SetCapture(false);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("cannot take a rotation"), std::string::npos);
    Run(0.5);
    EXPECT_EQ(v, 1.0f);
}

// Time beyond the first second falls into a later loop: Restart begins again at 0, Yoyo runs back,
// and Incremental adds one whole distance per finished loop, so 2.25 seconds give 2 + 0.25. For a
// Yoyo with OutQuad at 1.25 seconds the way back stands at 0.75 of the curve, and OutQuad(0.75) =
// 1 - 0.25 * 0.25 = 0.9375. Easing the way back afresh would give 1 - 0.4375 = 0.5625.
TEST_F(TweenTest, LoopsRestartYoyoAndIncremental) {
    struct Case {
        LoopType type;
        int loops;
        Ease ease;
        double at;
        float expected;
        float final;
    };
    const Case cases[] = {
        {LoopType::Restart, 3, Ease::Linear, 1.5, 0.5f, 1.0f},
        {LoopType::Restart, 3, Ease::Linear, 2.25, 0.25f, 1.0f},
        {LoopType::Yoyo, 2, Ease::Linear, 1.25, 0.75f, 0.0f},
        {LoopType::Yoyo, 2, Ease::OutQuad, 1.25, 0.9375f, 0.0f},  // the curve played backwards
        {LoopType::Yoyo, 3, Ease::Linear, 2.25, 0.25f, 1.0f},
        {LoopType::Incremental, 3, Ease::Linear, 1.5, 1.5f, 3.0f},
        {LoopType::Incremental, 3, Ease::Linear, 2.25, 2.25f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " loops "
                                        << c.loops << " at " << c.at);
        float value = -1;
        int done = 0;
        TweenHandle h = Tween::Value(0, 1, 1.0f, [&](float v) { value = v; })
                            .SetEase(c.ease)
                            .SetLoops(c.loops, c.type)
                            .OnComplete([&] { ++done; });
        Run(c.at);
        EXPECT_NEAR(value, c.expected, 1e-5f);
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(h.IsActive());
        // Runs on until one second after the last loop, to show that completion is reported once
        // for the whole tween, not per loop, and not again later.
        Run(c.loops + 1.0 - c.at);
        EXPECT_EQ(value, c.final);
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(h.IsActive());
    }
}

// A frame of 0.25 seconds spans two and a half loops of 0.1 seconds. The leftover time must carry
// through all of them, giving 2.5 and not the 1 of a tween that handles one loop per frame. The
// second frame overshoots the total of 0.3 seconds, and the value stops at exactly 3.
TEST_F(TweenTest, SeveralLoopsCrossedInOneFrameAreAllCounted) {
    float value = -1;
    int done = 0;
    Tween::Value(0, 1, 0.1f, [&](float v) { value = v; })
        .SetEase(Ease::Linear)
        .SetLoops(3, LoopType::Incremental)
        .OnComplete([&] { ++done; });
    scene.Frame(0.25);
    EXPECT_NEAR(value, 2.5f, 1e-4f);
    scene.Frame(0.25);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(done, 1);
}

// A loop count of -1 means no end. Each loop adds another 180 degrees in the same direction, so
// the spin makes a full turn per second.
TEST_F(TweenTest, InfiniteIncrementalSpinNeverCompletes) {
    int done = 0;
    TweenHandle h = Tween::LocalRotate(obj, {0, 0, 180}, 0.5f)
                        .SetEase(Ease::Linear)
                        .SetLoops(-1, LoopType::Incremental)
                        .OnComplete([&] { ++done; });
    Run(0.75);  // 1.5 loops: 270 degrees, still turning the same way
    ExpectRotation(obj->transform().localRotation(), {0, 0, 270});
    // The total is 250.875 seconds, or 501.75 loops, which is 90315 degrees: 250 full turns and
    // 315 over. The long run shows that the angle does not drift noticeably as loops pile up.
    Run(500.0 * 0.5 + 0.125);  // 501.75 loops
    ExpectRotation(obj->transform().localRotation(), {0, 0, 315});
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(h.IsActive());
}

TEST_F(TweenTest, StartIsReadWhenTheTweenStartsAfterItsDelay) {
    TweenHandle h = Tween::LocalMove(obj, {10, 0, 0}, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
    scene.Frame(0.25);
    EXPECT_EQ(Pos().x, 0.0f);  // waiting leaves the value alone
    obj->transform().SetLocalPosition({4, 0, 0});
    scene.Frame(0.125);
    EXPECT_EQ(Pos().x, 4.0f);
    scene.Frame(0.25);  // delay ends 0.125 s into this frame; the rest moves the tween
    EXPECT_FLOAT_EQ(Pos().x, 4.0f + 6.0f * 0.125f);
    EXPECT_TRUE(h.IsActive());

    // Without a delay the start is still read at the first step, not at creation.
    SceneObject* b = scene.CreateObject("b");
    Tween::LocalMove(b, {10, 0, 0}, 1.0f).SetEase(Ease::Linear);
    // Set after the tween was created but before its first step, so the path runs from 6 to 10 and
    // is at 8 half-way. A start read at creation would give 5.
    b->transform().SetLocalPosition({6, 0, 0});
    Run(0.5);
    EXPECT_FLOAT_EQ(b->transform().localPosition().x, 8.0f);
}

TEST_F(TweenTest, CompletionRunsOnceAndMayKillAndStartTweens) {
    SceneObject* other = scene.CreateObject("other");
    int firstDone = 0, bystanderDone = 0, nextDone = 0;
    // Declared before the callbacks, which capture them by reference; by the time the completion
    // runs, first already holds its own tween's handle.
    TweenHandle first, next;
    TweenHandle bystander =
        Tween::LocalMove(other, {0, 5, 0}, 2.0f).OnComplete([&] { ++bystanderDone; });
    first = Tween::LocalMove(obj, {1, 0, 0}, 0.5f).OnComplete([&] {
        ++firstDone;
        // The tween counts as ended before its completion callback is called. This is what keeps
        // the Kill(true) below from running the same callback again.
        EXPECT_FALSE(first.IsActive());
        first.Kill();  // itself: already over, harmless
        first.Kill(true);
        // Removes another tween while the runner is in the middle of its pass. The bystander lasts
        // 2 seconds and is cut at 0.5 without completing, so its counter must stay at 0.
        Tween::Kill(other);
        next = Tween::LocalMove(obj, {0, 0, 0}, 0.5f).OnComplete([&] { ++nextDone; });
    });
    Run(0.5);
    EXPECT_EQ(firstDone, 1);
    EXPECT_FALSE(bystander.IsActive());
    EXPECT_TRUE(next.IsActive());
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));  // the new tween starts next frame
    Run(1.0);
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(nextDone, 1);
    EXPECT_EQ(bystanderDone, 0);
    EXPECT_EQ(Pos(), glm::vec3(0, 0, 0));
}

// Killing by object stops its tweens of all kinds, here a move and a scale, and returns how many
// it stopped. Without the complete flag there is no jump to the end and no completion call. A
// second kill finds nothing and returns 0.
TEST_F(TweenTest, KillByTargetLeavesValuesWhereTheyAre) {
    SceneObject* other = scene.CreateObject("other");
    int done = 0;
    TweenHandle move = Tween::LocalMove(obj, {8, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    TweenHandle scale = Tween::ScaleUniform(obj, 3, 1.0f).OnComplete([&] { ++done; });
    TweenHandle kept = Tween::LocalMove(other, {8, 0, 0}, 1.0f);
    Run(0.5);
    // Taken before the kill, so the checks after another second can show that neither the kill nor
    // a later frame moved anything.
    const glm::vec3 pos = Pos(), size = obj->transform().localScale();
    EXPECT_EQ(Tween::Kill(obj), 2);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(scale.IsActive());
    Run(1.0);
    EXPECT_EQ(Pos(), pos);
    EXPECT_EQ(obj->transform().localScale(), size);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(kept.IsActive());  // finished on its own
    EXPECT_EQ(other->transform().localPosition(), glm::vec3(8, 0, 0));
    EXPECT_EQ(Tween::Kill(obj), 0);
}

// A completing kill goes to where the whole tween would have ended. Two Yoyo loops end back at 0
// and three end at 2, while three Incremental loops end at 3 * 2 = 6. An endless tween has no last
// loop, so it takes the end of the one it is in.
TEST_F(TweenTest, KillWithCompleteJumpsToTheFinalValueOfTheLastLoop) {
    struct Case {
        int loops;
        LoopType type;
        float delay;
        float final;
    };
    const Case cases[] = {
        {1, LoopType::Restart, 0, 2},    {2, LoopType::Yoyo, 0, 0},
        {3, LoopType::Yoyo, 0, 2},       {3, LoopType::Incremental, 0, 6},
        {1, LoopType::Restart, 5.0f, 2},  // still waiting: the start is read first
        {-1, LoopType::Restart, 0, 2},    // forever: the end of the current loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loops " << c.loops << " delay " << c.delay);
        // Puts the start back to zero for each case. An Incremental tween starting at the 2 left
        // by an earlier case would have no distance to add, since its target is also 2.
        obj->transform().SetLocalPosition({0, 0, 0});
        int done = 0;
        TweenHandle h = Tween::LocalMoveAxis(obj, Axis::Y, 2, 1.0f)
                            .SetLoops(c.loops, c.type)
                            .SetDelay(c.delay)
                            .OnComplete([&] { ++done; });
        Run(0.25);
        EXPECT_EQ(Tween::Kill(obj, true), 1);
        EXPECT_EQ(Pos().y, c.final);
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(h.IsActive());
        // Runs further frames to show that the completion made by the kill is not repeated by the
        // runner.
        Run(0.5);
        EXPECT_EQ(done, 1);
    }
    // A tween started by a callback of the kill is not part of it.
    TweenHandle again;
    Tween::ScaleUniform(obj, 2, 1.0f).OnComplete([&] {
        again = Tween::ScaleUniform(obj, 1, 1.0f);
    });
    // The count stays at 1 although the callback adds a second tween to the same object during the
    // kill. Including it would complete a tween the caller had not yet seen.
    EXPECT_EQ(Tween::Kill(obj, true), 1);
    EXPECT_TRUE(again.IsActive());
}

// Covers a target lost while moving, one lost while waiting out a delay, and a component driven
// through lambdas. All three tweens must go without calling their completions. The child goes with
// its destroyed parent, while the gauge is destroyed alone and its object lives on.
TEST_F(TweenTest, DestroyedTargetEndsQuietly) {
    // Read before any tween exists, so the last check compares against whatever was already
    // counted and not against zero.
    const int deadBlocks = engine::Object::DeadBlockCount();
    SceneObject* parent = scene.CreateObject("parent");
    SceneObject* child = scene.CreateObject("child", parent);
    auto* gauge = obj->AddComponent<Gauge>();
    int done = 0, writes = 0;
    TweenHandle running = Tween::LocalMove(child, {5, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    TweenHandle waiting =
        Tween::Scale(child, {2, 2, 2}, 1.0f).SetDelay(2.0f).OnComplete([&] { ++done; });
    // The lambdas hold a bare pointer, so the first argument matters: it names the object whose
    // life the tween follows. Calling the setter after the gauge is gone would write through a
    // dangling pointer.
    TweenHandle value = Tween::To(
                            gauge, [gauge] { return gauge->fill; },
                            [gauge, &writes](float v) {
                                gauge->fill = v;
                                ++writes;
                            },
                            1.0f, 1.0f)
                            .OnComplete([&] { ++done; });
    Run(0.5);
    EXPECT_EQ(Tween::ActiveCount(scene), 3);
    engine::Destroy(parent);
    engine::Destroy(gauge);
    scene.Frame(kDt);  // destruction happens at the end of this frame
    // Read after the destroying frame, because the gauge is still alive during that frame and may
    // be written once more.
    const int writesBefore = writes;
    EXPECT_FALSE(running.IsActive());
    EXPECT_FALSE(waiting.IsActive());
    EXPECT_FALSE(value.IsActive());
    EXPECT_EQ(Tween::ActiveCount(scene), 0);
    // Longer than the 2 second delay, so a waiting tween that had been kept would have tried to
    // start on its dead target.
    Run(3.0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Tween::ActiveCount(scene), 0);
    EXPECT_EQ(writes, writesBefore);
    // The tweens let go of their targets' life blocks.
    EXPECT_EQ(engine::Object::DeadBlockCount(), deadBlocks);
}

// At time scale zero an ordinary tween makes no progress but stays alive, and continues when the
// scale is restored. SetUnscaled affects the delay as well as the motion: 0.25 + 0.5 seconds fit
// into the one second run here.
TEST_F(TweenTest, UnscaledTweenRunsWhileTimeScaleIsZero) {
    SceneObject* other = scene.CreateObject("other");
    scene.clock().SetTimeScale(0.0f);
    int scaledDone = 0, unscaledDone = 0;
    Tween::LocalMove(obj, {1, 0, 0}, 0.5f).OnComplete([&] { ++scaledDone; });
    Tween::LocalMove(other, {1, 0, 0}, 0.5f).SetDelay(0.25f).SetUnscaled().OnComplete([&] {
        ++unscaledDone;
    });
    Run(1.0);
    EXPECT_EQ(Pos(), glm::vec3(0, 0, 0));
    EXPECT_EQ(scaledDone, 0);
    EXPECT_EQ(other->transform().localPosition(), glm::vec3(1, 0, 0));
    EXPECT_EQ(unscaledDone, 1);
    scene.clock().SetTimeScale(1.0f);
    Run(0.5);
    EXPECT_EQ(Pos(), glm::vec3(1, 0, 0));
    EXPECT_EQ(scaledDone, 1);
}

// A punch moves away from the start and comes back, with no end value of its own. With elasticity
// 1 it swings to both sides; with 0 it stays on the side of the punch. The scale must return to
// exactly the starting vector, or repeated punches would slowly change an object's size.
TEST_F(TweenTest, PunchScaleSwingsAroundTheStartAndReturnsExactly) {
    struct Case {
        float elasticity;
        bool swingsBelow;
    };
    const Case cases[] = {{1.0f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "elasticity " << c.elasticity);
        const glm::vec3 start(2, 1.5f, 3);
        obj->transform().SetLocalScale(start);
        int done = 0;
        Tween::PunchScale(obj, {1, 1, 1}, 0.5f, 10, c.elasticity)
            .SetEase(Ease::Linear)
            .OnComplete([&] { ++done; });
        // Offsets from the start on x. Both extremes begin at 0, so lo stays 0 unless the scale
        // really drops below the start.
        float hi = 0, lo = 0, late = 0;
        for (int i = 0; i < 32; ++i) {
            // Finer than kDt so the swings are sampled closely: 32 frames of 1/64 second make
            // exactly the 0.5 second duration.
            scene.Frame(1.0 / 64.0);
            float d = obj->transform().localScale().x - start.x;
            hi = std::max(hi, d);
            lo = std::min(lo, d);
            // Collects the largest offset from the 23rd frame on, which is after about 70 percent
            // of the time.
            if (i >= 22) late = std::max(late, std::abs(d));
            // Every axis moves by the same fraction of the punch.
            EXPECT_NEAR(obj->transform().localScale().y - start.y, d, 1e-5f);
        }
        EXPECT_GT(hi, 0.8f);    // the first swing nearly reaches the punch
        EXPECT_LT(late, 0.4f);  // and the swings die down
        if (c.swingsBelow)
            EXPECT_LT(lo, -0.5f);
        else
            EXPECT_GE(lo, 0.0f);
        EXPECT_EQ(obj->transform().localScale(), start);
        EXPECT_EQ(done, 1);
    }
}

// A handle kept after its tween ended must not reach a newer tween, even one that reuses the same
// storage. Its setters can still be chained but have no effect.
TEST_F(TweenTest, StaleHandleDoesNotTouchTheTweenInItsSlot) {
    TweenHandle old = Tween::LocalMove(obj, {1, 0, 0}, 0.25f);
    Run(0.5);
    ASSERT_FALSE(old.IsActive());
    int done = 0;
    TweenHandle fresh = Tween::LocalMove(obj, {0, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    EXPECT_NE(old, fresh);
    old.SetLoops(-1).SetEase(Ease::InBounce).SetDelay(3).OnComplete([] { FAIL(); });
    old.Kill();
    Tween::Kill(old, true);
    EXPECT_TRUE(fresh.IsActive());
    Run(0.5);
    // OutQuad(0.5) = 0.75 of the way from 1 to 0 leaves 0.25. Had the stale handle's delay of 3
    // seconds been applied, the object would still be at 1.
    EXPECT_FLOAT_EQ(Pos().x, 0.25f);  // still OutQuad, no delay
    Run(0.5);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(TweenHandle().IsActive());
}

// A tween's slot and its callbacks' storage serve the next tweens: each runs its own
// captures, an ended tween's captures are released when it ends, and a handle to an ended
// tween reaches none of its successors.
TEST_F(TweenTest, EndedTweensGiveTheirSlotAndCapturesToNewOnesOnly) {
    std::vector<TweenHandle> ended;
    std::vector<int> completed;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Shared by the callbacks, so its use count tells how many of them are still held.
        auto token = std::make_shared<int>(round);
        std::array<int, 40> big{};  // well past what a callable holds inside itself
        big.fill(round);
        // Rounds 1 and 3 are killed before any frame runs; rounds 0 and 2 complete.
        const bool killed = round % 2 == 1;
        TweenHandle h = Tween::LocalMove(obj, {1.0f + round, 0, 0}, 0.25f)
                            .OnComplete([&completed, token, big] {
                                completed.push_back(*token * 100 + big.back());
                            })
                            .OnUpdate([token] {});
        // Tries every earlier handle against the tween just created. A delay or a completing kill
        // that got through would change this round's result.
        for (const TweenHandle& old : ended) {
            EXPECT_NE(old, h);
            old.OnComplete([] { FAIL() << "reached through a stale handle"; });
            old.SetDelay(5);
            old.Kill(true);
        }
        EXPECT_EQ(token.use_count(), 3);  // here and in both callbacks
        if (killed) h.Kill();
        Run(0.5);
        EXPECT_FALSE(h.IsActive());
        // Checked while the handle h is still in scope, so holding a handle does not keep the
        // captures alive.
        EXPECT_EQ(token.use_count(), 1);
        ended.push_back(h);
    }
    // Round 0 adds 0 * 100 + 0 and round 2 adds 2 * 100 + 2 = 202. Both parts come from captures,
    // so mixed-up storage would show as a wrong number.
    EXPECT_EQ(completed, (std::vector<int>{0, 202}));
    EXPECT_FLOAT_EQ(Pos().x, 3.0f);  // the last completed move, not touched since
}

// Callables of every size of capture: inside, in a kept block, beyond the kept sizes.
TEST(TweenCallable, CapturesOfAnySizeAreCalledMovedAndReleasedOnce) {
    // The pad makes the capture larger without changing results, as its bytes are all zero: f(1)
    // is 7 + 1 + 0 = 8. The same steps run for each capture size, so the storage used must not be
    // noticeable.
    auto run = [](auto pad) {
        auto token = std::make_shared<int>(7);
        {
            engine::Callable<int(int)> f = [token, pad](int x) { return *token + x + pad[0]; };
            EXPECT_TRUE(f);
            EXPECT_EQ(f(1), 8);
            engine::Callable<int(int)> g = std::move(f);
            EXPECT_FALSE(f);
            EXPECT_EQ(g(2), 9);
            // One count here and one in g: the move handed the capture over and left no copy in f.
            EXPECT_EQ(token.use_count(), 2);
            engine::Callable<int(int)> h = [](int x) { return -x; };
            // Assigning over a callable that already holds something must drop the old content and
            // take the new, leaving the source empty.
            h = std::move(g);
            EXPECT_EQ(h(3), 10);
            EXPECT_EQ(token.use_count(), 2);
            h = nullptr;
            EXPECT_FALSE(h);
            EXPECT_EQ(token.use_count(), 1);
            engine::Callable<int(int)> again = [token, pad](int x) { return *token * x + pad[0]; };
            EXPECT_EQ(again(2), 14);  // a block given back is taken again
        }
        EXPECT_EQ(token.use_count(), 1);
    };
    run(std::array<char, 1>{});
    run(std::array<char, 100>{});
    run(std::array<char, 3000>{});
    // Wrapping an empty std::function or a null function pointer gives an empty callable, so a
    // test for emptiness works before calling it.
    EXPECT_FALSE(engine::Callable<void()>(std::function<void()>()));
    EXPECT_FALSE(engine::Callable<void()>(static_cast<void (*)()>(nullptr)));
}

// When two tweens write the same property, the one created later must win in each frame, whatever
// their order in storage. The newer one starts from the 1.25 reached after one frame and is at
// 1.25 - 11.25 * 0.5 = -4.375 half-way. The older one would put the object at 6.25 then, so the
// sign tells which wrote last.
TEST_F(TweenTest, NewestTweenOnAValueWritesLast) {
    // Free a low slot first, so the newer tween lands before the older one in storage.
    SceneObject* spare = scene.CreateObject("spare");
    TweenHandle filler = Tween::LocalMove(spare, {1, 0, 0}, 1.0f);
    Tween::LocalMove(obj, {10, 0, 0}, 1.0f).SetEase(Ease::Linear);
    filler.Kill();
    scene.Frame(kDt);
    Tween::LocalMove(obj, {-10, 0, 0}, 1.0f).SetEase(Ease::Linear);
    Run(0.5);
    EXPECT_LT(Pos().x, 0.0f);
    // The older tween ends one frame before the newer, which then finishes at exactly -10.
    Run(1.0);
    EXPECT_EQ(Pos().x, -10.0f);
}

// Four value types run side by side on one component, each with its own easing. Half-way, the
// default OutQuad gives 0.75, linear gives 0.5, and InQuad gives 0.25, which takes alpha from 1
// down to 0.75.
TEST_F(TweenTest, ToDrivesFloatsAndVectorsThroughGetterAndSetter) {
    auto* g = obj->AddComponent<Gauge>();
    Tween::To(
        g, [g] { return g->fill; }, [g](float v) { g->fill = v; }, 1.0f, 1.0f);
    Tween::To(
        g, [g] { return g->anchor; }, [g](glm::vec2 v) { g->anchor = v; }, glm::vec2(4, -4), 1.0f)
        .SetEase(Ease::Linear);
    Tween::To(
        g, [g] { return g->velocity; }, [g](glm::vec3 v) { g->velocity = v; }, glm::vec3(0, 6, 0),
        1.0f)
        .SetRelative();
    Tween::To(
        g, [g] { return g->colour; }, [g](glm::vec4 v) { g->colour = v; }, glm::vec4(1, 0, 0, 0),
        1.0f)
        .SetEase(Ease::InQuad);
    // Set after the tween was created, and still used as its start because the getter is first
    // called when the tween begins.
    g->velocity = {1, 1, 1};
    Run(0.5);
    EXPECT_FLOAT_EQ(g->fill, 0.75f);
    EXPECT_EQ(g->anchor, glm::vec2(2, -2));
    EXPECT_FLOAT_EQ(g->velocity.y, 1.0f + 6.0f * 0.75f);
    EXPECT_FLOAT_EQ(g->colour.a, 0.75f);
    Run(0.5);
    EXPECT_EQ(g->fill, 1.0f);
    EXPECT_EQ(g->anchor, glm::vec2(4, -4));
    EXPECT_EQ(g->velocity, glm::vec3(1, 7, 1));
    EXPECT_EQ(g->colour, glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(Tween::Kill(g), 0);
}

// Tweens on separate axes share one position without overwriting each other, and uniform scaling
// brings the unequal start (1, 2, 4) to 8 on all three axes. Move takes a world position: under a
// parent at x = 10 with scale 2, the point (12, 2, 0) is (1, 1, 0) locally.
TEST_F(TweenTest, TransformShorthandsWriteTheirOwnPart) {
    SceneObject* parent = scene.CreateObject("parent");
    parent->transform().SetLocalPosition({10, 0, 0});
    parent->transform().SetLocalScale({2, 2, 2});
    SceneObject* child = scene.CreateObject("child", parent);
    obj->transform().SetLocalScale({1, 2, 4});

    Tween::LocalMoveAxis(obj, Axis::X, 2, 1.0f);
    Tween::LocalMoveAxis(obj, Axis::Y, 4, 1.0f);
    Tween::ScaleUniform(obj, 8, 1.0f);
    Tween::Move(child, {12, 2, 0}, 1.0f);
    Run(0.5);
    // Changes z in the middle of both moves. An axis tween that wrote back a whole stored vector
    // would undo this.
    obj->transform().SetLocalPosition({Pos().x, Pos().y, 7});  // Z is nobody's
    Run(0.5);
    EXPECT_EQ(Pos(), glm::vec3(2, 4, 7));
    EXPECT_EQ(obj->transform().localScale(), glm::vec3(8, 8, 8));
    ExpectVec(child->transform().position(), {12, 2, 0});
    ExpectVec(child->transform().localPosition(), {1, 1, 0});
}

// A duration of zero still waits for the next frame. The step then goes to the end and completes
// at once, with no division by the duration showing up in the result.
TEST_F(TweenTest, ZeroDurationJumpsOnTheFirstStep) {
    int done = 0;
    Tween::LocalMove(obj, {3, 0, 0}, 0.0f).OnComplete([&] { ++done; });
    EXPECT_EQ(Pos().x, 0.0f);
    scene.Frame(kDt);
    EXPECT_EQ(Pos().x, 3.0f);
    EXPECT_EQ(done, 1);
}

// The update callback belongs to a tween that lives in the pool it makes grow, so the runner must
// cope with its storage moving while that callback runs.
TEST_F(TweenTest, CallbacksMayStartManyTweensMidPass) {
    // Enough new tweens to grow the pool while a callback of a pooled tween is running.
    std::vector<float> values(600, -1.0f);
    std::vector<TweenHandle> started;
    int ticks = 0;
    Tween::LocalMove(obj, {1, 0, 0}, 1.0f).OnUpdate([&] {
        // Starts the batch on the first update alone; later updates return at once.
        if (ticks++ > 0) return;
        for (size_t i = 0; i < values.size(); ++i)
            started.push_back(Tween::Value(0, 1, 0.5f, [&values, i](float v) { values[i] = v; }));
    });
    scene.Frame(kDt);
    EXPECT_EQ(values.front(), -1.0f);  // started during the pass: they run from the next frame
    Run(0.5);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 1.0f; }));
    // The tween that started the others lasts a full second and is only 0.625 seconds in, so it is
    // the one left.
    EXPECT_EQ(Tween::ActiveCount(scene), 1);
}

// A handle may outlive the scene that ran its tween. It then reports inactive, and a completing
// kill calls no callback.
TEST(TweenScene, HandleOutlivingItsSceneIsHarmless) {
    TweenHandle h;
    int done = 0;
    {
        engine::Scene scene;
        SceneObject* o = scene.CreateObject("o");
        h = Tween::LocalMove(o, {1, 0, 0}, 1.0f).OnComplete([&] { ++done; });
        scene.Frame(kDt);
        EXPECT_TRUE(h.IsActive());
    }
    EXPECT_FALSE(h.IsActive());
    h.SetEase(Ease::Linear).Kill(true);
    EXPECT_EQ(done, 0);
    // A new scene's runner does not answer for the old one's handles.
    engine::Scene next;
    // Gives the new scene a tween of its own, the first in that scene as the old one's was, so
    // that a handle compared by position alone could be mistaken for it.
    Tween::LocalMove(next.CreateObject("n"), {1, 0, 0}, 1.0f);
    EXPECT_FALSE(h.IsActive());
}

// A null target, a value that is not a number and a missing setter are refused at creation. The
// returned handle is empty, and no tween is left in the scene to fail later.
TEST(TweenScene, BadArgumentsGiveAnEmptyHandle) {
    engine::Scene scene;
    engine::log::SetQuiet(true);
    EXPECT_FALSE(Tween::LocalMove(nullptr, {1, 0, 0}, 1.0f).IsSet());
    EXPECT_FALSE(Tween::Value(0, NAN, 1.0f, [](float) {}).IsSet());
    EXPECT_FALSE(Tween::Value(0, 1, 1.0f, nullptr).IsSet());
    engine::log::SetQuiet(false);
    EXPECT_EQ(Tween::ActiveCount(scene), 0);
}
