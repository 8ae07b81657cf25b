#pragma once
// Development scene helper: opens a rewarded ad as soon as one is loaded, so the ad screens
// can be looked at and captured ("--scene Scenes/AdShowcase").
#include "services/base_manager.h"

namespace orlune {

class AdsShowcase : public BaseManager {
  public:
    AdsShowcase() { EnableTicks(engine::kTickUpdate); }
    void Update() override;
    /// Seconds of real time the ad is watched before the screen is left alone.
    float watchSeconds = 2.0f;

  private:
    bool _shown = false;
};

}  // namespace orlune
