/*
 * Writes analytics events to a journal while collection is on, and answers the dependency check
 * with success through the SDK queue.
 */
#include "platform/sdk/platform_analytics.h"

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kAnalyticsJournal = "analytics_events.jsonl";

class SimulatedAnalytics final : public PlatformAnalytics {
  public:
    void LogEvent(const std::string& name, const Params& params) override {
        if (!enabled_) return;
        // Starting from an explicit object makes an event without parameters log {} rather than
        // null. Keys keep the caller's order, and a repeated name overwrites the earlier value in
        // place: a=1, b=2, a=3 gives a=3, b=2.
        nlohmann::ordered_json p = nlohmann::ordered_json::object();
        for (const auto& param : params)
            std::visit([&](auto&& x) { p[param.first] = x; }, param.second);
        AppendJournal(kAnalyticsJournal, {{"event", name}, {"params", p}});
    }
    void CheckAndFixDependencies(std::function<void(bool)> done) override {
        if (done) Post([done] { done(true); });
    }
    void SetCollectionEnabled(bool on) override { enabled_ = on; }
    bool collectionEnabled() const override { return enabled_; }

  private:
    bool enabled_ = true;  // the SDK collects unless told otherwise
};

using AnalyticsSlot = SdkSlot<PlatformAnalytics, SimulatedAnalytics>;
}  // namespace

PlatformAnalytics& PlatformAnalytics::Get() {
    return AnalyticsSlot::Get();
}
void PlatformAnalytics::Install(std::unique_ptr<PlatformAnalytics> sdk) {
    AnalyticsSlot::Install(std::move(sdk));
}

}  // namespace engine::sdk
