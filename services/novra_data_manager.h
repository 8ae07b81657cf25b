/*
 * Puts typed getters and setters over the key-value store inherited from ADataManager, so callers
 * need not know how a switch or counter is encoded. Plain getters supply a default for a missing
 * key, and the Has methods tell an unset value from a stored one. Counters with milestones are
 * raised through their Increment methods, which compare the new count with the lists at the end of
 * the class.
 */
#pragma once
// The services library's saved state: launch and game counters, the player's switches,
// consent, language, A/B sample, ad counters with their milestone events, first-launch time.
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "core/a_data_manager.h"

namespace orlune {

// Registers itself with the hub in Awake. The hub and the request service then reach it through
// dataManager() and check for null, since it may not be there yet.
class NovraDataManager : public popjoust::ADataManager {
  public:
    // These strings are the keys of the players' stored values. Changing one leaves the old data
    // unread and makes the value fall back to its default, and two equal keys would share one
    // value.
    static constexpr const char* PLAYER_LAUNCH_COUNT = "NOVRA_PLAYER_LAUNCH_COUNT";
    static constexpr const char* PLAYER_GAME_COUNT = "NOVRA_PLAYER_GAME_COUNT";
    static constexpr const char* ADVERTISING_ID = "ADVERTISING_ID";
    static constexpr const char* IOS_CONSENT_SHOWN = "IOS_CONSENT_SHOWN";
    static constexpr const char* VIBRATION = "VIBRATION";
    static constexpr const char* SOUNDEFFECT = "SOUNDEFFECT";
    static constexpr const char* SOUNDMUSIC = "SOUNDMUSIC";
    static constexpr const char* ADSSHOW = "ADSSHOW";
    static constexpr const char* AB_PLAYER_SAMPLE = "NOVRA_PLAYER_SAMPLE";
    static constexpr const char* BLUEFERN_REVENUE = "BLUEFERN_REVENUE";
    static constexpr const char* LANGUAGE = "LANGUAGE";
    static constexpr const char* GDPR_ADS = "GDPR_ADS";
    static constexpr const char* GDPR_ANALYTICS = "GDPR_ANALYTICS";
    static constexpr const char* INTERSTITIALS_NB = "INTERSTITIALS_NB";
    static constexpr const char* REWARDEDS_NB = "REWARDEDS_NB";
    static constexpr const char* TIMESTAMP = "TIMESTAMP";
    static constexpr const char* LEVEL_PLAYED = "LEVEL_PLAYED";
    static constexpr const char* LEVEL_WON = "LEVEL_WON";
    // Used while no switch value is stored, so vibration, sound effects and music start switched
    // on.
    static constexpr int DEFAULT_VIBRATION = 1;
    static constexpr int DEFAULT_SOUNDEFFECT = 1;
    static constexpr int DEFAULT_SOUNDMUSIC = 1;

    NovraDataManager() : ADataManager("", 1) {}
    int ExecutionOrder() const override { return -15; }
    void Awake() override;

    int GetPlayerLaunchCount() const { return GetCount(PLAYER_LAUNCH_COUNT, 0, 0, INT_MAX); }
    void SetPlayerLaunchCount(int amount) { SetInt(PLAYER_LAUNCH_COUNT, amount); }
    // The hub calls this once in its Start, which is why a count of 1 means the first launch.
    void IncrementPlayerLaunchCount() { IncrementCount(PLAYER_LAUNCH_COUNT); }
    int GetPlayerGameCount() const { return GetCount(PLAYER_GAME_COUNT, 0, 0, INT_MAX); }
    void SetPlayerGameCount(int amount) { SetInt(PLAYER_GAME_COUNT, amount); }
    // Raised when a game starts, while IncrementLevelPlayed runs when one finishes, so a game
    // abandoned halfway counts here but not there.
    void IncrementPlayerGameCount() { IncrementCount(PLAYER_GAME_COUNT); }

    std::string GetAdvertisingId() const { return GetString(ADVERTISING_ID, ""); }
    void SetAdvertisingId(const std::string& id) { SetString(ADVERTISING_ID, id); }
    bool GetIosConsentFlowShown() const { return GetBool(IOS_CONSENT_SHOWN, false); }
    void SetIosConsentFlowShown() { SetBool(IOS_CONSENT_SHOWN, true); }

    /// Player switches: on exactly when the stored value is 1.
    bool GetVibration() const { return GetInt(VIBRATION, DEFAULT_VIBRATION) == 1; }
    void SetVibration(bool enable) { SetInt(VIBRATION, enable ? 1 : 0); }
    // A stored 1 becomes 0. Any other stored value reads as off, so toggling it stores 1.
    void ToggleVibration() { SetVibration(!GetVibration()); }
    bool GetSoundEffect() const { return GetInt(SOUNDEFFECT, DEFAULT_SOUNDEFFECT) == 1; }
    void SetSoundEffect(bool enable) { SetInt(SOUNDEFFECT, enable ? 1 : 0); }
    void ToggleSoundEffect() { SetSoundEffect(!GetSoundEffect()); }
    bool GetSoundMusic() const { return GetInt(SOUNDMUSIC, DEFAULT_SOUNDMUSIC) == 1; }
    void SetSoundMusic(bool enable) { SetInt(SOUNDMUSIC, enable ? 1 : 0); }
    void ToggleSoundMusic() { SetSoundMusic(!GetSoundMusic()); }

    /// True until the remove-ads purchase.
    bool GetAdsShow() const { return GetInt(ADSSHOW, 1) == 1; }
    // Stores 0, which GetAdsShow reads as false; a missing key reads as 1, so ads show by default.
    void BuyAdsShow() { SetInt(ADSSHOW, 0); }

    bool HasPlayerSample() const { return HasKey(AB_PLAYER_SAMPLE); }
    std::string GetPlayerSample() const { return GetString(AB_PLAYER_SAMPLE, ""); }
    void SetPlayerSample(const std::string& sample) { SetString(AB_PLAYER_SAMPLE, sample); }
    void DeletePlayerSample() { DeleteKey(AB_PLAYER_SAMPLE); }

    /// Ad revenue not reported yet, by format, network and country.
    std::map<std::string, double> GetBlueFernRevenue() const;
    // Replaces the whole stored map. To change one entry, read the map, edit it and write all of
    // it back.
    void SetBlueFernRevenue(const std::map<std::string, double>& dict);

    std::string GetLanguage() const { return GetString(LANGUAGE, "EN"); }
    void SetLanguage(const std::string& lang) { SetString(LANGUAGE, lang); }
    // GetLanguage answers "EN" both for a stored "EN" and for no stored language; this tells the
    // two apart.
    bool HasLanguage() const { return HasKey(LANGUAGE); }

    bool GetGdprAds() const { return GetConsent(GDPR_ADS); }
    void SetGdprAds(bool consent) { SetBool(GDPR_ADS, consent); }
    bool GetGdprAnalytics() const { return GetConsent(GDPR_ANALYTICS); }
    void SetGdprAnalytics(bool analytics) { SetBool(GDPR_ANALYTICS, analytics); }

    int GetInterstitialsNb() const { return GetInt(INTERSTITIALS_NB, 0); }
    void IncrementInterstitialsNb();
    int GetRewardedsNb() const { return GetInt(REWARDEDS_NB, 0); }
    void IncrementRewardedsNb();
    // Raised for wins and losses alike, whereas GetLevelWon counts the wins alone.
    int GetLevelPlayed() const { return GetInt(LEVEL_PLAYED, 0); }
    int GetLevelWon() const { return GetInt(LEVEL_WON, 0); }
    /// Counts a finished game (and a win), sending the level milestones.
    void IncrementLevelPlayed(bool win);

    /// Current time, Unix seconds.
    static int GetTimestamp();
    /// Seconds since the first launch.
    int GetDiffTimestamp() const { return GetTimestamp() - GetInt(TIMESTAMP, 0); }

    // Each list holds the exact counts that send an event: interstitials do so at 10, 15 and 20,
    // and not after that. The order of entries does not matter, and a repeated entry sends nothing
    // extra because the check stops at the first match.
    const std::vector<int> interstitialsWatchedMilestones{10, 15, 20};
    const std::vector<int> rewardedsWatchedMilestones{2, 5, 7};
    const std::vector<int> levelPlayedMilestones{1, 5, 10, 20, 50};

  private:
    // The suffix keeps the counters' event names apart, as in "10_level_played" and
    // "10_level_reached".
    void CheckMilestone(int value, const std::vector<int>& milestones, const std::string& suffix);
    // Compared with the number of games won, not with a level number: winning the same level three
    // times also gives "3_level_reached".
    const std::vector<int> _levelsReachedMilestones{3, 5, 7, 10, 15, 20, 25, 30, 40, 50};
};

}  // namespace orlune
