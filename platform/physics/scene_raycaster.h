#pragma once
// Glue between the event system and physics: presses that miss the interface test the
// main camera's ray against the colliders, so 3D buttons take touches.

namespace engine {

/// Makes the event system's scene raycaster the physics world's nearest-collider ray test
/// (the hit object is the collider's own object); call once at start-up.
void InstallSceneRaycaster();

}  // namespace engine
