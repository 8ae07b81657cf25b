#pragma once
// Per-scene lists of what the renderer draws; components join while enabled and active.
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/scene/scene.h"

namespace engine {

class Camera;
class Light;
class RenderSettings;
class Renderer;
class ParticleSystem;
struct FrameData;

/// What a scene draws, gathered by the components themselves.
class RenderWorld : public SceneService {
  public:
    explicit RenderWorld(Scene&) {}
    /// The scene's lists (made on first use).
    static RenderWorld& Of(Scene& s) { return s.Service<RenderWorld>(); }

    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    std::vector<RenderSettings*> settings;
    std::vector<Renderer*> renderers;
    std::vector<ParticleSystem*> particles;
    /// Draws on top of the 3D view (the interface), filled when a frame is recorded.
    std::vector<std::function<void(FrameData&)>> overlays;

    template <class T>
    /// Adds once.
    static void Join(std::vector<T*>& list, T* item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    }
    template <class T>
    /// Removes if present.
    static void Leave(std::vector<T*>& list, T* item) {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
};

}  // namespace engine
