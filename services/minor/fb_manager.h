#pragma once
// Starts the social-network SDK when it is configured; while the SDK covers the game, game time
// stops.
#include "services/base_manager.h"

namespace orlune {

class FBManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    /// The social SDK is configured.
    bool isEnable() const { return _isEnable; }

  private:
    void OnInitialized();
    bool _isEnable = false;
};

}  // namespace orlune
