#include "core/cam.h"

#include "core/game.h"
#include "core/map.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(Cam, NovraBehaviour) {
    t.Field("novraCamera", &Cam::novraCamera)
        .Field("camSkin", &Cam::camSkin)
        .Field("camRunner", &Cam::camRunner)
        .Field("camCombat", &Cam::camCombat);
}

void Cam::Awake() {
    NovraBehaviour::Awake();
    SetCam(this);
    if (camCombat) noiseMainCam = camCombat->noise();
}

void Cam::SetSkinCam(engine::SceneObject* chara) {
    if (camSkin) {
        camSkin->SetPriority(PRIORITY_SKIN);
        camSkin->Follow(chara);
        camSkin->LookAt(chara);
    }
    if (camCombat) camCombat->SetPriority(PRIORITY_PARKED);
}

void Cam::SetRunnerCam(engine::SceneObject* chara) {
    if (camSkin) camSkin->SetPriority(PRIORITY_PARKED);
    if (camCombat) camCombat->SetPriority(PRIORITY_PARKED);
    if (camRunner) camRunner->Follow(chara);
}

engine::SceneObject* Cam::Opponent() const {
    // The level names its opponent once the fighters exist; until then the arena view
    // keeps the look-at target it was set up with.
    return nullptr;
}

void Cam::SetCombatCam(engine::SceneObject* chara) {
    SetCombatCam(chara, Opponent());
}

void Cam::SetCombatCam(engine::SceneObject* chara, engine::SceneObject* opponent) {
    if (!camCombat) return;
    Game* g = game();
    if (g && g->map && g->map->cameraPos)
        camCombat->transform().SetPosition(g->map->cameraPos->transform().position());
    else
        DebugLogWarning("Cam: no level camera anchor for the arena view");
    camCombat->SetPriority(PRIORITY_COMBAT);
    camCombat->Follow(chara);
    if (opponent) camCombat->LookAt(opponent);
}

void Cam::CamShake(float amplitude, float frequency, float duration) {
    if (!noiseMainCam) return;
    noiseMainCam->amplitudeGain = amplitude;
    noiseMainCam->frequencyGain = frequency;
    // Each shake's own timer resets both gains, even when a later shake overwrote them.
    engine::Ref<engine::CameraNoise> noise = noiseMainCam;
    InvokeCallback(duration, [noise] {
        if (engine::CameraNoise* n = noise.Alive()) n->amplitudeGain = n->frequencyGain = 0;
    });
}

}  // namespace popjoust
