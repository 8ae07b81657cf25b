/*
 * Draws a scene by hooking its Render phase: each run records the scene into a frame kept between
 * runs, then hands that frame to the backend. Until a backend is set, the hook does nothing.
 * Separately, the scene's contents can be counted ahead of time so that the recorder and the
 * scene's draw lists have room before play.
 */
#include <algorithm>
#include <vector>

#include "platform/device/device.h"
#include "platform/render/backend.h"
#include "platform/render/particles.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

glm::ivec2 NullBackend::viewSize() const {
    return {device::ScreenWidth(), device::ScreenHeight()};
}

RenderSystem::RenderSystem(Scene& scene) : scene_(scene) {
    // The hook captures `this`, so the destructor has to remove it before the scene can run it
    // again.
    hook_ = scene.AddPhaseHook(Phase::Render, [this] { RenderNow(); });
}

RenderSystem::~RenderSystem() {
    scene_.RemovePhaseHook(hook_);
}

void RenderSystem::RenderNow() {
    if (!backend_) return;
    recorder_.Record(scene_, backend_->viewSize(), frame_);
    backend_->Render(frame_);
}

void RenderSystem::ReserveForScene() {
    std::vector<MeshRenderer*> meshes;
    std::vector<SpriteRenderer*> sprites;
    std::vector<ParticleSystem*> systems;
    for (SceneObject* root : scene_.roots()) {
        root->GetComponentsInChildren(meshes, true);
        root->GetComponentsInChildren(sprites, true);
        root->GetComponentsInChildren(systems, true);
    }
    FrameRecorder::Room room;
    for (const MeshRenderer* r : meshes) {
        const MeshFilter* f = r->meshFilter();
        const Mesh* mesh = f ? f->sharedMesh().get() : nullptr;
        // Extra slots redraw the last sub-mesh, so the larger count wins: 3 materials on a
        // 1-sub-mesh mesh give 3 items.
        room.items += std::max(r->materials.size(), mesh ? mesh->submeshes.size() : size_t{1});
    }
    room.quads = sprites.size();
    bool untextured = false;
    for (const ParticleSystem* p : systems) {
        room.quads += p->CycleParticles();
        untextured = untextured || !p->texture;
    }
    if (untextured) ParticleDotTexture();  // made at its first use, otherwise mid-fight
    // An upper bound: every mesh item might be transparent, and a particle system counts once
    // however many quads it has.
    room.transparent = room.items + sprites.size() + systems.size();
    RenderWorld& w = RenderWorld::Of(scene_);
    w.renderers.reserve(meshes.size() + sprites.size());
    w.particles.reserve(systems.size());
    recorder_.Reserve(room, frame_);
}

void InstallRenderer(Scene& scene, RenderBackend& backend) {
    RenderSystem::Of(scene).SetBackend(&backend);
}

}  // namespace engine
