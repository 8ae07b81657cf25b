#include "platform/sdk/social_sdk.h"

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kJournal = "social.jsonl";

class SimulatedSocial final : public SocialSdk {
  public:
    void Init(std::function<void()> initialised, std::function<void(bool)> visibility) override {
        visibility_ = std::move(visibility);
        AppendJournal(kJournal, {{"call", "init"}});
        Post([this, initialised] {
            initialised_ = true;
            if (initialised) initialised();
        });
    }
    bool IsInitialized() const override { return initialised_; }
    void ActivateApp() override { AppendJournal(kJournal, {{"call", "activate_app"}}); }

  private:
    bool initialised_ = false;
    std::function<void(bool)> visibility_;
};

using Slot = SdkSlot<SocialSdk, SimulatedSocial>;
}  // namespace

SocialSdk& SocialSdk::Get() {
    return Slot::Get();
}

void SocialSdk::Install(std::unique_ptr<SocialSdk> sdk) {
    Slot::Install(std::move(sdk));
}

}  // namespace engine::sdk
