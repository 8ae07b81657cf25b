#pragma once
// Game clock: scaled and real time, frame delta, fixed step, time scale, frame count.
#include <cstdint>

namespace engine {

class Clock {
  public:
    static constexpr float kFixedDeltaTime = 0.02f;
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

    /// Begins a frame that took `realDt` seconds of real time.
    void BeginFrame(double realDt);
    void BeginFixedStep() { inFixedStep_ = true; }
    void EndFixedStep() {
        inFixedStep_ = false;
        fixedTime_ += kFixedDeltaTime;
    }

    /// Game time in seconds (slowed or stopped by the time scale).
    double time() const { return time_; }
    /// Seconds since start, never scaled.
    double realtime() const { return realtime_; }
    /// Unscaled time accumulated from capped frame deltas.
    double unscaledTime() const { return unscaledTime_; }
    double fixedTime() const { return fixedTime_; }
    /// Scaled frame delta (the fixed step inside FixedUpdate).
    float deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime() const { return kFixedDeltaTime; }
    float timeScale() const { return timeScale_; }
    /// Negative or non-finite scales are refused and read as 0.
    void SetTimeScale(float s);
    int64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }

    /// Fixed steps owed for this frame (call once per frame after BeginFrame).
    int TakeFixedSteps();

  private:
    double time_ = 0, realtime_ = 0, unscaledTime_ = 0, fixedTime_ = 0;
    double fixedAccumulator_ = 0;
    float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1;
    int64_t frameCount_ = 0;
    bool inFixedStep_ = false;
};

/// The current scene's clock, for game code (Time.deltaTime and friends).
namespace Time {
Clock& clock();
inline float deltaTime() {
    return clock().deltaTime();
}
inline float unscaledDeltaTime() {
    return clock().unscaledDeltaTime();
}
inline float fixedDeltaTime() {
    return clock().fixedDeltaTime();
}
inline double time() {
    return clock().time();
}
inline double realtimeSinceStartup() {
    return clock().realtime();
}
inline float timeScale() {
    return clock().timeScale();
}
inline void SetTimeScale(float s) {
    clock().SetTimeScale(s);
}
inline int64_t frameCount() {
    return clock().frameCount();
}
}  // namespace Time

}  // namespace engine
