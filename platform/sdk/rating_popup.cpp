#include "platform/sdk/rating_popup.h"

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kRatingJournal = "rating.jsonl";

// Nothing draws a store popup here: a request is journalled and the game never waits on it.
class SimulatedRating final : public RatingPopup {
  public:
    void Configure(const std::string& appleId, const std::string& packageId) override {
        AppendJournal(kRatingJournal,
                      {{"call", "configure"}, {"apple_id", appleId}, {"package", packageId}});
    }
    void Show(bool force) override {
        AppendJournal(kRatingJournal, {{"call", "show"}, {"force", force}});
    }
    bool IsShowing() const override { return false; }
};

using RatingSlot = SdkSlot<RatingPopup, SimulatedRating>;
}  // namespace

RatingPopup& RatingPopup::Get() {
    return RatingSlot::Get();
}

void RatingPopup::Install(std::unique_ptr<RatingPopup> p) {
    RatingSlot::Install(std::move(p));
}

}  // namespace engine::sdk
