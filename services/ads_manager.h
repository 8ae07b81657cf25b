#pragma once
// Advertising: interstitials between screens with pacing, opt-in rewarded videos and the
// bottom banner, through the ad-mediation SDK (with the bidding SDK in front of the first
// loads). Freezes the game and pauses music while a full-screen ad shows, records paid
// impressions in the analytics session and reports revenue, carrying over tiny amounts.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/scene/ref.h"
#include "platform/sdk/ad_mediation.h"
#include "services/analytics_manager.h"
#include "services/base_manager.h"
#include "services/config/novra_config.h"

namespace engine {
class Image;
class Button;
namespace sdk {
class BidRequest;
}
}  // namespace engine

namespace orlune {

/// Override of the configuration's rewarded reset rule.
enum class RewardedResetDelayOverride { NoOverride = 0, True = 1, False = 2 };

class AdsManager : public BaseManager {
  public:
    /// The publisher's privacy-policy page (opened when no consent screen applies).
    static inline std::string DATA_PRIVACY_URL = "https://novra.example/privacy";
    /// The ad-mediation SDK key: supplied by the build or platform binding, never kept in the
    /// source; the simulated SDK needs none.
    static inline std::string SDK_KEY;
    /// Retry delay after a failed load, seconds of game time.
    static constexpr float LOAD_RETRY_SECONDS = 2.0f;
    /// A full-screen ad that never closes gives the game back after its length plus this.
    static constexpr double FREEZE_SAFETY_SECONDS = 15.0;
    /// Revenues below this are carried over.
    static constexpr double REVENUE_THRESHOLD = 0.0001;

    AdsManager() { EnableTicks(engine::kTickUpdate); }
    int ExecutionOrder() const override { return -10; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    /// Tries to show an interstitial; `action` runs when it closes, or at once when none shows.
    bool ShowInterstitial(std::function<void()> action = nullptr, float delai = -1.0f,
                          bool force = false);
    /// Whether an interstitial would be shown now.
    bool IsInterstitial(bool force = false) const;
    /// Tries to show a rewarded ad; `action(granted)` runs when it closes, or `action(false)`
    /// at once when none is ready.
    bool ShowRewarded(std::function<void(bool)> action);
    /// Rewarded ads are initialised and one is loaded.
    bool IsRewardBasedVideo() const;
    /// Hides or shows the banner.
    void HideBanner(bool hide);
    /// Ads not removed.
    bool IsAdsShow() const;
    /// Removes ads: stores it and hides the banner.
    void BuyAdsShow();
    /// Privacy button: the consent screen when it applies, else the privacy page.
    void DisplayGDPR();
    /// A rewarded ad or an interstitial is on screen.
    bool IsInterstitialOrRewardedVisible() const { return rewardedVisible || interstitialVisible; }
    /// App-tracking status ("" on this platform).
    std::string GetAppTrackingStatus() const { return ""; }
    /// The impression record of a paid ad.
    AnalyticsManager::AdData OnAdRevenuePaidEvent(const std::string& adUnitId,
                                                  const engine::sdk::AdInfo& adInfo) const;
    /// Saves the time scale and freezes the game; restores it.
    void TimeScaleOff();
    void TimeScaleOn();
    /// Seconds left before the next interstitial may show.
    float delayInterstitial() const { return _delayInterstitial; }
    /// The interval between interstitials.
    float InterstitialInterval() const;

    /// Whether the rating popup is on screen (installed by the rating screen).
    static inline std::function<bool()> isRatingPopupVisible;
    /// Opens the consent screen with a completion step (installed by the consent screen);
    /// without one the completion runs at once.
    static inline std::function<void(std::function<void()>)> showConsentScreen;
    /// Starts the remove-ads purchase (installed by the store service).
    static inline std::function<void(const std::string& product)> buyProduct;
    /// Opens a page in the system browser.
    static inline std::function<void(const std::string& url)> openUrl;

    bool isConsentFlowShown = false;
    int consentFlowStatus = 0;
    engine::Ref<engine::Image> iInterstitial;
    engine::Ref<engine::Image> iLoader;
    engine::Ref<engine::Image> iBanner;
    engine::Ref<engine::Button> bRemoveAds;
    bool rewardedVisible = false;
    bool interstitialVisible = false;
    float delayInterstitialOverride = -1.0f;
    RewardedResetDelayOverride rewardedResetDelayOverride = RewardedResetDelayOverride::NoOverride;
    bool isInterstitialFirstLoad = true;
    bool isRewardedFirstLoad = true;

    /// State readable by tests and the settings panel.
    bool enabledInterstitial() const { return _isEnableInterstitial; }
    bool enabledRewarded() const { return _isEnableRewarded; }
    bool enabledBanner() const { return _isEnableBanner; }
    bool bannerHidden() const { return _bannerHide; }
    bool hasDataPrivacy() const { return _hasDataPrivacy; }
    bool canDisplayInterstitial() const { return _canDisplayInterstitial; }
    const std::map<std::string, double>& tooSmallRevenues() const { return _tooSmallRevenues; }
    const engine::sdk::AdSdkConfiguration& sdkConfiguration() const { return _sdkConfiguration; }

  private:
    void OnSdkInitialized(const engine::sdk::AdSdkConfiguration& c);
    void InitializeBannerAds();
    /// Listener, flags and first load of a full-screen format (interstitial or rewarded).
    void InitializeFullScreenAds(engine::sdk::AdFormat format);
    void LoadInterstitial();
    void LoadRewarded();
    void RequestBanner();
    void ReportRevenue(const engine::sdk::AdInfo& info);
    void OnFullScreenDisplayed();
    void ApplyRemoveAdsButton();
    AnalyticsManager* analytics() const;
    const NovraConfig& config() const;
    std::string interUnit() const;
    std::string rewardedUnit() const;
    std::string bannerUnit() const;

    std::function<void(bool)> aRewarded;
    std::function<void()> aInterstitial;
    bool _finishRewarded = false;
    float _delayInterstitial = 0;
    bool _isEnableRewarded = false;
    bool _isEnableInterstitial = false;
    bool _isEnableBanner = false;
    bool _bannerHide = true;
    bool _hasDataPrivacy = false;
    bool _canDisplayInterstitial = false;
    bool _sdkStarted = false;
    engine::sdk::AdSdkConfiguration _sdkConfiguration;
    float _onDisplayTimeScale = 0;
    bool _frozen = false;
    double _frozenFor = 0;
    std::map<std::string, double> _tooSmallRevenues;
    std::shared_ptr<engine::sdk::BidRequest> interstitialAdRequest, rewardedAdRequest,
        bannerAdRequest;
    float _interstitialRetryIn = -1, _rewardedRetryIn = -1, _interstitialShowIn = -1;
};

}  // namespace orlune
