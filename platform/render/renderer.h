#pragma once
// Things that draw: mesh renderers (a generated or given mesh with material slots) and sprite
// renderers (a picture in the world, unlit, seen from both sides).
#include <glm/glm.hpp>

#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/sprite.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace engine {

/// Base of every drawing component: material slots, shadow flags, world bounds.
class Renderer : public Component {
  public:
    /// Shared materials, one per sub-mesh (later slots draw the last sub-mesh again).
    std::vector<std::shared_ptr<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;
    /// Order among transparent things at the same distance.
    int sortingOrder = 0;

    /// Number of material slots.
    int materialCount() const { return static_cast<int>(materials.size()); }
    /// Slot `i`'s shared material, or null.
    std::shared_ptr<Material> sharedMaterial(int i = 0) const;
    /// Puts `m` in slot `i` (growing the list if needed); the other slots stay.
    void SetSharedMaterial(int i, std::shared_ptr<Material> m);
    /// Slot `i`'s material owned by this renderer alone: the first call copies the shared
    /// one, so changing it (scrolling a texture) leaves other renderers alone. Null if empty.
    std::shared_ptr<Material> material(int i = 0);
    /// Box around what is drawn, in world space.
    virtual Bounds worldBounds() const = 0;

    void OnEnable() override;
    void OnDisable() override;

  private:
    std::vector<bool> owned_;
};

/// The mesh of an object: a generated primitive (shape fields) unless a mesh is given in code.
class MeshFilter : public Component {
  public:
    PrimitiveShape shape = PrimitiveShape::Box;
    glm::vec3 size{1.0f};
    float radius = 0.1f;
    int segments = 24;

    /// The mesh drawn: the given one, else the cached primitive of the shape fields.
    std::shared_ptr<Mesh> sharedMesh() const;
    /// Draws `m` instead of the primitive (null: back to the primitive).
    void SetMesh(std::shared_ptr<Mesh> m) { custom_ = std::move(m); }
    /// The shape fields as primitive parameters.
    PrimitiveParams params() const { return {shape, size, radius, segments}; }

  private:
    std::shared_ptr<Mesh> custom_;
    mutable std::shared_ptr<Mesh> cached_;
    mutable PrimitiveParams cachedParams_;
};

/// Draws the sibling mesh filter's mesh with its material slots.
class MeshRenderer : public Renderer {
  public:
    /// The sibling mesh filter, or null.
    MeshFilter* meshFilter() const;
    Bounds worldBounds() const override;

  private:
    mutable Ref<MeshFilter> filter_;
};

/// A sprite on the object's local XY plane (its size from the sprite's pixels per unit).
class SpriteRenderer : public Renderer {
  public:
    std::shared_ptr<Sprite> sprite;
    glm::vec4 color{1.0f};
    bool flipX = false;
    bool flipY = false;

    SpriteRenderer() { castShadows = false; }
    /// The four corners in world space (bottom-left, bottom-right, top-right, top-left).
    void WorldCorners(glm::vec3 out[4]) const;
    Bounds worldBounds() const override;
};

}  // namespace engine
