/*
 * Simulates an attribution SDK by journalling the start and the events after it; events sent
 * before a successful start are dropped.
 */
#include "platform/sdk/adjust_sdk.h"

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kAdjustJournal = "attribution_adjust.jsonl";

class SimulatedAdjust final : public AdjustSdk {
  public:
    // Only the first call with a non-empty token takes effect; later ones return before
    // journalling. The token is left out of the journal line, and the level is written as its enum
    // number (Warn gives 2), so reordering LogLevel changes the output.
    void Start(const std::string& appToken, Environment env, LogLevel level) override {
        if (started_ || appToken.empty()) return;
        started_ = true;
        AppendJournal(kAdjustJournal,
                      {{"call", "start"},
                       {"environment", env == Environment::Production ? "production" : "sandbox"},
                       {"log_level", int(level)}});
    }
    bool started() const override { return started_; }
    void TrackEvent(const std::string& eventToken) override {
        if (started_) AppendJournal(kAdjustJournal, {{"call", "event"}, {"event", eventToken}});
    }

  private:
    bool started_ = false;
};

using AdjustSlot = SdkSlot<AdjustSdk, SimulatedAdjust>;
}  // namespace

AdjustSdk& AdjustSdk::Get() {
    return AdjustSlot::Get();
}
void AdjustSdk::Install(std::unique_ptr<AdjustSdk> sdk) {
    AdjustSlot::Install(std::move(sdk));
}

}  // namespace engine::sdk
