#pragma once
// Render backends draw recorded frames: the GLES 3.0 one in a window, the null one headless.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/frame.h"
#include "platform/scene/scene.h"

namespace engine {

class Scene;

/// Draws recorded frames (GLES 3.0 in a window, nothing headless).
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    /// Backend name for messages ("gles3", "null").
    virtual const char* name() const = 0;
    /// Size of the game view in pixels (what frames are recorded for).
    virtual glm::ivec2 viewSize() const = 0;
    /// Draws a recorded frame.
    virtual void Render(const FrameData& frame) = 0;
    /// Has the driver build its code for the pipeline states a first frame meets (a frame of
    /// one-pixel draws, not shown), so the first frame of a scene does not wait for it.
    virtual void Prepare() {}
    /// Draws the states Prepare leaves for later frames only once `ready` gives true for their
    /// number (1 on): while a worker still compiles one, a frame would wait for the driver.
    virtual void HoldLaterStates(std::function<bool(size_t)> ready) { (void)ready; }
    /// Has Prepare draw the first frame's states a part at a time, each once `await(part)`
    /// returns (the parts are the backend's own bits): states compiled elsewhere by then are
    /// made while the others are still on their way.
    virtual void AwaitFirstStates(std::function<void(unsigned part)> await) { (void)await; }
    /// RGBA rows top first of the whole output (window size); false when there is none.
    virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
        (void)rgba, (void)width, (void)height;
        return false;
    }
};

/// Draws nothing; the frame is still recorded, so draw-call counts are real.
class NullBackend : public RenderBackend {
  public:
    const char* name() const override { return "null"; }
    glm::ivec2 viewSize() const override;
    void Render(const FrameData& frame) override { lastDrawCalls_ = frame.stats.drawCalls; }
    /// Draw calls of the last frame it was given.
    int lastDrawCalls() const { return lastDrawCalls_; }

  private:
    int lastDrawCalls_ = 0;
};

/// Draws a scene every frame (Phase::Render) through a backend; one per scene.
class RenderSystem : public SceneService {
  public:
    explicit RenderSystem(Scene& scene);
    ~RenderSystem() override;
    /// The scene's render system (made on first use).
    static RenderSystem& Of(Scene& s) { return s.Service<RenderSystem>(); }

    /// Starts drawing the scene with `backend` (which must outlive the scene's frames).
    void SetBackend(RenderBackend* backend) { backend_ = backend; }
    /// The backend frames go to, or null.
    RenderBackend* backend() const { return backend_; }
    /// The last recorded frame and its figures.
    const FrameData& lastFrame() const { return frame_; }
    const FrameStats& lastStats() const { return frame_.stats; }
    /// Records (and draws) a frame now, outside the frame loop (benchmarks, tests).
    void RenderNow();
    /// Makes room in the scene's render lists and in every frame's for all the scene holds,
    /// shown or hidden (spares, pooled effects), drawn at once: what joins later in play
    /// then grows no list.
    void ReserveForScene();

  private:
    Scene& scene_;
    RenderBackend* backend_ = nullptr;
    FrameRecorder recorder_;
    FrameData frame_;
    int hook_ = 0;
};

/// Installs the renderer on a scene with `backend`.
void InstallRenderer(Scene& scene, RenderBackend& backend);

}  // namespace engine
