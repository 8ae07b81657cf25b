#pragma once
// The services hub: one persistent node that reaches every service, relays the game's start and
// finish events and counts application launches.
#include <string>

#include "services/base_manager.h"
#include "services/config/novra_config.h"

namespace orlune {

class AdsManager;
class AnalyticsManager;
class Ads;
class RequestManager;
class MmpManager;
class NovraDataManager;
class SoundManager;
class VibrationManager;
class ABTestingManager;
class FBManager;
class GdprManager;
class I18nManager;
class InAppManager;
class NoInternetManager;
class PushNotificationManager;
class RateManager;
class SettingManager;

class NovraManager : public BaseManager {
  public:
    static constexpr const char* VERSION = "0.1.0";
    /// The one live hub, or null.
    static NovraManager* instance();

    NovraManager() { EnableTicks(engine::kTickUpdate); }
    int ExecutionOrder() const override { return -20; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    /// True in development builds (debug switches allowed), false in store builds.
    static bool IsTestBuild();

    /// The data store's launch count is 1.
    bool IsFirstTimeAppLaunched() const;
    /// The data store's launch count.
    int GetPlayerLaunchCount() const;
    /// The player's A/B sample as the A/B service answers it (a forced sample included);
    /// the stored one while that service is not there.
    std::string PlayerSample() const;

    /// The level starts (state machine, on entering Playing); ignored while a game runs.
    void OnGameStarted(int level);
    /// The level ends; ignored unless a game runs.
    void OnGameFinished(bool levelComplete, float score = 0.0f);

    /// Services, each null until it registers itself in its creation step.
    AnalyticsManager* analyticsManager() const { return _analyticsManager.Alive(); }
    MmpManager* mmpManager() const { return _mmpManager.Alive(); }
    NovraDataManager* dataManager() const { return _dataManager.Alive(); }
    SoundManager* soundManager() const { return _soundManager.Alive(); }
    VibrationManager* vibrationManager() const { return _vibrationManager.Alive(); }
    ABTestingManager* abTestingManager() const { return _abTestingManager.Alive(); }
    FBManager* fbManager() const { return _fbManager.Alive(); }
    GdprManager* gdprManager() const { return _gdprManager.Alive(); }
    I18nManager* i18nManager() const { return _i18nManager.Alive(); }
    InAppManager* inAppManager() const { return _inAppManager.Alive(); }
    NoInternetManager* noInternetManager() const { return _noInternetManager.Alive(); }
    PushNotificationManager* pushNotificationManager() const {
        return _pushNotificationManager.Alive();
    }
    RateManager* rateManager() const { return _rateManager.Alive(); }
    SettingManager* settingManager() const { return _settingManager.Alive(); }
    AdsManager* adsManager() const { return _adsManager.Alive(); }
    RequestManager* requestManager() const { return _requestManager.Alive(); }

    /// Registration, called by each service when it is created.
    void Register(AnalyticsManager* s);
    void Register(MmpManager* s);
    void Register(NovraDataManager* s);
    void Register(SoundManager* s);
    void Register(VibrationManager* s);
    void Register(ABTestingManager* s);
    void Register(FBManager* s);
    void Register(GdprManager* s);
    void Register(I18nManager* s);
    void Register(InAppManager* s);
    void Register(NoInternetManager* s);
    void Register(PushNotificationManager* s);
    void Register(RateManager* s);
    void Register(SettingManager* s);
    void Register(AdsManager* s);
    void Register(RequestManager* s);

    /// Set only by the hub: true between a game start and its finish.
    bool HasGameStarted = false;
    /// The configuration record, loaded from "NovraConfigData" when the hub is created.
    NovraConfig novraConfig;

    /// Launch count that sends the launch milestone event.
    static constexpr int LAUNCH_MILESTONE = 20;

  private:
    engine::Ref<AnalyticsManager> _analyticsManager;
    engine::Ref<MmpManager> _mmpManager;
    engine::Ref<NovraDataManager> _dataManager;
    engine::Ref<SoundManager> _soundManager;
    engine::Ref<VibrationManager> _vibrationManager;
    engine::Ref<ABTestingManager> _abTestingManager;
    engine::Ref<FBManager> _fbManager;
    engine::Ref<GdprManager> _gdprManager;
    engine::Ref<I18nManager> _i18nManager;
    engine::Ref<InAppManager> _inAppManager;
    engine::Ref<NoInternetManager> _noInternetManager;
    engine::Ref<PushNotificationManager> _pushNotificationManager;
    engine::Ref<RateManager> _rateManager;
    engine::Ref<SettingManager> _settingManager;
    engine::Ref<AdsManager> _adsManager;
    engine::Ref<RequestManager> _requestManager;
};

/// Instantiates the hub template "NovraManager" once per run, before the first scene.
class NovraBootstrapper {
  public:
    /// Returns false when the template is missing (logged).
    static bool ExecuteNovraManager();
};

}  // namespace orlune
