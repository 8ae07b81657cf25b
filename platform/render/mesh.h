#pragma once
// Meshes: vertices with normals and texture coordinates, triangles in sub-meshes (one per
// material slot), and the generated primitives every model is built from, cached by parameters.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/asset.h"
#include "platform/render/gpu_slot.h"

namespace engine {

/// Axis-aligned box by centre and half size.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.0f; }
    static Bounds FromMinMax(glm::vec3 lo, glm::vec3 hi) {
        return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
    /// The box around this one after `m` (a world box from a local one).
    Bounds Transformed(const glm::mat4& m) const;
    /// Grows the box to hold `b` too.
    void Encapsulate(const Bounds& b);
    bool Contains(glm::vec3 p) const;
};

/// Position, normal and texture coordinate of one vertex.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

/// A range of the index list drawn with one material.
struct SubMesh {
    uint32_t start = 0;
    uint32_t count = 0;
};

/// Triangle mesh with sub-meshes and bounds; uploaded to the backend when it changes.
class Mesh : public Asset {
  public:
    std::vector<Vertex> vertices;
    /// Triangles, clockwise seen from the front (the engine's left-handed convention).
    std::vector<uint32_t> indices;
    std::vector<SubMesh> submeshes;

    /// Local box around the vertices (after RecalculateBounds).
    const Bounds& bounds() const { return bounds_; }
    void RecalculateBounds();
    /// Tells the renderer the data changed so it uploads it again.
    void MarkChanged() { ++version_; }
    /// Content version (bumped by MarkChanged).
    uint64_t version() const { return version_; }
    size_t triangleCount() const { return indices.size() / 3; }
    /// Place in the order meshes were made (a copy is a new mesh). Draw lists sort by it: the
    /// order of two meshes' draws decides the pixels where their surfaces meet, and must not
    /// hang on where the allocator put them.
    uint64_t serial() const { return serial_.value; }

    /// Backend copy (the renderer's business).
    mutable GpuSlot gpu;

  private:
    struct Serial {
        Serial();
        Serial(const Serial&) : Serial() {}
        Serial& operator=(const Serial&) { return *this; }
        uint64_t value;
    };

    Bounds bounds_;
    uint64_t version_ = 1;
    Serial serial_;
};

/// Generated shapes. Each fits the box `size`, centred on the origin (the plane lies at y = 0).
enum class PrimitiveShape { Box, RoundedBox, Sphere, Cylinder, Capsule, Cone, Torus, Wedge, Plane };

/// Parameters of a generated shape; equal parameters share one mesh.
struct PrimitiveParams {
    PrimitiveShape shape = PrimitiveShape::Box;
    /// Bounding size: x and z are the width and depth (diameters), y the height.
    glm::vec3 size{1.0f};
    /// Corner radius of the rounded box, tube radius of the torus.
    float radius = 0.1f;
    /// Segments around a full turn (spheres, cylinders, corners take a share).
    int segments = 24;

    bool operator==(const PrimitiveParams&) const = default;
};

/// The cached mesh of a shape, generated on first use.
std::shared_ptr<Mesh> GetPrimitiveMesh(const PrimitiveParams& params);
/// Builds a fresh mesh of a shape (no cache).
std::shared_ptr<Mesh> BuildPrimitiveMesh(const PrimitiveParams& params);
/// Number of distinct generated meshes held by the cache.
size_t PrimitiveCacheSize();

}  // namespace engine
