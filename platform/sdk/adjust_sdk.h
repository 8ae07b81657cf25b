#pragma once
// First attribution SDK (simulated): started with an app token; its journal is
// "attribution_adjust.jsonl" in the data directory.
#include <memory>
#include <string>

namespace engine::sdk {

class AdjustSdk {
  public:
    enum class Environment { Sandbox, Production };
    enum class LogLevel { Verbose, Info, Warn, Error, Suppress };
    virtual ~AdjustSdk() = default;

    /// The SDK in use (the simulated one unless a binding was installed).
    static AdjustSdk& Get();
    /// Replaces the SDK (a platform binding, or a test double).
    static void Install(std::unique_ptr<AdjustSdk> sdk);

    /// Starts attribution; the token is a credential and is never written out.
    virtual void Start(const std::string& appToken, Environment env, LogLevel level) = 0;
    virtual bool started() const = 0;
    /// Tracks an event by the token the attribution dashboard gave it.
    virtual void TrackEvent(const std::string& eventToken) = 0;
};

}  // namespace engine::sdk
