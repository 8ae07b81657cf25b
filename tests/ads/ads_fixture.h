#pragma once
// The real hub with the simulated ad SDKs, started fresh for each test, plus helpers to move
// the ads along.
#include "platform/sdk/ad_bidding.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/sdk/sdk_common.h"
#include "platform/time/time.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/services_fixture.h"

class AdsFixture : public ServicesFixture {
  protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        engine::sdk::AdMediation::Install(nullptr);
        engine::sdk::AdBidding::Install(nullptr);
        while (engine::sdk::Pump() > 0) {
        }
        sim = engine::sdk::SimulatedAdMediation::Current();
        // A player in France whose SDK tells no consent dialog applies, whatever the machine.
        sim->settings().configuration = {2, "FR"};
        orlune::AdsManager::isRatingPopupVisible = nullptr;
        orlune::AdsManager::openUrl = nullptr;
        orlune::AdsManager::showConsentScreen = nullptr;
    }
    void TearDown() override {
        orlune::AdsManager::isRatingPopupVisible = nullptr;
        orlune::AdsManager::openUrl = nullptr;
        orlune::AdsManager::showConsentScreen = nullptr;
        ServicesFixture::TearDown();
        engine::sdk::AdMediation::Install(nullptr);
        engine::sdk::AdBidding::Install(nullptr);
        while (engine::sdk::Pump() > 0) {
        }
    }
    /// Boots with a configuration patch (the shipped ad units unless overridden).
    void Start(engine::Json patch = engine::Json::object()) {
        orlune::NovraConfig::SetPatch(patch);
        Boot();
        ads = hub->adsManager();
        ASSERT_NE(ads, nullptr);
        Frames(3);  // initialised, then every format loaded
    }
    /// Seconds of real time, in frames of at most a third of a second.
    void Seconds(double s) {
        while (s > 1e-9) {
            double dt = s > 0.25 ? 0.25 : s;
            scene->Frame(dt);
            s -= dt;
        }
    }
    /// Watches the shown ad for `s` seconds, then taps its close button.
    void WatchAndClose(double s) {
        Frames(1);  // the displayed notification
        sim->Advance(s);
        ASSERT_TRUE(sim->TapClose());
        Frames(2);
    }
    int Event(const std::string& key) {
        auto& ev = hub->analyticsManager()->GetSession().events;
        auto it = ev.find(key);
        return it == ev.end() ? 0 : it->second;
    }
    /// Arms interstitials with the first request and lets the pacing delay run out.
    void ArmInterstitials() {
        ads->ShowInterstitial();
        Seconds(ads->InterstitialInterval() + 0.5);
    }

    engine::sdk::SimulatedAdMediation* sim = nullptr;
    orlune::AdsManager* ads = nullptr;
};
