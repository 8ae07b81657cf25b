#pragma once
// The cross-promotion box: shows a promoted game of the publisher. In this game it only
// registers itself and stays hidden; Play() shows it and reports the display.
#include <optional>

#include "platform/scene/ref.h"
#include "services/base_manager.h"
#include "services/crosspromo/ad_json.h"

namespace engine {
class Image;
class Text;
class Button;
}  // namespace engine

namespace orlune {

class UtilsAds;

class Ads : public BaseManager {
  public:
    void Awake() override;
    int ExecutionOrder() const override { return -10; }

    /// Shows the box, reports the display and starts the video.
    void Play();
    /// Not used in this game.
    void Show() {}
    void Hide() {}
    void RequestAd() {}

    /// Moves the box's button off screen, or back.
    void HideBox();
    void ShowBox();
    bool boxShown() const { return _boxShown; }

    engine::Ref<UtilsAds> utilsAds;
    engine::Ref<engine::Image> view;
    engine::Ref<engine::Text> nameGame;
    engine::Ref<engine::Button> button;
    /// The current promoted game.
    std::optional<AdJson> ad;

  private:
    bool _willShow = false;
    bool _needRequesting = false;
    bool _boxShown = false;
};

}  // namespace orlune
