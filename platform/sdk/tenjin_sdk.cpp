/*
 * Stands in for an attribution SDK with local data: most calls append a journal entry, and the
 * deferred deep link is a fixed organic answer delivered through Post. GetInstance builds the one
 * instance on first use, from the installed factory or as the simulation, and keeps it in a static
 * State. Install swaps the factory and destroys that instance, so a pointer obtained earlier must
 * not be used afterwards.
 */
#include "platform/sdk/tenjin_sdk.h"

#include <filesystem>

#include "platform/sdk/sdk_common.h"

namespace engine::sdk {
namespace {
constexpr const char* kTenjinJournal = "attribution_tenjin.jsonl";

class SimulatedTenjin final : public TenjinSdk {
  public:
    SimulatedTenjin() {
        // An install without a journal yet is seen as a first session.
        firstSession_ = !std::filesystem::exists(JournalPath(kTenjinJournal));
        // The API key is a credential: only the fact that one was given is written.
        AppendJournal(kTenjinJournal, {{"call", "instance"}});
    }
    void SetCustomerUserId(const std::string& id) override {
        AppendJournal(kTenjinJournal, {{"call", "customer_user_id"}, {"id", id}});
    }
    void Connect() override {
        connected_ = true;
        AppendJournal(kTenjinJournal, {{"call", "connect"}, {"opted_in", optedIn_}});
    }
    void GetDeferredDeeplink(DeeplinkHandler handler) override {
        if (!handler) return;
        // The flag is copied so that the posted closure holds nothing of this object, which
        // Install may destroy first.
        bool first = firstSession_;
        Post([handler, first] {
            handler({{"ad_network", "organic"},
                     {"is_first_session", first ? "true" : "false"},
                     {"clicked_tenjin_link", "false"}});
        });
    }
    void SubscribeAppLovinImpressions() override {
        AppendJournal(kTenjinJournal, {{"call", "subscribe_impressions"}});
    }
    void SendEvent(const std::string& name) override {
        // An event sent while opted out is dropped, not kept for a later OptIn; one sent before
        // Connect is still written, with connected false.
        if (!optedIn_) return;
        AppendJournal(kTenjinJournal,
                      {{"call", "event"}, {"event", name}, {"connected", connected_}});
    }
    void OptIn() override {
        optedIn_ = true;
        AppendJournal(kTenjinJournal, {{"call", "opt_in"}});
    }
    void OptOut() override {
        optedIn_ = false;
        AppendJournal(kTenjinJournal, {{"call", "opt_out"}});
    }

  private:
    bool firstSession_ = false, connected_ = false, optedIn_ = true;
};

struct State {
    std::function<std::unique_ptr<TenjinSdk>(const std::string&)> factory;
    std::unique_ptr<TenjinSdk> instance;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

TenjinSdk* TenjinSdk::GetInstance(const std::string& apiKey) {
    if (apiKey.empty()) return nullptr;
    State& s = S();
    // The key counts only for the call that builds the instance; another non-empty key later gets
    // the same object.
    if (!s.instance)
        s.instance = s.factory ? s.factory(apiKey) : std::make_unique<SimulatedTenjin>();
    return s.instance.get();
}

void TenjinSdk::Install(std::function<std::unique_ptr<TenjinSdk>(const std::string&)> factory) {
    S().factory = std::move(factory);
    S().instance.reset();
}

}  // namespace engine::sdk
