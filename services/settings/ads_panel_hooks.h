#pragma once
// Overrides of what the settings panel asks of the ad side (tests, tools): the privacy button's
// step and the diagnostics screen; unset, the advertising service and the mediation SDK answer.
#include <functional>

namespace orlune {

struct AdsPanelHooks {
    /// Replaces the advertising service's privacy step when set.
    std::function<void()> displayGdpr;
    /// Replaces the ad-mediation SDK's diagnostics screen when set.
    std::function<void()> showMediationDebugger;

    /// The hooks in use (one set per run).
    static AdsPanelHooks& Get();
};

}  // namespace orlune
