#pragma once
// The lose screen: Retry goes back home through an interstitial.
#include "core/novra_behaviour.h"
#include "platform/ui/controls.h"

namespace popjoust {

class MenuLose : public NovraBehaviour {
  public:
    void Start() override;
    /// Lose jingle at every showing.
    void OnEnable() override;

    engine::Ref<engine::Button> bRetry;
};

}  // namespace popjoust
