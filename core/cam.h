#pragma once
// The camera rig: the scene's real camera and the three views it switches between by
// priority (showroom, runner, arena), with a shake of the arena view.
#include <vector>
#include "core/novra_behaviour.h"

#include "platform/vcam/virtual_camera.h"

namespace popjoust {

class Cam : public NovraBehaviour {
  public:
    /// Priority of the showroom view while live.
    static constexpr int PRIORITY_SKIN = 15;
    /// Priority of the arena view while live.
    static constexpr int PRIORITY_COMBAT = 12;
    /// Priority of a parked view.
    static constexpr int PRIORITY_PARKED = 2;

    Cam() { EnableTicks(engine::kTickLateUpdate); }
    void Awake() override;
    /// While the arena view is live, places it so that the whole fight is in the picture.
    void LateUpdate() override;

    /// Showroom view on the home screen, following and looking at `chara`.
    void SetSkinCam(engine::SceneObject* chara);
    /// Runner view behind `chara` (its look-at target stays as set up).
    void SetRunnerCam(engine::SceneObject* chara);
    /// Arena view from the level's camera anchor, following `chara` and looking at the
    /// level's opponent.
    void SetCombatCam(engine::SceneObject* chara);
    /// The same with the opponent named by the caller.
    void SetCombatCam(engine::SceneObject* chara, engine::SceneObject* opponent);
    /// Shakes the arena view with these gains; `duration` seconds later both gains go to 0.
    void CamShake(float amplitude, float frequency, float duration);

    /// The scene's real camera (world-to-screen projections).
    engine::Ref<engine::SceneObject> novraCamera;
    engine::Ref<engine::VirtualCamera> camSkin;
    /// Its priority is never changed by code: it must lie between 2 and 12.
    engine::Ref<engine::VirtualCamera> camRunner;
    engine::Ref<engine::VirtualCamera> camCombat;
    /// The noise stage of camCombat, taken when the rig is created.
    engine::Ref<engine::CameraNoise> noiseMainCam;

    /// The level's enemy fighter, or its boss when it has none (null outside a level).
    engine::SceneObject* Opponent() const;

  private:
    void FrameFight();
    /// What the arena view keeps in the picture: balloons, heads, the fighters' feet.
    std::vector<engine::Ref<engine::SceneObject>> _framed;
    /// The opponent's head and the player's balloons and head, which must not hide it.
    engine::Ref<engine::SceneObject> _opponentHead;
    engine::Ref<engine::SceneObject> _playerBalloons;
    engine::Ref<engine::SceneObject> _playerHead;
    std::vector<glm::vec3> _points, _blockers, _targets;
    /// Sideways offset of the last arena placement (kept unless another side is much better).
    float _side = 1.6f;
};

}  // namespace popjoust
