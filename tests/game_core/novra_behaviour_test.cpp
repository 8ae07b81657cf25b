/*
 * Checks the base behaviour's delayed callbacks, destroy hook, screen scale, logging and keyboard
 * call, then the small time, vector, array and JSON helpers. The callback tests put a Probe in a
 * scene of their own and step its frames by hand, so nothing runs between steps. Screen size and
 * log settings are shared by the whole process, so the tests that change them set them back.
 */
#include "core/novra_behaviour.h"

#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "scenery/novra_extensions.h"
#include "test_support.h"

using popjoust::NovraBehaviour;

namespace {
// Counts calls of the destroy hook through a pointer; with none set, the hook does nothing.
class Probe : public NovraBehaviour {
  public:
    void OnDestroyNotQuitting() override {
        if (calls) ++*calls;
    }
    int* calls = nullptr;  // counted outside: a destroyed probe's memory is gone
};
}  // namespace

TEST(NovraBehaviour, InvokeCallbackRunsOnALaterFrameOnly) {
    engine::Scene s;
    auto* p = s.CreateObject("p")->AddComponent<Probe>();
    int ran = 0;
    // A delay of 0 still waits for the next frame and never runs inside the call. The five further
    // frames show that it fires once.
    p->InvokeCallback(0, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    s.Frame(1.0 / 60);
    EXPECT_EQ(ran, 1);
    testing_support::Frames(s, 5);
    EXPECT_EQ(ran, 1);
}

TEST(NovraBehaviour, TimeScaleZeroHoldsGameTimeCallbacksOnly) {
    engine::Scene s;
    auto* p = s.CreateObject("p")->AddComponent<Probe>();
    int game = 0, real = 0;
    p->InvokeCallback(0.1f, [&] { ++game; });
    p->InvokeCallback(
        0.1f, [&] { ++real; }, true);
    // Set after both callbacks were scheduled, so it must also hold those already waiting. The one
    // created with a final true follows real time and still fires.
    s.clock().SetTimeScale(0);
    testing_support::Frames(s, 30);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
}

TEST(NovraBehaviour, HidingCancelsPendingCallbacksForGood) {
    engine::Scene s;
    auto* p = s.CreateObject("p")->AddComponent<Probe>();
    int ran = 0, repeats = 0;
    p->InvokeCallback(0.5f, [&] { ++ran; });
    p->InvokeCallbackRepeating(0, 0.05f, [&] { ++repeats; });
    testing_support::Frames(s, 10);
    int before = repeats;
    // At 60 frames a second, ten frames are about 0.167 s; with an interval of 0.05 s at least
    // three calls fit, and the loose bound allows for rounding.
    EXPECT_GE(before, 3);
    p->Hide();
    // Showing the object again must not revive what hiding cancelled: the 30 frames that follow go
    // past the 0.5 s delay, yet neither counter moves.
    p->Display();
    testing_support::Frames(s, 30);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(repeats, before);
}

TEST(NovraBehaviour, OnDestroyNotQuittingOnlyDuringPlay) {
    engine::Scene s;
    int duringCalls = 0, atQuitCalls = 0;
    Probe* during = s.CreateObject("p")->AddComponent<Probe>();
    Probe* atQuit = s.CreateObject("q")->AddComponent<Probe>();
    during->calls = &duringCalls;
    atQuit->calls = &atQuitCalls;
    s.DestroyImmediate(&during->object());
    EXPECT_EQ(duringCalls, 1);
    // Quit comes before the second destruction, and that order alone makes the difference between
    // one call and none.
    s.Quit();
    s.DestroyImmediate(&atQuit->object());
    EXPECT_EQ(atQuitCalls, 0);
}

TEST(NovraBehaviour, ScreenScalesAgainstTheReference) {
    engine::device::SetScreenSize(1248, 2688);
    EXPECT_FLOAT_EQ(NovraBehaviour::ScreenScaleW(), 1.0f);
    EXPECT_FLOAT_EQ(NovraBehaviour::ScreenScaleH(), 1.0f);
    // Half the reference in both directions: 624 / 1248 and 1344 / 2688 are both 0.5.
    engine::device::SetScreenSize(624, 1344);
    EXPECT_FLOAT_EQ(NovraBehaviour::ScreenScaleW(), 0.5f);
    EXPECT_FLOAT_EQ(NovraBehaviour::ScreenScaleH(), 0.5f);
    // Puts the reference size back for the tests that run later in this process.
    engine::device::SetScreenSize(1248, 2688);
}

TEST(NovraBehaviour, DebugLogWritesOnlyInDevelopmentBuilds) {
    engine::log::SetCapture(true);
    // Keeps the three expected messages out of the test output while they are still captured.
    engine::log::SetQuiet(true);
    NovraBehaviour::DebugLog("hello");
    NovraBehaviour::DebugLogWarning("careful");
    NovraBehaviour::DebugLogError("bad");
    auto lines = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    engine::log::SetQuiet(false);
    EXPECT_EQ(NovraBehaviour::IsTestBuild(), engine::device::IsDevelopmentBuild());
    // One line for each of the three calls in a development build, none in any other.
    EXPECT_EQ(lines.size(), NovraBehaviour::IsTestBuild() ? 3u : 0u);
}

TEST(NovraBehaviour, KeyboardIsAbsentWithoutAWindow) {
    engine::Scene s;
    auto* p = s.CreateObject("p")->AddComponent<Probe>();
    bool called = false;
    p->OpenKeyboard([&](const std::string&) { called = true; }, "x", engine::KeyboardType::Default,
                    false, false, false, false, "", 10);
    testing_support::Frames(s, 2);
    EXPECT_FALSE(called);
}

TEST(Extensions, TimeStrings) {
    // Seconds are cut off, not rounded, so 75.9 gives 01:15 and 59.99 stays below a minute. There
    // is no hour part: 3600 gives 60:00.
    const std::pair<float, const char*> cases[] = {
        {75.9f, "01:15"}, {59.99f, "00:59"}, {3600, "60:00"}, {0, "00:00"}};
    for (auto [v, text] : cases)
        EXPECT_EQ(popjoust::NovraFloatExtensions::ToStringTime(v), text) << v;
}

TEST(Extensions, VectorsArraysAndJsonArrays) {
    using popjoust::NovraVectorExtensions;
    // The sign tells how the limit compares with the length: (3, 4) has length 5, giving 0; (3, 4,
    // 1) has about 5.1, over the limit, giving -1. A distance of 1 against 5 gives 1.
    EXPECT_EQ(NovraVectorExtensions::CompareMagnitude(glm::vec2(3, 4), 5.0f), 0);
    EXPECT_EQ(NovraVectorExtensions::CompareMagnitude(glm::vec3(3, 4, 1), 5.0f), -1);
    EXPECT_EQ(NovraVectorExtensions::CompareDistance(glm::vec2(1, 1), glm::vec2(2, 1), 5.0f), 1);
    // The point is random, so many samples are tested, with a small tolerance for rounding at both
    // radii.
    for (int i = 0; i < 50; ++i) {
        float len = glm::length(NovraVectorExtensions::GetPointBetweenSphere(2, 3));
        EXPECT_GE(len, 2.0f - 1e-4f);
        EXPECT_LE(len, 3.0f + 1e-4f);
    }
    using popjoust::NovraArrayExtensions;
    EXPECT_EQ(NovraArrayExtensions::RemoveAt(std::vector<int>{1, 2, 3}, 2),
              (std::vector<int>{1, 2}));
    std::vector<int> v{1, 2, 3, 4, 5};
    auto shuffled = NovraArrayExtensions::Random(v);
    // Sorting undoes the shuffle, so the comparison checks that no element was lost or doubled,
    // whatever the order.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, v);
    using popjoust::JsonUtilityArray;
    EXPECT_EQ(JsonUtilityArray::ToJson(std::vector<int>{1, 2}), "[1,2]");
    EXPECT_EQ(JsonUtilityArray::FromJson<int>("[4,5]"), (std::vector<int>{4, 5}));
    engine::log::SetQuiet(true);
    // Malformed text gives an empty list and no exception; the log is silenced around it.
    EXPECT_TRUE(JsonUtilityArray::FromJson<int>("{oops").empty());
    engine::log::SetQuiet(false);
}
