/*
 * Keeps one hub alive across scenes and links the services through it. The bootstrapper
 * instantiates the hub, Awake claims the instance slot and loads the configuration, and services
 * then add themselves through Register. Game start and finish pass through the HasGameStarted
 * flag, which pairs them before analytics and the saved counters are told. A service may be absent
 * at any moment, so each use checks its pointer first.
 */
#include "services/novra_manager.h"

#include "platform/assets/template.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/sdk/sdk_common.h"
#include "services/ab_testing/ab_testing_manager.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/crosspromo/ads.h"
#include "services/gdpr/gdpr_manager.h"
#include "services/i18n/i18n_manager.h"
#include "services/minor/fb_manager.h"
#include "services/minor/in_app_manager.h"
#include "services/minor/no_internet_manager.h"
#include "services/minor/push_notification_manager.h"
#include "services/minor/rate_manager.h"
#include "services/mmp_manager.h"
#include "services/novra_data_manager.h"
#include "services/request_manager.h"
#include "services/settings/setting_manager.h"
#include "services/sound_manager.h"
#include "services/vibration_manager.h"

namespace orlune {
namespace {
// g_instance decides which hub is authoritative, while g_shared is the one BaseManager hands to
// the services. Awake sets both, and SetNovraManager can change the second alone.
engine::Ref<NovraManager> g_instance;
engine::Ref<NovraManager> g_shared;
engine::Ref<Ads> g_crossPromo;
}  // namespace

PJ_REGISTER(BaseManager, void) {}
PJ_REGISTER(NovraManager, BaseManager) {}

NovraManager* BaseManager::novraManager() {
    return g_shared.Alive();
}
void BaseManager::SetNovraManager(NovraManager* hub) {
    g_shared = hub;
}
// Null both when there is no hub and when its data store has not registered.
NovraDataManager* BaseManager::hubData() {
    NovraManager* hub = novraManager();
    return hub ? hub->dataManager() : nullptr;
}
Ads* BaseManager::crossPromo() {
    return g_crossPromo.Alive();
}
void BaseManager::SetCrossPromo(Ads* box) {
    g_crossPromo = box;
}

NovraManager* NovraManager::instance() {
    return g_instance.Alive();
}

bool NovraManager::IsTestBuild() {
    return engine::device::IsDevelopmentBuild();
}

void NovraManager::Awake() {
    if (g_instance) {
        // A second hub never survives; the first stays authoritative.
        scene().DestroyImmediate(&object());
        // This object has just been destroyed, so nothing below may touch it. Returning also keeps
        // both hub references on the first hub.
        return;
    }
    g_instance = this;
    SetNovraManager(this);
    if (!object().parent()) scene().DontDestroyOnLoad(&object());
    novraConfig = NovraConfig::Create();
    // Done right after loading, so outside development builds the debug switches are already off
    // when Awake ends.
    if (!IsTestBuild()) novraConfig.ForceDebugSwitchesOff();
    engine::log::Info("[Orlune] NovraManager : Initialize !");
}

void NovraManager::Start() {
    NovraDataManager* data = dataManager();
    if (!data) return;
    data->IncrementPlayerLaunchCount();
    // Equality after the increment holds on one launch only: a stored 19 becomes 20 here, and the
    // next launch gives 21.
    if (data->GetPlayerLaunchCount() == LAUNCH_MILESTONE) {
        if (MmpManager* mmp = mmpManager()) {
            engine::Ref<MmpManager> m = mmp;
            // The event waits for OnMmpsInit because the wrappers that carry it are started just
            // before that is raised. The callback holds a reference and checks it, so a manager
            // destroyed in the meantime is not called.
            mmp->OnMmpsInit.Add(this, [m] {
                if (MmpManager* live = m.Alive()) live->SendEvent("20_game_launch");
            });
        }
    }
}

void NovraManager::Update() {
    // Outside SDKs answer on the main thread, once a frame.
    engine::sdk::Pump();
}

void NovraManager::OnDestroy() {
    // A rejected duplicate is destroyed as well, and without this comparison it would release the
    // first hub's slot.
    if (g_instance.Raw() == this) g_instance = nullptr;
    BaseManager::OnDestroy();
}

// The argument's type selects the overload. Each call overwrites the earlier reference, so if two
// services of one type register, the hub returns the later one.
void NovraManager::Register(AnalyticsManager* s) {
    _analyticsManager = s;
}
void NovraManager::Register(MmpManager* s) {
    _mmpManager = s;
}
void NovraManager::Register(NovraDataManager* s) {
    _dataManager = s;
}
void NovraManager::Register(SoundManager* s) {
    _soundManager = s;
}
void NovraManager::Register(VibrationManager* s) {
    _vibrationManager = s;
}
void NovraManager::Register(ABTestingManager* s) {
    _abTestingManager = s;
}
void NovraManager::Register(FBManager* s) {
    _fbManager = s;
}
void NovraManager::Register(GdprManager* s) {
    _gdprManager = s;
}
void NovraManager::Register(I18nManager* s) {
    _i18nManager = s;
}
void NovraManager::Register(InAppManager* s) {
    _inAppManager = s;
}
void NovraManager::Register(NoInternetManager* s) {
    _noInternetManager = s;
}
void NovraManager::Register(PushNotificationManager* s) {
    _pushNotificationManager = s;
}
void NovraManager::Register(RateManager* s) {
    _rateManager = s;
}
void NovraManager::Register(SettingManager* s) {
    _settingManager = s;
}
void NovraManager::Register(AdsManager* s) {
    _adsManager = s;
}
void NovraManager::Register(RequestManager* s) {
    _requestManager = s;
}

bool NovraManager::IsFirstTimeAppLaunched() const {
    // Meaningful only after Start has raised the count: before that, a first launch still reads 0
    // and this returns false.
    return GetPlayerLaunchCount() == 1;
}

int NovraManager::GetPlayerLaunchCount() const {
    NovraDataManager* data = dataManager();
    return data ? data->GetPlayerLaunchCount() : 0;
}

std::string NovraManager::PlayerSample() const {
    if (ABTestingManager* ab = abTestingManager()) return ab->GetPlayerSample();
    NovraDataManager* data = dataManager();
    return data ? data->GetPlayerSample() : "";
}

void NovraManager::OnGameStarted(int level) {
    // A second start without a finish is dropped, so it neither reaches analytics nor raises the
    // game count again.
    if (HasGameStarted) return;
    HasGameStarted = true;
    if (AnalyticsManager* a = analyticsManager()) a->OnGameStarted(level);
    if (NovraDataManager* data = dataManager()) data->IncrementPlayerGameCount();
}

void NovraManager::OnGameFinished(bool levelComplete, float score) {
    if (!HasGameStarted) return;
    // Cleared before the services are told, so a finish call made from inside them would be
    // ignored.
    HasGameStarted = false;
    if (AnalyticsManager* a = analyticsManager()) a->OnGameFinished(levelComplete, score);
    if (NovraDataManager* data = dataManager()) data->IncrementLevelPlayed(levelComplete);
}

bool NovraBootstrapper::ExecuteNovraManager() {
    // An existing hub counts as success, so a repeated call creates no second one.
    if (NovraManager::instance()) return true;
    engine::SceneObject* hub = engine::Instantiate("NovraManager");
    if (!hub) return false;
    engine::Scene::Current().DontDestroyOnLoad(hub);
    return true;
}

}  // namespace orlune
