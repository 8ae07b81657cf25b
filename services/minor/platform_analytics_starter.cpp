/*
 * Asks the SDK to check its dependencies at Start and turns collection on when the answer comes,
 * whatever value it carries.
 */
#include "services/minor/platform_analytics_starter.h"

#include "platform/reflect/type_registry.h"
#include "platform/sdk/platform_analytics.h"

namespace orlune {

PJ_REGISTER(PlatformAnalyticsStarter, BaseManager) {}

void PlatformAnalyticsStarter::Start() {
    engine::sdk::PlatformAnalytics::Get().CheckAndFixDependencies(
        [](bool) { engine::sdk::PlatformAnalytics::Get().SetCollectionEnabled(true); });
}

}  // namespace orlune
