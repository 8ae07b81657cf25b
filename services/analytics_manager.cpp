#include "services/analytics_manager.h"

#include "platform/reflect/type_registry.h"
#include "platform/time/time.h"
#include "services/novra_manager.h"

namespace orlune {

PJ_REGISTER(AnalyticsManager, BaseManager) {}

void AnalyticsManager::Awake() {
    if (NovraManager* hub = novraManager()) hub->Register(this);
}

void AnalyticsManager::OnGameStarted(int level) {
    currentLevel = level;
    gameStartTime = engine::Time::time();
}

void AnalyticsManager::OnGameFinished(bool levelComplete, float) {
    lastGameWon = levelComplete;
    lastGameDuration = engine::Time::time() - gameStartTime;
}

}  // namespace orlune
