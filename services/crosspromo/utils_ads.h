#pragma once
// Cross-promotion requests to the games API: ask for a promoted game, report its displays
// and clicks.
#include <functional>
#include <optional>
#include <string>

#include "services/base_manager.h"
#include "services/crosspromo/ad_json.h"

namespace orlune {

/// The promoted game's query parameters ("&ads_game_key=…&ads_game_id=…"); the key comes from
/// the server's answer, so it is percent-encoded and cannot add or change parameters.
std::string AdQuery(const AdJson& ad);

class UtilsAds : public BaseManager {
  public:
    int ExecutionOrder() const override { return -15; }
    /// Completion of a request: the promoted game, or none.
    using OnComplete = std::function<void(const std::optional<AdJson>& ad)>;

    /// The games-API URL of "ads/" + `action`, with the current promoted game's parameters.
    std::string GetUrl(const std::string& action) const;
    /// Asks for a promoted game (nothing is sent without a game key).
    void RequestAd(OnComplete action);
    /// Reports a display of the current promoted game.
    void DisplayAd();
    /// Reports a click on it.
    void ClickAd();
};

}  // namespace orlune
