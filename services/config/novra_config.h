#pragma once
// The services library's one designer-set configuration record, read from the asset
// "NovraConfigData". Keys and tokens live only in that asset; every default is empty.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orlune {

/// Debug log categories of `NovraConfig::activeLogs` (bit flags).
enum NovraLogCategories : int {
    ResourceLoadLogs = 1,
    RequestLogs = 2,
    MediationSdkLogs = 4,
};

/// A scheduled local notification (not used on this platform).
struct NovraNotification {
    std::string key, title, message;
    int minutes = 0;
    bool repeats = false;
    bool optionAlert = true;
    bool optionSound = true;
    bool optionBadge = true;
    int numberBadge = 0;
};

struct NovraConfig {
    /// Library version shown in the settings panel.
    static constexpr const char* VERSION = "1.40.0";
    /// Asset the record is loaded from.
    static constexpr const char* ASSET = "NovraConfigData";

    std::string gameNovraId;
    bool Vibration = false;
    bool VibrationDebugLog = false;
    bool SoundEffect = false;
    bool SoundMusic = false;
    std::string InAppRemoveAds;
    bool InAppRemoveAdsCanRemoveInBanner = false;
    std::vector<std::string> InAppConsumables;
    bool InappDebug = true;
    bool NotifAuthorizationAlert = true;
    bool NotifAuthorizationBadge = true;
    bool NotifAuthorizationSound = true;
    std::vector<NovraNotification> NotificationsAuto;
    int ABVersion = 1;
    std::string ABForcedSample;
    std::vector<std::string> ABSamples;
    bool ABDebugLog = true;
    bool RateBoxShow = false;
    bool BannerDisplayOnInit = true;
    bool BannerDisplayOnInitEditor = true;
    float InterstitialInterval = 20.0f;
    bool rewardedResetDelay = false;
    int activeLogs = 0;  ///< NovraLogCategories bits
    std::string Name;
    std::string FbAppId;
    std::string FbClientToken;
    std::string appleId;
    bool MmpAdjust = true;
    std::string MmpAdjustAppToken;
    bool MmpTenjin = true;
    std::string AdMobAndroidAppId;
    std::string AdMobIosAppId;
    std::string IosInterstitial;
    std::string IosRewarded;
    std::string IosBanner;
    std::string AndroidInterstitial;
    std::string AndroidRewarded;
    std::string AndroidBanner;
    std::string AmazonIosAppID;
    std::string AmazonIosInterstitial;
    std::string AmazonIosRewarded;
    std::string AmazonIosBanner;
    std::string AmazonAndroidAppID;
    std::string AmazonAndroidInterstitial;
    std::string AmazonAndroidRewarded;
    std::string AmazonAndroidBanner;

    /// Warning "[Orlune][CONFIG]" + message.
    static void LogWarning(const std::string& msg);
    /// Store purchases are not offered in this game.
    bool HasInApps() const { return false; }
    /// The application's package identifier.
    static std::string GetAndroidId();
    /// Whether a debug log category is on.
    bool LogsOn(NovraLogCategories c) const { return (activeLogs & c) != 0; }
    /// Store builds: the debug switches read as off whatever the asset holds.
    void ForceDebugSwitchesOff();

    /// Loads the record from the asset "NovraConfigData"; a missing or damaged asset is
    /// reported naming the file, and the defaults (and any good fields) are kept.
    static NovraConfig Create();
    /// Reads a JSON object over `into`; problems are reported with `file` and the key.
    static bool ReadJson(const nlohmann::json& j, NovraConfig& into, const std::string& file);
    /// A JSON object applied over the asset by every later Create() (tests, tools); null clears.
    static void SetPatch(nlohmann::json patch);
};

}  // namespace orlune
