#pragma once
// Fills the driver's shader cache with the first frame's pipeline states before the window's
// context meets them. Without a cache llvmpipe compiles each state on its first draw, 50-190 ms
// each, one after the other on the main thread; here worker threads, each with a surfaceless
// EGL context of its own, draw one share of the states each, side by side while the window
// opens, and the window's GlBackend::Prepare then finds their machine code in the cache.
// With the cache warm the workers would only cost time: a stamp in the data directory records
// a warm-up done into the same cache for the same programs, and the next start skips it.
#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

/// Worker contexts compiling the first frame's pipeline states into the shader cache.
class ShaderWarmup {
  public:
    /// Starts the workers, or null where the cache is switched off, there is no surfaceless
    /// display, or `stampDir` records a warm-up into this cache for these programs.
    static std::unique_ptr<ShaderWarmup> Start(const std::string& stampDir);
    /// Waits for every worker, the transparent states' included.
    ~ShaderWarmup();
    /// The game view's size: the workers draw targets of its kind once they have it.
    void SetViewSize(glm::ivec2 size);
    /// Waits until the first frame's states are in the cache (the transparent ones, met later,
    /// may still be on their way).
    void WaitFirstFrame();

    /// Whether Prepare's frame number `frame` (a transparent state's, 1 on) is in the cache,
    /// or will not come from here.
    bool Compiled(size_t frame) const;

    /// What the stamp holds for the current cache location and programs.
    static std::string StampKey();
    /// The stamp's file in `stampDir`.
    static std::string StampPath(const std::string& stampDir);

    struct Impl;

  private:
    explicit ShaderWarmup(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
