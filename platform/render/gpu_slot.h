#pragma once
// Link between a CPU-side resource (mesh, texture) and its copy in the render backend.
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

/// Backend handle of one uploaded resource; opaque outside the backend.
struct GpuSlot {
    GpuSlot() = default;
    /// Copies never share the backend object: the copy uploads its own.
    GpuSlot(const GpuSlot&) {}
    GpuSlot& operator=(const GpuSlot&) { return *this; }
    /// Hands the backend object to the release queue.
    ~GpuSlot();

    uint32_t id = 0;        ///< backend object table index + 1, 0 when not uploaded
    uint64_t uploaded = 0;  ///< content version that was uploaded
    void* owner = nullptr;  ///< backend that made it (release goes back to it)
};

/// Backend objects whose resource died, waiting for the backend to free them.
std::vector<std::pair<void*, uint32_t>> TakeGpuReleases();

}  // namespace engine
