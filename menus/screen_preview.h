#pragma once
// Development aid for screenshots: walks the state machine to one screen after a delay.
#include "core/novra_behaviour.h"

namespace popjoust {

class ScreenPreview : public NovraBehaviour {
  public:
    void Start() override;

    /// Target state (Game::States value) and the game time before going there.
    int state = 1;
    float delay = 0.5f;
    /// Shows the level as a boss level.
    bool bossLevel = false;
    /// Opens the home screen's talent panel instead.
    bool openTalents = false;
};

}  // namespace popjoust
