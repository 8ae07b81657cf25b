#pragma once
// The no-connection screen: shown while the device has no network and ads are still shown.
#include <utility>

#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"
#include "services/base_manager.h"

namespace orlune {

class NoInternetManager : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    /// Shows the screen exactly when the device is unreachable and ads are not removed.
    void CheckInternet();

    /// The screen root (designer-set).
    engine::Ref<engine::SceneObject> canvas;
};

}  // namespace orlune
