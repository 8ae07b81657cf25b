#pragma once
// Platform-analytics SDK (simulated): named events with string or number parameters,
// a dependency check and a collection switch; its journal is "analytics_events.jsonl".
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine::sdk {

class PlatformAnalytics {
  public:
    using Value = std::variant<std::string, double>;
    using Params = std::vector<std::pair<std::string, Value>>;
    virtual ~PlatformAnalytics() = default;

    static PlatformAnalytics& Get();
    /// Replaces the SDK (a platform binding, or a test double); null restores the simulation.
    static void Install(std::unique_ptr<PlatformAnalytics> sdk);

    /// Logs an event; dropped while collection is off.
    virtual void LogEvent(const std::string& name, const Params& params = {}) = 0;
    /// Checks the SDK's dependencies; `done(ok)` runs on the main thread (Pump).
    virtual void CheckAndFixDependencies(std::function<void(bool)> done) = 0;
    virtual void SetCollectionEnabled(bool on) = 0;
    virtual bool collectionEnabled() const = 0;
};

}  // namespace engine::sdk
