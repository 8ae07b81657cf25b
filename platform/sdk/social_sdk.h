#pragma once
// Social-network SDK (simulated): initialise with an initialised callback and a visibility
// handler, an initialised query and app-activation reports; its journal is "social.jsonl".
#include <functional>
#include <memory>

namespace engine::sdk {

class SocialSdk {
  public:
    virtual ~SocialSdk() = default;
    static SocialSdk& Get();
    /// Replaces the SDK (a platform binding, or a test double); null restores the simulation.
    static void Install(std::unique_ptr<SocialSdk> sdk);

    /// Starts the SDK; `initialised` runs on the main thread (Pump); `visibility(shown)` runs
    /// whenever the SDK uncovers (true) or covers (false) the game.
    virtual void Init(std::function<void()> initialised, std::function<void(bool)> visibility) = 0;
    virtual bool IsInitialized() const = 0;
    /// Reports that the application came to the foreground.
    virtual void ActivateApp() = 0;
};

}  // namespace engine::sdk
