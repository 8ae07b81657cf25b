#pragma once
// Small helpers shared by the screens: interface sounds and showing elements.
#include <functional>
#include <string>

#include "core/novra_behaviour.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"

namespace orlune {
class AdsManager;
}

namespace popjoust {

/// A screen that has just appeared ignores touches for a moment, as phone games do, so the
/// taps meant for what was there before (attack buttons, an ad) do not press its buttons.
class TouchGuard : public NovraBehaviour {
  public:
    static constexpr float GUARD_SECONDS = 0.45f;
    void OnEnable() override;
    /// Whether the screen takes touches again.
    bool open() const { return _open; }
    /// Real seconds the screen ignores touches after each showing.
    float seconds = GUARD_SECONDS;

  private:
    bool _open = true;
};

}  // namespace popjoust

namespace popjoust::menus {

/// Plays an interface sound through the services library; `varyPitch` draws 0.8..1.2.
void PlaySound(const std::string& name, bool varyPitch);
/// Activates or deactivates an element that may be missing from a damaged set-up.
void SetShown(engine::SceneObject* o, bool shown);
/// Player-visible text of a translation key (the key itself when no table has it).
std::string Tr(const std::string& key);
/// The services hub's advertising, or null without a hub.
orlune::AdsManager* Ads();
/// Requests an interstitial and runs `then` when the advertising service calls back
/// (at once when there is no advertising service).
void AfterInterstitial(std::function<void()> then);
/// Index clamped into a list of `size` entries (0 for an empty list).
int ClampIndex(int i, int size);

}  // namespace popjoust::menus
