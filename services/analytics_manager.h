#pragma once
// Session analytics, as far as the hub needs it today: it keeps the running game's level and
// start time. Session documents and the games-API requests build on this.
#include "services/base_manager.h"

namespace orlune {

class AnalyticsManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;

    /// A game starts at `level`.
    void OnGameStarted(int level);
    /// The running game ends.
    void OnGameFinished(bool levelComplete, float score);

    /// Level of the running (or last) game; -1 before the first.
    int currentLevel = -1;
    /// Game time at which the running (or last) game started.
    double gameStartTime = 0;
    /// Game time the last finished game lasted.
    double lastGameDuration = 0;
    bool lastGameWon = false;
};

}  // namespace orlune
