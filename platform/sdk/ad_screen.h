#pragma once
// The simulated ad SDK's screens: a full-screen house ad with a countdown and a close button,
// and a bottom-centre banner, built with the interface toolkit in the current scene.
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
};

}  // namespace engine::sdk
