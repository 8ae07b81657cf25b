#pragma once
// Tells the player, once each, that the saved progress was damaged and reset or that progress
// cannot be saved: a banner across the top of the screen for a few seconds and a log line.
namespace engine {
class Scene;
}

namespace app {

/// Adds the banner's root to `scene`; it watches the preference store's notices every frame.
void InstallSaveNotice(engine::Scene& scene);

}  // namespace app
