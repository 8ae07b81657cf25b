#include "platform/device/device.h"
#include "platform/render/backend.h"
#include "platform/scene/scene.h"

namespace engine {

glm::ivec2 NullBackend::viewSize() const {
    return {device::ScreenWidth(), device::ScreenHeight()};
}

RenderSystem::RenderSystem(Scene& scene) : scene_(scene) {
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

void InstallRenderer(Scene& scene, RenderBackend& backend) {
    RenderSystem::Of(scene).SetBackend(&backend);
}

}  // namespace engine
