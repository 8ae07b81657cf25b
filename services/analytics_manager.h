#pragma once
// Session analytics: one document per foreground period (device, game, counters, frame rate,
// games played, ad impressions, named events), posted to the games API when the session
// ends. Documents that cannot be posted wait in the session outbox for a later try.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/web.h"
#include "services/base_manager.h"

namespace orlune {

class SessionOutbox;

class AnalyticsManager : public BaseManager {
  public:
    /// Platform numbers of the document.
    enum e_Platforms { None = 0, Ios = 1, Android = 2 };

    /// One game of the session.
    struct GameData {
        int level = 0;
        float score = 0;
        std::string status = "START";
        int playtime = 0;  ///< ms of game time
    };
    /// One purchase.
    struct InAppData {
        std::string id;
        float price = 0;
        std::string iso_country_code;
    };
    /// One paid ad impression.
    struct AdData {
        float revenue = 0;
        std::string country_code, network_name, ad_unit_id, network_placement, placement,
            creative_id;
    };
    /// The second attribution wrapper's attribution data.
    struct TenjinData {
        bool is_init = false;
        /// Absent (posted as null) until the deferred-deep-link answer names them.
        std::optional<std::string> advertising_id, ad_network, campaign_id, campaign_name, site_id,
            referrer, deferred_deeplink_url;
        bool clicked_tenjin_link = false;
        bool is_first_session = false;
    };
    /// One session.
    struct SessionData {
        std::string key;
        bool is_first = false;
        bool is_consent_flow_shown = false;
        int consent_flow_status = 0;
        int nb_start = 0, nb_win = 0, nb_lose = 0;
        int playtime = 0, time_load = 0, time_no_ads = 0, time_ads = 0;
        int fps = 0, fps_no_ads = 0, fps_ads = 0;
        std::string app_tracking_status, push_notif_status;
        TenjinData tenjin;
        std::string bundleID, mmp, mediation, installerName;
        std::map<std::string, int> events;
        std::vector<GameData> games;
        std::vector<InAppData> inApps;
        std::vector<AdData> ads_interstitial, ads_rewarded, ads_banner;
    };
    /// The posted document.
    struct AppData {
        std::string device_key;
        int device_platform = Android;
        std::string device_advertising_id, device_model, device_os_version;
        int device_memory_size = 0, device_processor_count = 0, device_processor_frequency = 0;
        std::string device_processor_type, game_key, game_version, game_ab_testing, sdk_version;
        std::unique_ptr<SessionData> session;
    };

    /// Logs every session document when on.
    static inline bool SHOW_DEBUG = false;
    /// Frames counted as loading time.
    static constexpr int TIME_LOAD_NB = 10;
    /// Session documents kept while the games API cannot be reached.
    static constexpr size_t OUTBOX_MAX_DOCUMENTS = 100;
    static constexpr size_t OUTBOX_MAX_BYTES = size_t{1} << 20;
    /// Attribution record of the second wrapper (installed by that wrapper).
    static inline std::function<TenjinData()> tenjinProvider;

    AnalyticsManager();
    ~AnalyticsManager() override;
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    /// A game starts at `level`.
    void OnGameStarted(int level = 1);
    /// The running game ends.
    void OnGameFinished(bool win, float score = 0.0f);
    /// Adds `amount` to the named counter.
    void AddEvent(const std::string& key, int amount = 1);
    /// Counter "custom_event_<key>" for keys 0 to 15; other keys are ignored.
    void AddCustomEvent(int key, int amount = 1);
    void InterstitialShow() { AddEvent("interstitial_show"); }
    void InterstitialClick() { AddEvent("interstitial_click"); }
    void RewardedShow() { AddEvent("rewarded_show"); }
    void RewardedClick() { AddEvent("rewarded_click"); }
    void BannerShow() { AddEvent("banner_show"); }
    void BannerClick() { AddEvent("banner_click"); }
    /// Records a purchase.
    void InAppBought(const std::string& id, float price, const std::string& isoCountryCode);
    /// Paid impressions, by format.
    void AddInterstitialAd(const AdData& ad) { GetSession().ads_interstitial.push_back(ad); }
    void AddRewardedAd(const AdData& ad) { GetSession().ads_rewarded.push_back(ad); }
    void AddBannerAd(const AdData& ad) { GetSession().ads_banner.push_back(ad); }

    /// The current session, created on demand.
    SessionData& GetSession();
    void SessionStart();
    void SessionEnd();
    /// Milliseconds of game time since the game-time stamp `t`.
    int GetPlaytime(double t) const;
    float GetFps() const;
    float GetFpsNoAds() const;
    float GetFpsAds() const;
    std::string GetMMP() const;
    nlohmann::ordered_json GetAppJson() const;
    nlohmann::ordered_json GetSessionJson() const;
    void DebugSession() const;

    /// At exit, after the last session end: delivers the waiting documents one after the
    /// other, oldest first, for at most `seconds` (what is left stays for the next start).
    void DeliverBeforeExit(double seconds);
    /// Whether a session is open.
    bool HasSession() const { return _appData.session != nullptr; }
    /// The open game record, or null.
    const GameData* openGame() const;
    /// The outbox of session documents not delivered yet.
    SessionOutbox& outbox() { return *_outbox; }
    /// Deletes every waiting document (analytics refused).
    void DiscardOutbox();

    /// Rounds to the nearest integer, halves to even.
    static int RoundHalfEven(double v);
    /// The document of a session, in its field order.
    static nlohmann::ordered_json ToJson(const SessionData& s);
    static nlohmann::ordered_json ToJson(const AppData& a);

  private:
    void BuildAppData();
    bool AnalyticsConsent() const;
    void FlushOutbox();

    bool _onStart = false;
    AppData _appData;
    std::optional<size_t> _gameD;  ///< index of the open game in the session's games
    double _gamePlaytime = 0, _sessionPlaytime = 0;
    float _timeLoad = 0;
    int _timeNb = 0;
    float _fpsNoAdsTime = 0;
    int _fpsNoAdsNb = 0;
    bool _skipResumeFrame = false;
    float _fpsAdsTime = 0;
    int _fpsAdsNb = 0;
    int64_t pauseTime = 0;  ///< UTC ms of the last pause
    std::unique_ptr<SessionOutbox> _outbox;
    std::shared_ptr<engine::web::Request> _outboxRequest;
    std::string _outboxPath;
};

}  // namespace orlune
