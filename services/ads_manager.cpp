/*
 * Runs interstitial, rewarded and banner ads through the mediation SDK, including their pauses,
 * rewards and revenue reports. Awake starts the SDK if an ad unit is configured, and its
 * completion callback installs the listeners and issues the first loads. Showing a full-screen ad
 * stores the caller's action and pauses the music; the displayed event freezes game time, and the
 * hidden event resumes it, loads the next ad and runs the action. Update drives the retry and
 * delayed-show timers and ends a freeze whose ad was lost. SDK callbacks can outlive the manager,
 * so they test a Ref to it before using its members.
 */
#include "services/ads_manager.h"

#include "platform/device/device_info.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/sdk/ad_bidding.h"
#include "platform/sdk/platform_analytics.h"
#include "platform/time/time.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "services/minor/in_app_manager.h"
#include "services/mmp_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace orlune {

PJ_REGISTER_ENUM(RewardedResetDelayOverride,
                 {{"NoOverride", RewardedResetDelayOverride::NoOverride},
                  {"True", RewardedResetDelayOverride::True},
                  {"False", RewardedResetDelayOverride::False}});

PJ_REGISTER(AdsManager, BaseManager) {
    t.Field("isConsentFlowShown", &AdsManager::isConsentFlowShown);
    t.Field("consentFlowStatus", &AdsManager::consentFlowStatus);
    t.Field("iInterstitial", &AdsManager::iInterstitial);
    t.Field("iLoader", &AdsManager::iLoader);
    t.Field("iBanner", &AdsManager::iBanner);
    t.Field("bRemoveAds", &AdsManager::bRemoveAds);
    t.Field("delayInterstitialOverride", &AdsManager::delayInterstitialOverride);
    t.Field("rewardedResetDelayOverride", &AdsManager::rewardedResetDelayOverride);
}

using engine::sdk::AdFormat;
using engine::sdk::AdInfo;
using engine::sdk::AdMediation;

namespace {
void SetShown(engine::Component* c, bool shown) {
    if (c) c->object().SetActive(shown);
}
}  // namespace

// Without a hub this returns a static default configuration, so callers can hold the reference
// without a null check.
const NovraConfig& AdsManager::config() const {
    static const NovraConfig empty;
    NovraManager* hub = novraManager();
    return hub ? hub->novraConfig : empty;
}
std::string AdsManager::interUnit() const {
    return config().AndroidInterstitial;
}
std::string AdsManager::rewardedUnit() const {
    return config().AndroidRewarded;
}
std::string AdsManager::bannerUnit() const {
    return config().AndroidBanner;
}
AnalyticsManager* AdsManager::analytics() const {
    NovraManager* hub = novraManager();
    return hub ? hub->analyticsManager() : nullptr;
}

float AdsManager::InterstitialInterval() const {
    // Any override from 0 upwards wins, so 0 removes the wait between interstitials and a negative
    // value means the configured interval applies.
    return delayInterstitialOverride >= 0 ? delayInterstitialOverride
                                          : config().InterstitialInterval;
}

void AdsManager::Awake() {
    NovraManager* hub = novraManager();
    if (hub) hub->Register(this);
    if (engine::Button* b = bRemoveAds.Alive())
        b->onClick.Add(&object(), [this] {
            // The product name is read at the click, not when the handler is added, and nothing
            // happens without a purchase hook.
            if (buyProduct && !config().InAppRemoveAds.empty()) buyProduct(config().InAppRemoveAds);
        });
    SetShown(iBanner.Alive(), false);
    SetShown(iInterstitial.Alive(), false);

    const NovraConfig& c = config();
    // With no ad unit at all the SDK is never started, and _sdkStarted stays false so that
    // OnDestroy leaves it alone as well.
    if (c.AndroidInterstitial.empty() && c.AndroidRewarded.empty() && c.AndroidBanner.empty()) {
        NovraConfig::LogWarning("[Ads] not init");
        return;
    }
    _sdkStarted = true;
    // The bidder is set up before the mediation SDK because the first loads, issued from that
    // SDK's callback, check whether the bidder is initialized.
    if (!c.AmazonAndroidAppID.empty()) {
        auto& bid = engine::sdk::AdBidding::Get();
        bid.Initialize(c.AmazonAndroidAppID);
        bid.SetMediationProvider("MAX");
        bid.SetUseGeoLocation(true);
    }
    AdMediation& sdk = AdMediation::Get();
    sdk.SetSdkKey(SDK_KEY);
    sdk.SetUserId(engine::device::UniqueIdentifier());
    sdk.SetVerboseLogging(c.LogsOn(MediationSdkLogs));
    engine::Ref<AdsManager> self(this);
    sdk.Initialize([this, self](const engine::sdk::AdSdkConfiguration& conf) {
        if (self) OnSdkInitialized(conf);
    });
}

void AdsManager::Start() {
    NovraManager* hub = novraManager();
    InAppManager* store = hub ? hub->inAppManager() : nullptr;
    // The store listener brings a completed purchase of the remove-ads product to BuyAdsShow,
    // whichever screen started it.
    if (store && !config().InAppRemoveAds.empty())
        store->AddListener(config().InAppRemoveAds, [self = engine::Ref<AdsManager>(this)] {
            if (AdsManager* ads = self.Alive()) ads->BuyAdsShow();
        });
    ApplyRemoveAdsButton();
}

void AdsManager::OnDestroy() {
    // Empty listeners replace the ones that refer to this manager, so the SDK has nothing left to
    // call on it.
    if (_sdkStarted) {
        AdMediation& sdk = AdMediation::Get();
        sdk.SetListener(AdFormat::Interstitial, {});
        sdk.SetListener(AdFormat::Rewarded, {});
        sdk.SetListener(AdFormat::Banner, {});
    }
    // The freeze is lifted here because no later event from this manager could restore the time
    // scale.
    if (_frozen) TimeScaleOn();
    BaseManager::OnDestroy();
}

// Consent and the carried-over revenue are set before the three formats are initialized, because
// those calls request ads and install the listeners that add revenue.
void AdsManager::OnSdkInitialized(const engine::sdk::AdSdkConfiguration& c) {
    _sdkConfiguration = c;
    if (NovraManager* hub = novraManager())
        if (MmpManager* mmp = hub->mmpManager()) mmp->Init();
    // Decides what DisplayGDPR does later: with the flag set it goes through the consent screen,
    // otherwise it opens the privacy page.
    if (c.consentDialogState == 1) _hasDataPrivacy = true;
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    AdMediation& sdk = AdMediation::Get();
    // A missing data manager counts as no consent.
    sdk.SetHasUserConsent(data ? data->GetGdprAds() : false);
    sdk.SetIsAgeRestrictedUser(false);
    _tooSmallRevenues = data ? data->GetBlueFernRevenue() : std::map<std::string, double>{};
    InitializeBannerAds();
    InitializeFullScreenAds(AdFormat::Interstitial);
    InitializeFullScreenAds(AdFormat::Rewarded);
}

void AdsManager::ApplyRemoveAdsButton() {
    const NovraConfig& c = config();
    // The button needs all three: the option switched on, a product to sell, and a player who
    // still sees ads.
    SetShown(bRemoveAds.Alive(),
             c.InAppRemoveAdsCanRemoveInBanner && !c.InAppRemoveAds.empty() && IsAdsShow());
}

void AdsManager::Update() {
    ApplyRemoveAdsButton();
    if (engine::Image* loader = iLoader.Alive()) {
        auto& tr = loader->object().transform();
        glm::vec3 e = tr.localEulerAngles();
        // Turns the loader by three quarters of a turn per second of game time.
        e.z -= 270.0f * engine::Time::deltaTime();
        tr.SetLocalEulerAngles(e);
    }
    const float real = engine::Time::unscaledDeltaTime();
    // The gap between interstitials runs in real time, so it also shrinks while the game is frozen
    // or slowed.
    if (_delayInterstitial > 0) _delayInterstitial -= real;

    // Timers in game time: they wait while the game is frozen.
    const float dt = engine::Time::deltaTime();
    // A negative value means the timer is off. An armed timer reports true once and then switches
    // itself off: with 0.03 left and frames of 0.02 it goes to 0.01, then to -0.01, fires, and
    // becomes -1.
    auto tick = [dt](float& t) {
        if (t < 0) return false;
        t -= dt;
        if (t > 0) return false;
        t = -1;
        return true;
    };
    if (tick(_interstitialRetryIn)) LoadInterstitial();
    if (tick(_rewardedRetryIn)) LoadRewarded();
    // Carries out the show that ShowInterstitial postponed to leave the waiting panel visible for
    // a while.
    if (tick(_interstitialShowIn) && !interUnit().empty())
        AdMediation::Get().ShowInterstitial(interUnit());

    // An ad that was lost (none on screen, no end reported) must not leave the game frozen;
    // one still on screen waits for its close button however long the player takes.
    if (_frozen) {
        // The count restarts on every frame with an ad on screen, so only uninterrupted time
        // without one moves towards the limit.
        _frozenFor = AdMediation::Get().IsFullScreenAdOnScreen() ? 0 : _frozenFor + real;
        if (_frozenFor > AdMediation::Get().MaxAdSeconds() + FREEZE_SAFETY_SECONDS) {
            engine::log::Error("[Ads] full-screen ad never closed: game resumed after {:.0f} s",
                               _frozenFor);
            // Read before the flags are cleared, because it selects which format to load again
            // below.
            const bool wasRewarded = rewardedVisible;
            interstitialVisible = rewardedVisible = false;
            // The pending step goes to the player's next tap (the not-ready path), never to a
            // late close as well.
            aInterstitial = nullptr;
            aRewarded = nullptr;
            TimeScaleOn();
            if (NovraManager* hub = novraManager())
                if (SoundManager* s = hub->soundManager()) s->UnPauseMusic();
            SetShown(iInterstitial.Alive(), false);
            if (wasRewarded)
                LoadRewarded();
            else
                LoadInterstitial();
        }
    }
}

bool AdsManager::IsAdsShow() const {
    NovraManager* hub = novraManager();
    NovraDataManager* data = hub ? hub->dataManager() : nullptr;
    // Without a data manager there is no record of a purchase, so ads count as allowed.
    return !data || data->GetAdsShow();
}

bool AdsManager::IsInterstitial(bool force) const {
    // This flag skips a single request: ShowInterstitial sets it again when it refuses.
    if (!_canDisplayInterstitial) return false;
    if (!IsAdsShow()) return false;
    if (!_isEnableInterstitial) return false;
    // Force bypasses only this delay; a purchase, an open rating popup or an ad that is not ready
    // still refuses.
    if (_delayInterstitial > 0 && !force) return false;
    if (isRatingPopupVisible && isRatingPopupVisible()) return false;
    return AdMediation::Get().IsInterstitialReady(interUnit());
}

bool AdsManager::ShowInterstitial(std::function<void()> action, float delai, bool force) {
    // A refusal runs the action at once, so callers can put their next step in it whether or not
    // an ad appears.
    if (!IsInterstitial(force)) {
        _canDisplayInterstitial = true;
        if (action) action();
        return false;
    }
    // A negative delai shows the ad at once without the waiting panel, 0 shows both at once, and
    // 1.5 shows the panel now and the ad after 1.5 seconds of game time.
    SetShown(iInterstitial.Alive(), delai >= 0);
    if (NovraManager* hub = novraManager())
        if (SoundManager* s = hub->soundManager()) s->PauseMusic();
    // Stored before the SDK is asked to show, because the hidden listener takes the action from
    // here.
    aInterstitial = std::move(action);
    if (delai <= 0)
        AdMediation::Get().ShowInterstitial(interUnit());
    else
        _interstitialShowIn = delai;
    return true;
}

bool AdsManager::IsRewardBasedVideo() const {
    return _isEnableRewarded && AdMediation::Get().IsRewardedReady(rewardedUnit());
}

bool AdsManager::ShowRewarded(std::function<void(bool)> action) {
    aRewarded = std::move(action);
    // When no ad is ready the action hears false immediately, and neither the music nor the clock
    // is touched.
    if (!IsRewardBasedVideo()) {
        if (aRewarded) aRewarded(false);
        return false;
    }
    if (NovraManager* hub = novraManager())
        if (SoundManager* s = hub->soundManager()) s->PauseMusic();
    // Cleared for each show so that a reward earned from the previous ad does not count for this
    // one.
    _finishRewarded = false;
    AdMediation::Get().ShowRewarded(rewardedUnit());
    return true;
}

void AdsManager::TimeScaleOff() {
    // The scale is saved only on the first call. A second call while frozen would read 0 and the
    // game would then be restored to 0.
    if (!_frozen) _onDisplayTimeScale = engine::Time::timeScale();
    _frozen = true;
    _frozenFor = 0;
    engine::Time::SetTimeScale(0);
}

void AdsManager::TimeScaleOn() {
    // The hidden event, the lost-ad check and OnDestroy can all end a freeze; after the first, the
    // others must not write an old scale over a newer one.
    if (!_frozen) return;
    _frozen = false;
    engine::Time::SetTimeScale(_onDisplayTimeScale);
}

void AdsManager::OnFullScreenDisplayed() {
    TimeScaleOff();
}

void AdsManager::InitializeFullScreenAds(AdFormat format) {
    const bool rewarded = format == AdFormat::Rewarded;
    // A format without a unit gets no listener and its enable flag is not set here, so its show
    // calls are refused.
    if ((rewarded ? rewardedUnit() : interUnit()).empty()) return;
    // What differs between the two formats: the flags and timers they drive, their load, their
    // analytics events and what runs once the ad is closed.
    bool& visible = rewarded ? rewardedVisible : interstitialVisible;
    // These references bind to members of this manager, and the listeners below keep some of them.
    // They are valid only while the manager lives, which is why each listener checks self first.
    float& retryIn = rewarded ? _rewardedRetryIn : _interstitialRetryIn;
    void (AdsManager::*load)() =
        rewarded ? &AdsManager::LoadRewarded : &AdsManager::LoadInterstitial;
    engine::Ref<AdsManager> self(this);
    engine::sdk::AdUnitListener l;
    if (rewarded)
        l.rewardReceived = [this, self](const std::string&, const AdInfo&) {
            // The reward is only noted here; the caller's action waits for the ad to close and
            // receives this flag then.
            if (self) _finishRewarded = true;
        };
    // A failed load arms a timer that Update counts down, which spaces out the attempts.
    l.loadFailed = [self, &retryIn](const std::string&, const std::string&) {
        if (self) retryIn = LOAD_RETRY_SECONDS;
    };
    // A failed show asks for a new ad at once instead of waiting for the retry timer.
    l.displayFailed = [this, self, load](const std::string&, const std::string&, const AdInfo&) {
        if (self) (this->*load)();
    };
    l.displayed = [this, self, rewarded, &visible](const std::string&, const AdInfo&) {
        if (!self) return;
        visible = true;
        OnFullScreenDisplayed();
        if (AnalyticsManager* a = analytics()) rewarded ? a->RewardedShow() : a->InterstitialShow();
        if (NovraManager* hub = novraManager())
            if (NovraDataManager* d = hub->dataManager())
                rewarded ? d->IncrementRewardedsNb() : d->IncrementInterstitialsNb();
    };
    l.clicked = [this, self, rewarded](const std::string&, const AdInfo&) {
        if (!self) return;
        if (AnalyticsManager* a = analytics())
            rewarded ? a->RewardedClick() : a->InterstitialClick();
    };
    // Time resumes before the caller's action runs, so the action starts in a running game, and
    // the next load is already requested by then.
    l.hidden = [this, self, rewarded, load, &visible](const std::string&, const AdInfo&) {
        if (!self) return;
        visible = false;
        TimeScaleOn();
        (this->*load)();
        if (NovraManager* hub = novraManager())
            if (SoundManager* s = hub->soundManager()) s->UnPauseMusic();
        if (rewarded) {
            // The action is moved out and the member cleared before the call, so an action that
            // shows another ad can store its own without losing it.
            auto action = std::move(aRewarded);
            aRewarded = nullptr;
            // Passes false when the player closed the ad without a reward event.
            if (action) action(_finishRewarded);
            if (config().rewardedResetDelay ||
                rewardedResetDelayOverride == RewardedResetDelayOverride::True)
                _delayInterstitial = InterstitialInterval();
        } else {
            SetShown(iInterstitial.Alive(), false);
            auto action = std::move(aInterstitial);
            aInterstitial = nullptr;
            if (action) action();
            // The gap is counted from the close of the ad, not from its start, so a long ad does
            // not use it up.
            _delayInterstitial = InterstitialInterval();
        }
    };
    l.revenuePaid = [this, self, rewarded](const std::string& unit, const AdInfo& info) {
        if (!self) return;
        if (AnalyticsManager* a = analytics()) {
            auto revenue = OnAdRevenuePaidEvent(unit, info);
            rewarded ? a->AddRewardedAd(revenue) : a->AddInterstitialAd(revenue);
        }
        // Outside the analytics check, so revenue is still accumulated and reported without an
        // analytics manager.
        ReportRevenue(info);
    };
    // The listener goes in before the first load at the end, so an early answer from the SDK is
    // not missed.
    AdMediation::Get().SetListener(format, std::move(l));
    if (rewarded) {
        _isEnableRewarded = true;
    } else {
        _isEnableInterstitial = true;
        // The gap starts full, so a new run begins with no interstitial for one interval unless
        // the caller forces it.
        _delayInterstitial = InterstitialInterval();
    }
    (this->*load)();
}

void AdsManager::InitializeBannerAds() {
    if (bannerUnit().empty()) return;
    // Set before the HideBanner call below, which refuses to act while the banner is not enabled.
    _isEnableBanner = true;
    engine::Ref<AdsManager> self(this);
    engine::sdk::AdUnitListener l;
    l.clicked = [this, self](const std::string&, const AdInfo&) {
        if (!self) return;
        if (AnalyticsManager* a = analytics()) a->BannerClick();
    };
    l.loaded = [this, self](const std::string&, const AdInfo&) {
        if (!self) return;
        if (AnalyticsManager* a = analytics()) a->BannerShow();
    };
    l.revenuePaid = [this, self](const std::string& unit, const AdInfo& info) {
        if (!self) return;
        if (AnalyticsManager* a = analytics()) a->AddBannerAd(OnAdRevenuePaidEvent(unit, info));
        // Each banner payment also goes through the small-sum accumulation in ReportRevenue, as
        // for full-screen ads.
        ReportRevenue(info);
    };
    AdMediation::Get().SetListener(AdFormat::Banner, std::move(l));
    RequestBanner();
    if (config().BannerDisplayOnInit) HideBanner(false);
}

// The first load of a run asks the bidder first; its answer, bid or error, goes with the
// mediation load either way, so the bidder never blocks a load.
static void LoadWithBid(std::shared_ptr<engine::sdk::BidRequest>& slotReq, const std::string& slot,
                        const std::string& unit, bool& firstLoad, engine::Ref<AdsManager> self,
                        void (AdMediation::*load)(const std::string&)) {
    AdMediation& sdk = AdMediation::Get();
    // Later loads, an empty slot name or a bidder that is not initialized go straight to the
    // mediation SDK.
    if (!firstLoad || slot.empty() || !engine::sdk::AdBidding::Get().initialized()) {
        firstLoad = false;
        (sdk.*load)(unit);
        return;
    }
    // firstLoad refers to the manager's own flag for the format, so clearing it here limits that
    // format to one bid per run, even if the bid fails.
    firstLoad = false;
    // slotReq is a member of the manager, so the request object stays alive while its answer is
    // pending.
    slotReq = engine::sdk::AdBidding::Get().CreateRequest({slot, 320, 480, true});
    // The unit name is captured by value because the caller's string no longer exists when the
    // answer arrives.
    slotReq->Load([unit, self, load](const engine::sdk::BidResult& r) {
        if (!self) return;
        AdMediation& s = AdMediation::Get();
        if (r.ok)
            s.SetLocalExtraParameter(unit, "amazon_ad_response", r.response);
        else
            s.SetLocalExtraParameter(unit, "amazon_ad_error", r.error);
        (s.*load)(unit);
    });
}

void AdsManager::LoadInterstitial() {
    if (interUnit().empty()) return;
    LoadWithBid(interstitialAdRequest, config().AmazonAndroidInterstitial, interUnit(),
                isInterstitialFirstLoad, engine::Ref<AdsManager>(this),
                &AdMediation::LoadInterstitial);
}

void AdsManager::LoadRewarded() {
    if (rewardedUnit().empty()) return;
    LoadWithBid(rewardedAdRequest, config().AmazonAndroidRewarded, rewardedUnit(),
                isRewardedFirstLoad, engine::Ref<AdsManager>(this), &AdMediation::LoadRewarded);
}

void AdsManager::RequestBanner() {
    const std::string unit = bannerUnit();
    const std::string slot = config().AmazonAndroidBanner;
    // Holds its own copy of the unit name because it may run later, from the bidder's answer, and
    // does not need the manager.
    auto create = [unit] {
        AdMediation& s = AdMediation::Get();
        s.CreateBanner(unit);
        s.SetBannerPlacement(unit, "MY_BANNER_PLACEMENT");
    };
    // Without a bidder or a slot the banner is created directly.
    if (slot.empty() || !engine::sdk::AdBidding::Get().initialized()) return create();
    // A request left from an earlier call is released before its pointer is replaced.
    if (bannerAdRequest) bannerAdRequest->Release();
    bannerAdRequest = engine::sdk::AdBidding::Get().CreateRequest({slot, 320, 50, false});
    engine::Ref<AdsManager> self(this);
    bannerAdRequest->Load([unit, self, create](const engine::sdk::BidResult& r) {
        if (!self) return;
        AdMediation& s = AdMediation::Get();
        // A bid or its error is attached before create runs, so it is in place when the banner is
        // made.
        if (r.ok)
            s.SetLocalExtraParameter(unit, "amazon_ad_response", r.response);
        else
            s.SetLocalExtraParameter(unit, "amazon_ad_error", r.error);
        create();
    });
}

void AdsManager::HideBanner(bool hide) {
    // Without a configured banner unit there is nothing to show or hide, so the call only leaves a
    // warning.
    if (!_isEnableBanner) {
        engine::log::Warn("[Ads] not init");
        return;
    }
    AdMediation& sdk = AdMediation::Get();
    // Once ads are removed, a request to show the banner hides it as well, and _bannerHide keeps
    // its last value.
    if (IsAdsShow()) {
        _bannerHide = hide;
        if (hide)
            sdk.HideBanner(bannerUnit());
        else
            sdk.ShowBanner(bannerUnit());
        SetShown(iBanner.Alive(), !hide);
    } else {
        sdk.HideBanner(bannerUnit());
        SetShown(iBanner.Alive(), false);
    }
}

void AdsManager::BuyAdsShow() {
    // The purchase is recorded first, so the banner and button updates that follow already see the
    // new state.
    if (NovraManager* hub = novraManager())
        if (NovraDataManager* d = hub->dataManager()) d->BuyAdsShow();
    if (_isEnableBanner) HideBanner(true);
    ApplyRemoveAdsButton();
}

void AdsManager::DisplayGDPR() {
    if (!_hasDataPrivacy) {
        if (openUrl)
            openUrl(DATA_PRIVACY_URL);
        else
            engine::device::OpenUrl(DATA_PRIVACY_URL);
        return;
    }
    // Remembers whether the banner was visible, so one that the game had hidden does not reappear
    // after the consent screen.
    const bool bannerWasShown = _isEnableBanner && !_bannerHide;
    if (bannerWasShown) HideBanner(true);
    engine::Ref<AdsManager> self(this);
    auto done = [this, self, bannerWasShown] {
        if (!self) return;
        NovraManager* hub = novraManager();
        NovraDataManager* data = hub ? hub->dataManager() : nullptr;
        // The consent value is read again here because the player may have changed it on the
        // screen.
        AdMediation::Get().SetHasUserConsent(data ? data->GetGdprAds() : false);
        if (bannerWasShown) {
            // The banner is brought back by a hide and then a show, after the new consent value
            // has reached the SDK.
            HideBanner(true);
            HideBanner(false);
        }
    };
    // Without a consent screen hook the callback runs at once, which restores the banner hidden
    // above.
    if (showConsentScreen)
        showConsentScreen(done);
    else
        done();
}

AnalyticsManager::AdData AdsManager::OnAdRevenuePaidEvent(const std::string& adUnitId,
                                                          const AdInfo& adInfo) const {
    AnalyticsManager::AdData d;
    d.revenue = static_cast<float>(adInfo.revenue);
    // The country comes from the SDK's start-up answer, while the other details come from the ad
    // itself.
    d.country_code = _sdkConfiguration.countryCode;
    d.network_name = adInfo.networkName;
    d.ad_unit_id = adUnitId;
    d.network_placement = adInfo.networkPlacement;
    d.placement = adInfo.placement;
    d.creative_id = adInfo.creativeId;
    return d;
}

void AdsManager::ReportRevenue(const AdInfo& info) {
    // Small amounts are added up separately for each combination of format, network and country.
    const std::string key = info.adFormat + info.networkName + _sdkConfiguration.countryCode;
    double revenue = info.revenue;
    // Adds what earlier payments left over. If the threshold were 0.01, three payments of 0.004
    // would give 0.004, 0.008 and 0.012, and only the third would send an event, with the value
    // 0.012.
    if (auto it = _tooSmallRevenues.find(key); it != _tooSmallRevenues.end()) revenue += it->second;
    if (revenue >= REVENUE_THRESHOLD) {
        // The carried sum is now part of the event, so it is dropped to avoid counting it again.
        _tooSmallRevenues.erase(key);
        engine::sdk::PlatformAnalytics::Get().LogEvent("ad_impression",
                                                       {{"ad_platform", std::string("AppLovin")},
                                                        {"ad_source", info.networkName},
                                                        {"ad_unit_name", info.adUnitId},
                                                        {"ad_format", info.adFormat},
                                                        {"value", revenue},
                                                        {"currency", std::string("USD")}});
    } else {
        _tooSmallRevenues[key] = revenue;
    }
    // Saved after every payment, so sums below the threshold survive a restart; OnSdkInitialized
    // reads them back.
    if (NovraManager* hub = novraManager())
        if (NovraDataManager* d = hub->dataManager()) d->SetBlueFernRevenue(_tooSmallRevenues);
}

}  // namespace orlune
