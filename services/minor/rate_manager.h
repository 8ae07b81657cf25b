#pragma once
// The rating popup, through the platform's rating package.
#include "services/base_manager.h"

namespace orlune {

class RateManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    void Start() override;

    /// The package's popup is on screen.
    bool IsShow() const;
    /// Asks for the popup; `force` passes over the package's display rules.
    void Show(bool force = false);
    /// After a won level, when the configuration enables the popup.
    void OnGameFinished(bool levelComplete);
};

}  // namespace orlune
