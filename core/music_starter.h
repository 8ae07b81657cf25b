#pragma once
// Starts the game's music loop once, when the game scene starts.
#include <string>

#include "core/novra_behaviour.h"

namespace popjoust {

class MusicStarter : public NovraBehaviour {
  public:
    void Start() override;

    /// Music clip name under "Sounds/Musics".
    std::string song = "Mu_Game_Main";
    float volume = 0.5f;
};

}  // namespace popjoust
