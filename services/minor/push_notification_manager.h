#pragma once
// Push notifications: inert on this platform (no notification system is reached).
#include <string>

#include "services/base_manager.h"

namespace orlune {

class PushNotificationManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    /// Does nothing here.
    void DeleteNotification(const std::string& key);
    /// The notification permission status reported with analytics: "" here.
    std::string GetStatus() const { return ""; }
};

}  // namespace orlune
