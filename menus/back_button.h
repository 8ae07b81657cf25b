#pragma once
// The phone's back button: on the home screen it asks whether to quit, during play it does what
// the HUD's back button does. The end screens have their own way on (Next, Retry).
#include "core/novra_behaviour.h"
#include "platform/ui/controls.h"

namespace popjoust {

class BackButton : public NovraBehaviour {
  public:
    BackButton() { EnableTicks(engine::kTickUpdate); }

    void Start() override;
    /// Reads the back key once a frame.
    void Update() override;
    /// What one press of the back button does in the current state.
    void OnBack();

    /// The quit confirmation and its two buttons.
    engine::Ref<engine::SceneObject> quitPanel;
    engine::Ref<engine::Button> bQuit;
    engine::Ref<engine::Button> bCancel;
};

}  // namespace popjoust
