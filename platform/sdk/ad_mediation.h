#pragma once
// Ad-mediation SDK: interstitial, rewarded and banner units with load, show and the
// notifications an advertising service needs. The simulated SDK draws its full-screen ads
// and its banner with the interface toolkit; every outcome (fill, failures, revenue) is a
// setting so that tests can drive each path. Notifications arrive through sdk::Pump().
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::sdk {

/// What the SDK returns on initialisation.
struct AdSdkConfiguration {
    /// 0 unknown, 1 a consent dialog applies to this user, 2 it does not.
    int consentDialogState = 0;
    /// Two-letter country code of the user.
    std::string countryCode;
};

/// One ad, as the notifications describe it.
struct AdInfo {
    std::string adUnitId;
    std::string adFormat;  ///< "INTER", "REWARDED" or "BANNER"
    std::string networkName;
    std::string networkPlacement;
    std::string placement;
    std::string creativeId;
    double revenue = 0;  ///< in USD
};

/// Kinds of full-screen units.
enum class AdFormat { Interstitial, Rewarded, Banner };

/// The notifications of one format; any may be left empty.
struct AdUnitListener {
    std::function<void(const std::string& unit, const AdInfo&)> loaded;
    std::function<void(const std::string& unit, const std::string& error)> loadFailed;
    std::function<void(const std::string& unit, const AdInfo&)> displayed;
    std::function<void(const std::string& unit, const std::string& error, const AdInfo&)>
        displayFailed;
    std::function<void(const std::string& unit, const AdInfo&)> clicked;
    std::function<void(const std::string& unit, const AdInfo&)> hidden;
    std::function<void(const std::string& unit, const AdInfo&)> rewardReceived;
    std::function<void(const std::string& unit, const AdInfo&)> revenuePaid;
};

/// Behaviour of the simulated SDK.
struct SimulatedAdSettings {
    /// Chance that a load finds an ad (0..1).
    double fillRate = 1.0;
    /// Chance that a load fails with a network error, checked before the fill.
    double loadFailureRate = 0.0;
    /// Chance that showing a ready ad fails.
    double displayFailureRate = 0.0;
    /// Revenue paid per impression, USD.
    double revenuePerImpression = 0.002;
    /// Length of a full-screen ad in seconds of real time; rewarded ads pay out at its end.
    double adSeconds = 8.0;
    /// The close button appears after this many seconds.
    double closeAfterSeconds = 5.0;
    /// Full-screen ads close by themselves this long after their end (negative: only the
    /// close button closes them). Headless runs have nobody to tap.
    double autoCloseSeconds = -1.0;
    /// Load answers come this many pumps after the request (0: the next pump).
    int loadDelayPumps = 0;
    /// The SDK takes requests and never answers (no notification at all).
    bool neverAnswer = false;
    /// The answer to Initialize. A `consentDialogState` of 0 answers by region: 1 in a region
    /// where a consent dialog applies, 2 elsewhere, 0 when the region is unknown; the country
    /// code is the region's.
    AdSdkConfiguration configuration{0, ""};
    /// Two-letter country of the player ("" : the device locale's country).
    std::string region;
    std::string networkName = "NovraHouse";
};

class AdMediation {
  public:
    virtual ~AdMediation() = default;
    static AdMediation& Get();
    /// Replaces the SDK (a platform binding, or a test double); null restores the simulation.
    static void Install(std::unique_ptr<AdMediation> sdk);

    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void SetUserId(const std::string& id) = 0;
    virtual void SetVerboseLogging(bool on) = 0;
    /// Starts the SDK; `initialised` runs once on the main thread with its configuration.
    virtual void Initialize(std::function<void(const AdSdkConfiguration&)> initialised) = 0;
    virtual void SetHasUserConsent(bool consent) = 0;
    virtual void SetIsAgeRestrictedUser(bool restricted) = 0;

    /// Listener of a format (replaces the previous one).
    virtual void SetListener(AdFormat format, AdUnitListener listener) = 0;
    /// Extra parameter given to the network with the next load or banner of `unit`.
    virtual void SetLocalExtraParameter(const std::string& unit, const std::string& key,
                                        const std::string& value) = 0;
    virtual void LoadInterstitial(const std::string& unit) = 0;
    virtual bool IsInterstitialReady(const std::string& unit) = 0;
    virtual void ShowInterstitial(const std::string& unit) = 0;
    virtual void LoadRewarded(const std::string& unit) = 0;
    virtual bool IsRewardedReady(const std::string& unit) = 0;
    virtual void ShowRewarded(const std::string& unit) = 0;

    /// Creates the banner of `unit` at the bottom centre (hidden until ShowBanner).
    virtual void CreateBanner(const std::string& unit) = 0;
    virtual void SetBannerPlacement(const std::string& unit, const std::string& placement) = 0;
    virtual void ShowBanner(const std::string& unit) = 0;
    virtual void HideBanner(const std::string& unit) = 0;
    /// The banner is on screen.
    virtual bool IsBannerShown(const std::string& unit) = 0;

    /// Longest a full-screen ad stays on screen by itself, in seconds.
    virtual double MaxAdSeconds() const = 0;
    /// Opens the SDK's own diagnostics screen (its state, the last loads and their results).
    virtual void ShowMediationDebugger() = 0;
    /// A full-screen ad is on screen (playing, or waiting for its close button).
    virtual bool IsFullScreenAdOnScreen() const = 0;
};

/// The countries where a consent dialog applies (EEA, the United Kingdom, Switzerland).
bool IsConsentRegion(const std::string& countryCode);

/// The simulated SDK's controls (tests, the headless binary).
class SimulatedAdMediation : public AdMediation {
  public:
    /// The running simulation, or null when another SDK is installed.
    static SimulatedAdMediation* Current();
    virtual SimulatedAdSettings& settings() = 0;
    /// The full-screen ad on screen, if any: "" or the unit id.
    virtual std::string ShowingUnit() const = 0;
    /// Seconds the shown ad has been watched.
    virtual double Watched() const = 0;
    /// Moves the shown ad forward by `seconds` of real time (its screen does this each frame).
    virtual void Advance(double seconds) = 0;
    /// Taps the close button; ignored before it appears.
    virtual bool TapClose() = 0;
    /// Taps the ad itself (a click).
    virtual void TapAd() = 0;
    /// Taps the banner.
    virtual void TapBanner() = 0;
    /// Extra parameters passed with the last load of `unit`, as "key=value" lines.
    virtual std::string ExtrasOf(const std::string& unit) const = 0;
    /// What the diagnostics screen shows, one line each.
    virtual std::vector<std::string> DiagnosticsLines() const = 0;
};

}  // namespace engine::sdk
