/*
 * Builds the configuration record in layers: the member defaults, then the JSON text of the asset,
 * then an optional patch kept in static storage. Create() starts from a default record and hands
 * each JSON layer to ReadJson(), which writes through the field table registered here, so a later
 * layer wins over an earlier one. SetPatch() affects records created after it; one already handed
 * out keeps its values. Problems are logged, and Create() still returns a record.
 */
#include "services/config/novra_config.h"

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"

namespace orlune {
namespace {
// Starts as JSON null, which is not an object, so Create() skips the patch layer until SetPatch()
// stores an object. The value is process-wide and stays in force until it is replaced.
nlohmann::json g_patch;
}

PJ_REGISTER(NovraNotification, void) {
    t.Field("key", &NovraNotification::key)
        .Field("title", &NovraNotification::title)
        .Field("message", &NovraNotification::message)
        .Field("minutes", &NovraNotification::minutes)
        .Field("repeats", &NovraNotification::repeats)
        .Field("optionAlert", &NovraNotification::optionAlert)
        .Field("optionSound", &NovraNotification::optionSound)
        .Field("optionBadge", &NovraNotification::optionBadge)
        .Field("numberBadge", &NovraNotification::numberBadge);
}

PJ_REGISTER(NovraConfig, void) {
    using C = NovraConfig;
    // The strings are the keys looked up in the JSON, independent of the member names. A changed
    // string no longer matches the value stored in the asset, and a member left out of this table
    // keeps its default.
    t.Field("gameNovraId", &C::gameNovraId)
        .Field("Vibration", &C::Vibration)
        .Field("VibrationDebugLog", &C::VibrationDebugLog)
        .Field("SoundEffect", &C::SoundEffect)
        .Field("SoundMusic", &C::SoundMusic)
        .Field("InAppRemoveAds", &C::InAppRemoveAds)
        .Field("InAppRemoveAdsCanRemoveInBanner", &C::InAppRemoveAdsCanRemoveInBanner)
        .Field("InAppConsumables", &C::InAppConsumables)
        .Field("InappDebug", &C::InappDebug)
        .Field("NotifAuthorizationAlert", &C::NotifAuthorizationAlert)
        .Field("NotifAuthorizationBadge", &C::NotifAuthorizationBadge)
        .Field("NotifAuthorizationSound", &C::NotifAuthorizationSound)
        .Field("NotificationsAuto", &C::NotificationsAuto)
        .Field("ABVersion", &C::ABVersion)
        .Field("ABForcedSample", &C::ABForcedSample)
        .Field("ABSamples", &C::ABSamples)
        .Field("ABDebugLog", &C::ABDebugLog)
        .Field("RateBoxShow", &C::RateBoxShow)
        .Field("BannerDisplayOnInit", &C::BannerDisplayOnInit)
        .Field("BannerDisplayOnInitEditor", &C::BannerDisplayOnInitEditor)
        .Field("InterstitialInterval", &C::InterstitialInterval)
        .Field("rewardedResetDelay", &C::rewardedResetDelay)
        .Field("activeLogs", &C::activeLogs)
        .Field("Name", &C::Name)
        .Field("FbAppId", &C::FbAppId)
        .Field("FbClientToken", &C::FbClientToken)
        .Field("appleId", &C::appleId)
        .Field("MmpAdjust", &C::MmpAdjust)
        .Field("MmpAdjustAppToken", &C::MmpAdjustAppToken)
        .Field("MmpTenjin", &C::MmpTenjin)
        .Field("AdMobAndroidAppId", &C::AdMobAndroidAppId)
        .Field("AdMobIosAppId", &C::AdMobIosAppId)
        .Field("IosInterstitial", &C::IosInterstitial)
        .Field("IosRewarded", &C::IosRewarded)
        .Field("IosBanner", &C::IosBanner)
        .Field("AndroidInterstitial", &C::AndroidInterstitial)
        .Field("AndroidRewarded", &C::AndroidRewarded)
        .Field("AndroidBanner", &C::AndroidBanner)
        .Field("AmazonIosAppID", &C::AmazonIosAppID)
        .Field("AmazonIosInterstitial", &C::AmazonIosInterstitial)
        .Field("AmazonIosRewarded", &C::AmazonIosRewarded)
        .Field("AmazonIosBanner", &C::AmazonIosBanner)
        .Field("AmazonAndroidAppID", &C::AmazonAndroidAppID)
        .Field("AmazonAndroidInterstitial", &C::AmazonAndroidInterstitial)
        .Field("AmazonAndroidRewarded", &C::AmazonAndroidRewarded)
        .Field("AmazonAndroidBanner", &C::AmazonAndroidBanner);
}

void NovraConfig::LogWarning(const std::string& msg) {
    engine::log::Warn("[Orlune][CONFIG]{}", msg);
}

std::string NovraConfig::GetAndroidId() {
    // The Android application id this game ships under; desktop builds report the same.
    return "com.popjoust.game";
}

void NovraConfig::ForceDebugSwitchesOff() {
    // Zero clears the bits together, so LogsOn() is false for each category. A value of 5 (1 + 4),
    // for example, had resource-load and mediation logs on and request logs off.
    activeLogs = 0;
    ABDebugLog = false;
    InappDebug = false;
}

bool NovraConfig::ReadJson(const nlohmann::json& j, NovraConfig& into, const std::string& file) {
    if (!j.is_object()) {
        engine::log::Error("[Orlune][CONFIG] {}: not a JSON object; defaults used", file);
        return false;
    }
    engine::LoadContext ctx;
    ctx.file = file;
    // Writes over what `into` already holds. The looked-up type is dereferenced at once, so
    // NovraConfig must be registered before this runs. A false result means at least one problem
    // was counted, not that nothing was read.
    engine::ReadFields(*engine::TypeRegistry::Get().ByType(typeid(NovraConfig)), &into, j, ctx);
    return ctx.errors == 0;
}

NovraConfig NovraConfig::Create() {
    NovraConfig c;
    // The extension serves the messages; the asset itself is loaded by its bare name.
    const std::string file = std::string(ASSET) + ".json";
    auto text = engine::AssetDb::Get().Load<engine::TextAsset>(ASSET);
    if (!text) {
        engine::log::Error("[Orlune][CONFIG] {} not found under {}; defaults used", file,
                           engine::AssetDb::Get().root());
    } else {
        std::string error;
        auto j = engine::json::ParseOrDiscarded(text->text, error);
        if (j.is_discarded())
            engine::log::Error("[Orlune][CONFIG] {}: {}; defaults used", file, error);
        else
            ReadJson(j, c, file);
    }
    // Runs even when the asset was missing or damaged. With InterstitialInterval at 20 by default,
    // 30 in the asset and 5 in the patch, the record ends at 5.
    if (g_patch.is_object()) ReadJson(g_patch, c, "configuration patch");
    return c;
}

void NovraConfig::SetPatch(nlohmann::json patch) {
    g_patch = std::move(patch);
}

}  // namespace orlune
