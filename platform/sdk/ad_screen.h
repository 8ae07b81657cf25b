#pragma once
// The simulated SDKs' screens: the ad SDK's full-screen house ad with a countdown and a close
// button, its bottom-centre banner and its diagnostics screen, and the small node builders the
// store's purchase sheet shares, all built with the interface toolkit in the current scene.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace engine::sdk {

class AdScreens {
  public:
    /// Opens the full-screen ad (rewarded ads say so); the close button shows after
    /// `closeAfter` seconds of real time.
    static void OpenFullScreen(bool rewarded, double adSeconds, double closeAfter);
    static void CloseFullScreen();
    /// Shows or hides the banner.
    static void ShowBanner(bool shown);
    /// The full-screen ad's screen is open.
    static bool FullScreenOpen();
    /// Opens the diagnostics screen with these lines (replacing an open one); its close
    /// button closes it.
    static void OpenDiagnostics(const std::vector<std::string>& lines);
    static void CloseDiagnostics();
    static bool DiagnosticsOpen();
};

/// Interface nodes for the simulated SDKs' screens.
namespace screen {
using Json = nlohmann::json;
Json Rect(Json aMin, Json aMax, Json pivot, Json size, Json pos);
Json Label(const std::string& name, const std::string& text, float size, const char* color,
           Json rect, const char* font = "@Fonts/LeagueSpartan-Black");
/// A rounded button with a centred label.
Json TextButton(const std::string& name, const std::string& label, const char* color, Json rect);
/// A white rounded card named "Card" holding `children`.
Json Card(Json rect, Json children);
/// A full-screen canvas at `sortingOrder` holding `children` over a backdrop of `backdrop`.
Json Overlay(const std::string& name, int sortingOrder, const char* backdrop, Json children);
}  // namespace screen

}  // namespace engine::sdk
