#pragma once
// What the settings panel asks of the ad side beyond the advertising service: the mediation
// SDK's diagnostics screen (the simulated SDK has none yet, so the double tap only logs until
// one is installed), and an override of the privacy button (tests, tools).
#include <functional>

namespace orlune {

struct AdsPanelHooks {
    /// Replaces the advertising service's privacy step when set.
    std::function<void()> displayGdpr;
    /// Opens the ad-mediation SDK's diagnostics screen.
    std::function<void()> showMediationDebugger;

    /// The hooks in use (one set per run).
    static AdsPanelHooks& Get();
};

}  // namespace orlune
