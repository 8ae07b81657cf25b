#pragma once
// Ad-bidding SDK: asks for a bid on a slot before the mediation SDK loads a unit. The
// simulated one answers each request with a bid or an error, as set, through sdk::Pump().
#include <functional>
#include <memory>
#include <string>

namespace engine::sdk {

/// Kind and size of a bid request.
struct BidSlot {
    std::string slotId;
    int width = 320;
    int height = 480;
    bool video = true;  ///< false: a display banner
};

/// Outcome of one bid request.
struct BidResult {
    bool ok = false;
    std::string response;  ///< encoded bid when ok
    std::string error;     ///< why not, otherwise
};

/// A pending bid request; released with Release() (or when dropped).
class BidRequest {
  public:
    virtual ~BidRequest() = default;
    /// Sends the request; `done` runs once on the main thread.
    virtual void Load(std::function<void(const BidResult&)> done) = 0;
    /// Drops the request; its answer, if still coming, is ignored.
    virtual void Release() = 0;
};

/// Behaviour of the simulated bidder.
struct SimulatedBidSettings {
    /// Chance that a request gets a bid.
    double bidRate = 1.0;
    /// The SDK takes requests and never answers.
    bool neverAnswer = false;
};

class AdBidding {
  public:
    virtual ~AdBidding() = default;
    static AdBidding& Get();
    /// Replaces the SDK; null restores the simulation.
    static void Install(std::unique_ptr<AdBidding> sdk);

    virtual void Initialize(const std::string& appId) = 0;
    virtual void SetMediationProvider(const std::string& provider) = 0;
    virtual void SetUseGeoLocation(bool on) = 0;
    virtual bool initialized() const = 0;
    /// A new request for `slot`.
    virtual std::shared_ptr<BidRequest> CreateRequest(const BidSlot& slot) = 0;
};

/// The simulated bidder's settings, or null when another SDK is installed.
SimulatedBidSettings* SimulatedBidding();

}  // namespace engine::sdk
