/*
 * Simulates the bidder by deciding each answer locally and delivering it later. BiddingSimulation
 * creates the requests and lends them its settings and random generator; a request's Load writes a
 * journal line, settles the outcome at once and queues the callback with Post. The request must
 * still be held and unreleased when that queue runs, or the answer is dropped.
 */
#include "platform/sdk/ad_bidding.h"

#include <random>

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {

class SimRequest : public BidRequest, public std::enable_shared_from_this<SimRequest> {
  public:
    SimRequest(BidSlot slot, SimulatedBidSettings& s, std::mt19937& rng)
        : slot_(std::move(slot)), settings_(s), rng_(rng) {}
    void Load(std::function<void(const BidResult&)> done) override {
        AppendJournal("ads_sdk.jsonl", {{"call", "bid"}, {"slot", slot_.slotId}});
        if (settings_.neverAnswer || !done) return;
        BidResult r;
        // A rate of 1 or more, or of 0 or less, is settled without a random draw. At 0.3 a draw of
        // 0.29 gets a bid and 0.30 does not.
        bool bid = settings_.bidRate >= 1 ||
                   (settings_.bidRate > 0 &&
                    std::uniform_real_distribution<double>(0, 1)(rng_) < settings_.bidRate);
        if (bid) {
            r.ok = true;
            r.response = "bid:" + slot_.slotId + ":" + std::to_string(slot_.width) + "x" +
                         std::to_string(slot_.height) + (slot_.video ? ":video" : ":display");
        } else {
            r.error = "no bid";
        }
        // The queued answer must not keep a dropped request alive, so it holds a weak pointer.
        // shared_from_this() needs a shared_ptr owner, which CreateRequest provides through
        // make_shared.
        std::weak_ptr<SimRequest> self = shared_from_this();
        Post([self, done, r] {
            auto s = self.lock();
            if (s && !s->released_) done(r);
        });
    }
    void Release() override { released_ = true; }

  private:
    BidSlot slot_;
    SimulatedBidSettings& settings_;
    std::mt19937& rng_;
    bool released_ = false;
};

class BiddingSimulation : public AdBidding {
  public:
    void Initialize(const std::string& appId) override { initialized_ = !appId.empty(); }
    void SetMediationProvider(const std::string&) override {}
    void SetUseGeoLocation(bool) override {}
    bool initialized() const override { return initialized_; }
    std::shared_ptr<BidRequest> CreateRequest(const BidSlot& slot) override {
        return std::make_shared<SimRequest>(slot, settings, rng_);
    }
    SimulatedBidSettings settings;

  private:
    bool initialized_ = false;
    std::mt19937 rng_{7u};
};

using BiddingSlot = SdkSlot<AdBidding, BiddingSimulation>;

}  // namespace

AdBidding& AdBidding::Get() {
    return BiddingSlot::Get();
}
void AdBidding::Install(std::unique_ptr<AdBidding> sdk) {
    BiddingSlot::Install(std::move(sdk));
}
SimulatedBidSettings* SimulatedBidding() {
    auto* s = BiddingSlot::As<BiddingSimulation>();
    return s ? &s->settings : nullptr;
}

}  // namespace engine::sdk
