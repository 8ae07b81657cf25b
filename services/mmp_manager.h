#pragma once
// The attribution hub: starts the enabled attribution wrappers once the ad SDK is ready,
// forwards named events to them and raises OnMmpsInit when they are started.
#include <string>
#include <vector>

#include "platform/events/event.h"
#include "services/base_manager.h"

namespace orlune {

/// Common interface of the attribution wrappers.
class MmpBaseManager : public BaseManager {
  public:
    /// The attribution wrappers start with the advertising group.
    int ExecutionOrder() const override { return -10; }
    virtual void Init() {}
    virtual void SendEvent(const std::string& /*eventName*/) {}
    virtual void SetConsent(bool /*consent*/) {}
};

class MmpManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;

    /// Shows and starts each enabled wrapper in order, then raises OnMmpsInit.
    void Init();
    /// Forwards the event to each wrapper in order.
    void SendEvent(const std::string& eventName);
    void SetConsent(bool consent);

    /// Raised once the wrappers are started.
    engine::Event<> OnMmpsInit;
    /// The two wrappers (designer-set).
    engine::Ref<MmpBaseManager> adjustManager;
    engine::Ref<MmpBaseManager> tenjinManager;
    /// The enabled wrappers, in order.
    const std::vector<engine::Ref<MmpBaseManager>>& mmps() const { return _mmps; }

  private:
    std::vector<engine::Ref<MmpBaseManager>> _mmps;
};

}  // namespace orlune
