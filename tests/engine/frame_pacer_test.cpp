// The windowed loop's pacing, driven by a fake clock whose sleeps advance it.
#include "platform/time/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct FakeLoop {
    double now = 100.0;
    double work = 0.004;  // seconds each frame spends running
    std::vector<double> dts;
    int idle = 0;
    double longestSleep = 0;
    engine::FramePacer pacer{[this] { return now; },
                             [this](double s) {
                                 now += s;
                                 longestSleep = std::max(longestSleep, s);
                             }};

    /// Runs the loop for `seconds` of fake time.
    void Run(double seconds) {
        const double end = now + seconds;
        while (now < end) {
            if (auto dt = pacer.NextFrame()) {
                dts.push_back(*dt);
                now += work;
            } else {
                ++idle;
            }
        }
    }
};

TEST(FramePacer, FramesPerSecondFollowTheCapAndTheDisplay) {
    const struct {
        int cap;
        bool display;
        double work;
        int frames;
    } cases[] = {
        {0, false, 0.004, 60},    // no cap, no vsync: the loop's own 60 per second
        {30, false, 0.004, 30},   // menu cap
        {30, true, 0.004, 30},    // the cap also holds when presenting waits for the display
        {120, false, 0.004, 60},  // a cap above the base rate changes nothing
        {30, false, 0.050, 20},   // frames slower than the cap: no sleep, no catch-up burst
    };
    for (const auto& c : cases) {
        FakeLoop loop;
        loop.work = c.work;
        loop.pacer.SetCap(c.cap);
        loop.pacer.SetPacedByDisplay(c.display);
        loop.Run(1.0);
        EXPECT_NEAR(static_cast<int>(loop.dts.size()), c.frames, 1)
            << "cap " << c.cap << " display " << c.display << " work " << c.work;
        double sum = 0;
        for (double dt : loop.dts)
            sum += dt;
        EXPECT_NEAR(sum, 1.0, 0.06) << "Δt must add up to the real time";
    }
}

TEST(FramePacer, ACapChangeTakesEffectOnTheNextFrame) {
    FakeLoop loop;
    loop.pacer.SetCap(30);
    loop.Run(0.5);
    loop.dts.clear();
    loop.pacer.SetCap(0);
    loop.Run(0.5);
    EXPECT_NEAR(static_cast<int>(loop.dts.size()), 30, 1);
    EXPECT_NEAR(loop.dts.back(), 1.0 / 60.0, 1e-9);
}

TEST(FramePacer, PausedRunsNoFrameAndResumesWithoutTheTimeAway) {
    FakeLoop loop;
    loop.pacer.SetCap(30);
    loop.Run(0.2);
    const size_t before = loop.dts.size();
    loop.pacer.SetPaused(true);
    loop.Run(600.0);  // ten minutes in the background
    EXPECT_EQ(loop.dts.size(), before);
    // Idle waits are long enough not to spin, short enough to notice the way back.
    EXPECT_NEAR(loop.idle, 600.0 / engine::FramePacer::kPausedWait, 2);

    loop.pacer.SetPaused(false);
    loop.Run(0.2);
    ASSERT_GT(loop.dts.size(), before);
    for (size_t i = before; i < loop.dts.size(); ++i)
        EXPECT_LE(loop.dts[i], 1.0 / 30.0 + 1e-9) << "frame " << i;
}

TEST(FramePacer, AClockGoingBackwardsGivesNoNegativeDelta) {
    FakeLoop loop;
    loop.Run(0.1);
    loop.now -= 5.0;
    loop.Run(0.1);
    for (double dt : loop.dts)
        EXPECT_GE(dt, 0.0);
    EXPECT_LE(loop.longestSleep, 1.0 / 60.0 + 1e-9) << "no waiting for the clock to catch up";
}

TEST(TargetFrameRate, NegativeMeansNoCap) {
    engine::SetTargetFrameRate(-5);
    EXPECT_EQ(engine::TargetFrameRate(), 0);
    engine::SetTargetFrameRate(30);
    EXPECT_EQ(engine::TargetFrameRate(), 30);
    engine::SetTargetFrameRate(0);
}

}  // namespace
