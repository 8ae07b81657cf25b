#pragma once
// Starts the platform-analytics SDK: collection goes on once its dependency check answers.
#include "services/base_manager.h"

namespace orlune {

/// Turns platform-analytics collection on once the SDK's dependency check completes.
class PlatformAnalyticsStarter : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Start() override;
};

}  // namespace orlune
