#include "platform/sdk/adjust_sdk.h"

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kJournal = "attribution_adjust.jsonl";

class SimulatedAdjust final : public AdjustSdk {
  public:
    void Start(const std::string& appToken, Environment env, LogLevel level) override {
        if (started_ || appToken.empty()) return;
        started_ = true;
        AppendJournal(kJournal,
                      {{"call", "start"},
                       {"environment", env == Environment::Production ? "production" : "sandbox"},
                       {"log_level", int(level)}});
    }
    bool started() const override { return started_; }
    void TrackEvent(const std::string& eventToken) override {
        if (started_) AppendJournal(kJournal, {{"call", "event"}, {"event", eventToken}});
    }

  private:
    bool started_ = false;
};

std::unique_ptr<AdjustSdk>& Slot() {
    static std::unique_ptr<AdjustSdk> s = std::make_unique<SimulatedAdjust>();
    return s;
}
}  // namespace

AdjustSdk& AdjustSdk::Get() {
    return *Slot();
}
void AdjustSdk::Install(std::unique_ptr<AdjustSdk> sdk) {
    Slot() = sdk ? std::move(sdk) : std::make_unique<SimulatedAdjust>();
}

}  // namespace engine::sdk
