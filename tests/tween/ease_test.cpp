/*
 * Checks the easing curves through Evaluate alone, with no scene or running tween. Fixed points
 * pin single values; the other tests check what whole groups of curves share: exact ends, mirror
 * symmetry, range and direction. Range samples a curve for its extremes, and Name labels the
 * failures. Loops over all curves count from 0 to Ease::kCount, so the enumeration must stay
 * without gaps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/tween/tween.h"

using engine::Ease;
using engine::Tween::Evaluate;

namespace {

// The names must stand in the order of the enumeration, since the value is used as the index.
const char* Name(Ease e) {
    static const char* const kNames[] = {
        "Linear",       "InSine",   "OutSine",   "InOutSine",  "InQuad",    "OutQuad",
        "InOutQuad",    "InCubic",  "OutCubic",  "InOutCubic", "InQuart",   "OutQuart",
        "InOutQuart",   "InBack",   "OutBack",   "InOutBack",  "InElastic", "OutElastic",
        "InOutElastic", "InBounce", "OutBounce", "InOutBounce"};
    // Catches a curve added or removed without its name, but not two names swapped.
    static_assert(std::size(kNames) == static_cast<size_t>(Ease::kCount));
    return kNames[static_cast<int>(e)];
}

Ease EaseAt(int i) {
    return static_cast<Ease>(i);
}

// Min and max of a curve over a fine sampling of (0, 1).
std::pair<float, float> Range(Ease e) {
    // Start beyond any value a curve takes, so the first sample replaces both.
    float lo = 1e9f, hi = -1e9f;
    // Samples 0.001 to 0.999; the ends are left out because they have an exact test of their own.
    for (int i = 1; i < 1000; ++i) {
        float v = Evaluate(e, i / 1000.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

}  // namespace

TEST(TweenEase, KnownValues) {
    // The rows can be checked against each other: OutBounce at 0.2 is 7.5625 x 0.04 = 0.3025;
    // InBounce at 0.5 is 1 - 0.765625 = 0.234375, and InOutBounce at 0.25 is half of that,
    // 0.1171875.
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // Worked out by hand from the textbook curves (overshoot 1.70158).
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
        {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::InOutSine, 0.25f, (1.0f - std::sqrt(0.5f)) / 2.0f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InOutQuart, 0.75f, 0.96875f},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InOutBack, 0.25f, -0.0996818f},  // c = 1.70158 * 1.525
        {Ease::InOutBack, 0.5f, 0.5f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InOutElastic, 0.25f, 0.0119694f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << Name(c.ease) << " at " << c.t;
}

// The ends are compared with EXPECT_EQ, without tolerance, so that a finished tween lands on its
// target and not merely near it.
TEST(TweenEase, EveryEaseMapsZeroToZeroAndOneToOneExactly) {
    for (int i = 0; i < static_cast<int>(Ease::kCount); ++i) {
        Ease e = EaseAt(i);
        EXPECT_EQ(Evaluate(e, 0.0f), 0.0f) << Name(e);
        EXPECT_EQ(Evaluate(e, 1.0f), 1.0f) << Name(e);
        // Outside 0..1 the curve is clamped, so overshooting time never overshoots the value.
        EXPECT_EQ(Evaluate(e, -0.5f), 0.0f) << Name(e);
        EXPECT_EQ(Evaluate(e, 1.5f), 1.0f) << Name(e);
        // Continuous at the ends: no jump in the last or first step.
        EXPECT_NEAR(Evaluate(e, 1e-4f), 0.0f, 5e-3f) << Name(e);
        // A step of 1e-4 may move the value by 5e-3, so even a slope of 50 passes while a real
        // jump at the end does not.
        EXPECT_NEAR(Evaluate(e, 1.0f - 1e-4f), 1.0f, 5e-3f) << Name(e);
    }
}

// For example, InQuad at 0.3 is 0.09 and OutQuad at 0.7 is 0.91, which is 1 - 0.09. Linear is left
// out, as it has no In and Out forms.
TEST(TweenEase, InIsOutPlayedBackwardsAndInOutIsSymmetric) {
    // Each family: In(t) = 1 - Out(1 - t), InOut(t) + InOut(1 - t) = 1.
    const Ease families[][3] = {
        {Ease::InSine, Ease::OutSine, Ease::InOutSine},
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
        {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack},
        {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
        {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
    };
    // Adding 0.05 again and again gathers rounding error in t, but both sides of each comparison
    // use the same t, so it does not matter here.
    for (const auto& f : families)
        for (float t = 0.05f; t < 1.0f; t += 0.05f) {
            EXPECT_NEAR(Evaluate(f[0], t), 1.0f - Evaluate(f[1], 1.0f - t), 2e-5f)
                << Name(f[0]) << " at " << t;
            EXPECT_NEAR(Evaluate(f[2], t) + Evaluate(f[2], 1.0f - t), 1.0f, 2e-5f)
                << Name(f[2]) << " at " << t;
        }
}

TEST(TweenEase, OnlyBackAndElasticLeaveTheUnitRange) {
    auto [outBackLo, outBackHi] = Range(Ease::OutBack);
    EXPECT_GT(outBackHi, 1.09f);  // the 1.70158 overshoot peaks at about 10%
    EXPECT_LT(outBackHi, 1.11f);
    // OutBack overshoots only near its end; it must not dip below zero at the start.
    EXPECT_GE(outBackLo, 0.0f);
    // InBack is OutBack mirrored, so its overshoot shows as a dip below zero instead.
    EXPECT_LT(Range(Ease::InBack).first, -0.09f);
    EXPECT_GT(Range(Ease::OutElastic).second, 1.3f);
    EXPECT_LT(Range(Ease::InOutBack).first, -0.09f);
    EXPECT_GT(Range(Ease::InOutBack).second, 1.09f);
    // The curves outside the Back and Elastic families. Bounce belongs here: it falls back between
    // its bounces but stays within 0..1.
    const Ease bounded[] = {Ease::Linear,     Ease::InSine,     Ease::OutSine,   Ease::InOutSine,
                            Ease::InQuad,     Ease::OutQuad,    Ease::InOutQuad, Ease::InCubic,
                            Ease::OutCubic,   Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
                            Ease::InOutQuart, Ease::InBounce,   Ease::OutBounce, Ease::InOutBounce};
    for (Ease e : bounded) {
        auto [lo, hi] = Range(e);
        // No tolerance: a sample that rounding pushed past either limit would fail.
        EXPECT_GE(lo, 0.0f) << Name(e);
        EXPECT_LE(hi, 1.0f) << Name(e);
    }
}

// The bounded curves without the three Bounce ones, which stay in range but do turn back.
TEST(TweenEase, MonotonicCurvesNeverTurnBack) {
    const Ease monotonic[] = {Ease::Linear,    Ease::InSine,     Ease::OutSine,   Ease::InOutSine,
                              Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad, Ease::InCubic,
                              Ease::OutCubic,  Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
                              Ease::InOutQuart};
    for (Ease e : monotonic) {
        // The value at t = 0, so the first step is checked as well.
        float prev = 0.0f;
        for (int i = 1; i <= 200; ++i) {
            float v = Evaluate(e, i / 200.0f);
            // Equal neighbours pass, since a flat stretch is not a turn back.
            EXPECT_GE(v, prev) << Name(e) << " at " << i / 200.0f;
            prev = v;
        }
    }
}
