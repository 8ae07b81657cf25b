/*
 * Bridges the event system to physics: a stored callback turns each ray into a collider query on
 * that scene's world.
 */
#include "platform/physics/scene_raycaster.h"

#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/event_system.h"

namespace engine {

void InstallSceneRaycaster() {
    EventSystem::SetSceneRaycaster(
        [](Scene& scene, const Ray& ray, float maxDistance) -> SceneObject* {
            RaycastHit hit;
            // The default arguments apply, so every layer and triggers too can take the press.
            if (!PhysicsWorld::Of(scene).Raycast(ray.origin, ray.direction, maxDistance, hit))
                return nullptr;
            return &hit.collider->object();
        });
}

}  // namespace engine
