#pragma once
// Opens one of the services' panels in a chosen language when its scene starts: preview scenes
// for screenshots and for checking layouts and translations by eye.
#include <string>

#include "services/base_manager.h"

namespace orlune {

class PanelPreview : public BaseManager {
  public:
    void Start() override;

    /// "settings", "consent1", "consent2", "consent3" or "nointernet".
    std::string panel = "settings";
    /// Language code to show it in; empty keeps the player's.
    std::string language;
};

}  // namespace orlune
