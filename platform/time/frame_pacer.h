#pragma once
// Pacing of the windowed frame loop: an optional frame-rate cap chosen by the game, and a
// paused state (application in the background) in which no frame runs. The clock and the
// sleep are injected so that the loop can be driven by a fake clock.
#include <functional>
#include <optional>

namespace engine {

/// Frame-rate cap the game asks for (frames per second; 0 or less: no cap).
void SetTargetFrameRate(int fps);
/// The cap last asked for (0: none).
int TargetFrameRate();

/// Decides when the next frame runs and how much real time it covers.
class FramePacer {
  public:
    using NowFn = std::function<double()>;
    using SleepFn = std::function<void(double seconds)>;

    /// `baseFrameTime`: pace without a cap when presenting does not wait for the display.
    FramePacer(NowFn now, SleepFn sleep, double baseFrameTime = 1.0 / 60.0);

    /// Frames per second at most (0 or less: none).
    void SetCap(int fps) { cap_ = fps > 0 ? fps : 0; }
    int cap() const { return cap_; }
    /// Presenting waits for the display: without a cap the pacer never sleeps.
    void SetPacedByDisplay(bool paced) { pacedByDisplay_ = paced; }
    /// In the background: NextFrame runs nothing until resumed.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }

    /// Waits for the next frame's turn and gives its real Δt; nothing (after a short idle
    /// wait) while paused. The first frame, and the first after a pause, cover one frame
    /// interval, never the time spent away.
    std::optional<double> NextFrame();
    /// Seconds between frame starts that the current settings aim at (0: as fast as allowed).
    double interval() const;

    /// Idle wait of a paused loop between two looks at the event queue.
    static constexpr double kPausedWait = 0.05;

  private:
    NowFn now_;
    SleepFn sleep_;
    double base_;
    double lastStart_ = 0;
    bool started_ = false;
    int cap_ = 0;
    bool pacedByDisplay_ = false;
    bool paused_ = false;
};

}  // namespace engine
