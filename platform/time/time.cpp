#include "platform/time/time.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/scene/scene.h"

namespace engine {

void Clock::BeginFrame(double realDt) {
    if (!std::isfinite(realDt) || realDt < 0) realDt = 0;  // a clock going backwards
    ++frameCount_;  // counted at the start, so work queued between frames belongs to the last one
    realtime_ += realDt;
    unscaledDeltaTime_ = static_cast<float>(std::min(realDt, double(kMaximumDeltaTime)));
    unscaledTime_ += unscaledDeltaTime_;
    deltaTime_ = unscaledDeltaTime_ * timeScale_;
    time_ += deltaTime_;
    fixedAccumulator_ += deltaTime_;
}

void Clock::SetTimeScale(float s) {
    if (!std::isfinite(s) || s < 0) {
        log::Warn("time scale {} refused, using 0", s);
        s = 0;
    }
    timeScale_ = s;
}

int Clock::TakeFixedSteps() {
    // A tiny epsilon keeps 1/60 s frames from drifting a step late.
    int n = 0;
    while (fixedAccumulator_ + 1e-7 >= kFixedDeltaTime) {
        fixedAccumulator_ -= kFixedDeltaTime;
        ++n;
    }
    return n;
}

namespace Time {
Clock& clock() {
    return Scene::Current().clock();
}
}  // namespace Time

}  // namespace engine
