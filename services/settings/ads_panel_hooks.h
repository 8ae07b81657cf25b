#pragma once
// What the settings panel asks of the advertising service. The advertising service fills these
// when it starts; until then the panel's privacy tap and the diagnostics double tap only log.
#include <functional>

namespace orlune {

struct AdsPanelHooks {
    /// The consent screen when it applies to the player, else the publisher's privacy page.
    std::function<void()> displayGdpr;
    /// Opens the ad-mediation SDK's diagnostics screen.
    std::function<void()> showMediationDebugger;

    /// The hooks in use (one set per run).
    static AdsPanelHooks& Get();
};

}  // namespace orlune
