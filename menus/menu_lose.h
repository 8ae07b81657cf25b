#pragma once
// The lose screen: Retry goes back home through an interstitial.
#include "core/novra_behaviour.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class MenuLose : public NovraBehaviour {
  public:
    void Start() override;
    /// Lose jingle and the title of how the level was lost, at every showing.
    void OnEnable() override;

    engine::Ref<engine::Button> bRetry;
    engine::Ref<engine::Text> title;
    /// Set by the fighter that fell into water, for the next showing.
    bool fellInWater = false;
};

}  // namespace popjoust
