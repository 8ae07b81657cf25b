/*
 * Paces a frame loop by sleeping until the last frame's start plus an interval, then reporting the
 * time really passed. SetPaused clears the started flag, so the first frame after a pause covers a
 * nominal interval.
 */
#include "platform/time/frame_pacer.h"

#include <atomic>
#include <utility>

namespace engine {

namespace {
std::atomic<int> g_targetFrameRate{0};
}

void SetTargetFrameRate(int fps) {
    g_targetFrameRate = fps > 0 ? fps : 0;
}

int TargetFrameRate() {
    return g_targetFrameRate;
}

FramePacer::FramePacer(NowFn now, SleepFn sleep, double baseFrameTime)
    : now_(std::move(now)), sleep_(std::move(sleep)), base_(baseFrameTime) {}

void FramePacer::SetPaused(bool paused) {
    if (paused && !paused_) started_ = false;  // the way back starts a fresh interval
    paused_ = paused;
}

double FramePacer::interval() const {
    if (cap_ > 0) {
        double capped = 1.0 / cap_;
        // Without display pacing a cap can only slow the loop: with a base of 1/60 s, a cap of 30
        // gives 1/30 s but a cap of 120 still gives 1/60 s.
        return pacedByDisplay_ || capped > base_ ? capped : base_;
    }
    return pacedByDisplay_ ? 0.0 : base_;
}

std::optional<double> FramePacer::NextFrame() {
    if (paused_) {
        sleep_(kPausedWait);
        return std::nullopt;
    }
    const double step = interval();
    if (!started_) {
        started_ = true;
        lastStart_ = now_();
        // With no interval to aim at, the base keeps the first delta above zero.
        return step > 0 ? step : base_;
    }
    double now = now_();
    if (now < lastStart_) {
        // The clock went backwards: start over from here rather than wait for it.
        lastStart_ = now;
        return step > 0 ? step : base_;
    }
    const double due = lastStart_ + step;
    if (now < due) {
        sleep_(due - now);
        now = now_();
    }
    const double dt = now - lastStart_;
    lastStart_ = now;
    return dt;
}

}  // namespace engine
