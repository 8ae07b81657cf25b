#pragma once
// Fills the driver's shader cache with the first frame's pipeline states before the window's
// context meets them. Without a cache llvmpipe compiles each state on its first draw, 50-190 ms
// each, one after the other on the main thread; here worker threads, each with a surfaceless
// EGL context of its own, draw one share of the states each, side by side while the window
// opens, and the window's GlBackend::Prepare then finds their machine code in the cache.
// With the cache warm the workers would only cost time (and some 50 MB at their peak): a stamp
// in the cache's directory records a warm-up done into it for the same programs, and the next
// start skips it; a cache removed takes the stamp with it.
#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

/// Worker contexts compiling the first frame's pipeline states into the shader cache.
class ShaderWarmup {
  public:
    /// Starts the workers, or null where the cache is switched off, `stampDir` (the cache's
    /// directory, CacheDir()) is empty or cannot be written, or records a warm-up for these
    /// programs. The stamp is written there once every worker has drawn its share.
    static std::unique_ptr<ShaderWarmup> Start(const std::string& stampDir);
    /// Waits for every worker, the transparent states' included.
    ~ShaderWarmup();
    /// Waits until the workers' display has started the driver: the driver's first start keeps
    /// a few things of its own without a lock (a second one beside it loses one, 4 kB), so the
    /// window's context is made after it.
    void WaitForDriver();
    /// The game view's size: the workers draw targets of its kind once they have it.
    void SetViewSize(glm::ivec2 size);
    /// Waits until the first frame's states are in the cache (the transparent ones, met later,
    /// may still be on their way).
    void WaitFirstFrame();
    /// Waits until the first frame's states of `passes` (GlBackend::Pass bits) are in the cache;
    /// a pass no first-frame share draws (the transparent one) is not waited for.
    void WaitPasses(unsigned passes);

    /// Whether Prepare's frame number `frame` (a transparent state's, 1 on) is in the cache,
    /// or will not come from here.
    bool Compiled(size_t frame) const;

    /// Mesa's shader cache directory as its variables give it (empty when there is no home).
    static std::string CacheDir();
    /// What the stamp holds for these programs.
    static std::string StampKey();
    /// The stamp's file in `stampDir`.
    static std::string StampPath(const std::string& stampDir);

    struct Impl;

  private:
    explicit ShaderWarmup(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
