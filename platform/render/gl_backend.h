#pragma once
// GLES 3.0 backend: forward renderer with a shadow map, drawing into an off-screen target
// that an edge-smoothing pass puts into the window's game view (bars around it when the
// aspects differ).
// Needs a current GLES 3.0 context; no GL type appears here.
#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>

#include "platform/render/backend.h"

namespace engine {

/// The GLES 3.0 backend of a window.
class GlBackend : public RenderBackend {
  public:
    /// The passes of a frame, for Create and PrepareNow.
    enum Pass : unsigned {
        kShadowPass = 1,
        kOpaquePass = 2,  ///< and the sky
        kTransparentPass = 4,
        kEdgePass = 8,
        kInterfacePass = 16,
        kAllPasses = 31,
    };
    /// Compiles the shaders of `passes` (Pass bits; a backend made for some passes draws only
    /// those); null with `error` (naming the shader and its log) on failure.
    static std::unique_ptr<GlBackend> Create(std::string& error, unsigned passes = kAllPasses);
    ~GlBackend() override;

    const char* name() const override { return "gles3"; }
    /// Window drawable size and the game view inside it (x, y from the bottom-left, w, h).
    void SetOutput(glm::ivec2 drawable, glm::ivec4 view);
    glm::ivec2 viewSize() const override;
    void Render(const FrameData& frame) override;
    /// A frame with the usual first frame's states (shadow, opaque, sky, edge pass, interface
    /// shapes, pictures and text), each draw one pixel: llvmpipe compiles machine code for each
    /// state the first time it is drawn, 6-20 ms each even with its shader cache warm. The
    /// transparent states follow unseen, one before each frame from the second on.
    void Prepare() override;
    /// Prepare then draws the first frame's passes (Pass bits) one at a time, in the order a
    /// warm-up's shares are usually done: the shadow depth, edge pass and interface, then the
    /// lit program.
    void AwaitFirstStates(std::function<void(unsigned part)> await) override;

    /// Prepare's frames: the first frame's states, then one for each transparent state.
    static constexpr size_t kPrepareFrames = 5;
    /// Draws `passes` of Prepare's frame number `frame` now, into one pixel: on a worker's
    /// context, to fill the driver's shader cache for the window's.
    void PrepareNow(unsigned passes, size_t frame);
    /// Prepare's transparent states are frames 1 on of PrepareNow's.
    void HoldLaterStates(std::function<bool(size_t)> ready) override;
    /// Makes the render targets of Prepare's frame and the first frame (the scene's, the shadow
    /// map) now, on the calling thread: the driver clears each on allocation, and the window's
    /// thread has heap made resident for them (memory::HeapReserve).
    void MakeTargets();
    /// Calls `fn` once on the thread that next draws a frame or reads pixels, before it does:
    /// the window takes its context back from the thread that drew Prepare's frame.
    void BeforeNextDraw(std::function<void()> fn);
    /// Keeps this backend apart from the window's: its own copies of shared textures, and no
    /// release of other backends' objects (a backend on a worker thread's context).
    void Isolate();
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

    /// Compiles and links one program; false with "shader 'name' ..." and the log in `error`.
    static bool CompileProgram(const std::string& name, const char* vertex, const char* fragment,
                               unsigned& program, std::string& error);

  private:
    GlBackend();
    void Draw(const FrameData& frame);
    /// Prepare's frame, then one frame for each transparent state.
    std::vector<FrameData> PrepareFrames();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
