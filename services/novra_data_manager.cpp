/*
 * Implements the parts of the saved state that do more than read or write one key. The increment
 * methods store the new count first and then hand it to CheckMilestone, which notifies the
 * attribution hub and platform analytics when the count equals a listed milestone.
 */
#include "services/novra_data_manager.h"

#include <chrono>

#include "platform/reflect/type_registry.h"
#include "platform/sdk/platform_analytics.h"
#include "services/mmp_manager.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(NovraDataManager, popjoust::ADataManager) {}

void NovraDataManager::Awake() {
    ADataManager::Awake();
    if (NovraManager* hub = NovraManager::instance()) hub->Register(this);
    // Written only when the key is absent, so later launches keep the first time and
    // GetDiffTimestamp counts from it.
    if (!HasKey(TIMESTAMP)) SetInt(TIMESTAMP, GetTimestamp());
}

std::map<std::string, double> NovraDataManager::GetBlueFernRevenue() const {
    return GetObject<std::map<std::string, double>>(BLUEFERN_REVENUE, "{}");
}

void NovraDataManager::SetBlueFernRevenue(const std::map<std::string, double>& dict) {
    SetObject(BLUEFERN_REVENUE, dict);
}

// Matches by equality, so a count that jumps past a milestone sends nothing for it. The value 5
// with "_rewardeds_watched" gives "5_rewardeds_watched" for attribution and
// "novra_5_rewardeds_watched" for analytics, which is logged even without a hub.
void NovraDataManager::CheckMilestone(int value, const std::vector<int>& milestones,
                                      const std::string& suffix) {
    for (int m : milestones) {
        if (m != value) continue;
        std::string name = std::to_string(value) + suffix;
        NovraManager* hub = NovraManager::instance();
        if (MmpManager* mmp = hub ? hub->mmpManager() : nullptr) mmp->SendEvent(name);
        engine::sdk::PlatformAnalytics::Get().LogEvent("novra_" + name);
        return;
    }
}

void NovraDataManager::IncrementInterstitialsNb() {
    int n = GetInterstitialsNb() + 1;
    SetInt(INTERSTITIALS_NB, n);
    CheckMilestone(n, interstitialsWatchedMilestones, "_interstitials_watched");
}

void NovraDataManager::IncrementRewardedsNb() {
    int n = GetRewardedsNb() + 1;
    SetInt(REWARDEDS_NB, n);
    CheckMilestone(n, rewardedsWatchedMilestones, "_rewardeds_watched");
}

void NovraDataManager::IncrementLevelPlayed(bool win) {
    int played = GetLevelPlayed() + 1;
    SetInt(LEVEL_PLAYED, played);
    CheckMilestone(played, levelPlayedMilestones, "_level_played");
    // Wins have their own count and milestones: a third win on the fifth game sends
    // "5_level_played" and then "3_level_reached".
    if (win) {
        int won = GetLevelWon() + 1;
        SetInt(LEVEL_WON, won);
        CheckMilestone(won, _levelsReachedMilestones, "_level_reached");
    }
    engine::sdk::PlatformAnalytics::Get().LogEvent("novra_level_finished");
}

int NovraDataManager::GetTimestamp() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<int>(ms / 1000);
}

}  // namespace orlune
