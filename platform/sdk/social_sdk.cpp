/*
 * Journals the social SDK's calls and reports initialisation as done only once the queued answer
 * is pumped.
 */
#include "platform/sdk/social_sdk.h"

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kSocialJournal = "social.jsonl";

class SimulatedSocial final : public SocialSdk {
  public:
    void Init(std::function<void()> initialised, std::function<void(bool)> visibility) override {
        visibility_ = std::move(visibility);
        AppendJournal(kSocialJournal, {{"call", "init"}});
        // IsInitialized stays false after Init returns, until Pump runs this. The flag is set
        // before the callback so that code inside it already sees the SDK as initialised, and it
        // is set even when no callback was given.
        Post([this, initialised] {
            initialised_ = true;
            if (initialised) initialised();
        });
    }
    bool IsInitialized() const override { return initialised_; }
    void ActivateApp() override { AppendJournal(kSocialJournal, {{"call", "activate_app"}}); }

  private:
    bool initialised_ = false;
    std::function<void(bool)> visibility_;
};

using SocialSlot = SdkSlot<SocialSdk, SimulatedSocial>;
}  // namespace

SocialSdk& SocialSdk::Get() {
    return SocialSlot::Get();
}

void SocialSdk::Install(std::unique_ptr<SocialSdk> sdk) {
    SocialSlot::Install(std::move(sdk));
}

}  // namespace engine::sdk
