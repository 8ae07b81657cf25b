/*
 * Implements the drawing components and registers their fields for reflection. Enabling a renderer
 * puts it in its scene's RenderWorld list and disabling takes it out, so the list holds plain
 * pointers to enabled renderers. Mesh renderers get their geometry from a sibling MeshFilter,
 * which builds primitives on demand, while sprite renderers compute a quad from the sprite's size
 * and pivot. Materials stay shared until one is asked for through material(), which swaps in a
 * private copy.
 */
#include "platform/render/renderer.h"

#include "platform/reflect/type_registry.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

PJ_REGISTER_ENUM(PrimitiveShape, {{"Box", PrimitiveShape::Box},
                                  {"RoundedBox", PrimitiveShape::RoundedBox},
                                  {"Sphere", PrimitiveShape::Sphere},
                                  {"Cylinder", PrimitiveShape::Cylinder},
                                  {"Capsule", PrimitiveShape::Capsule},
                                  {"Cone", PrimitiveShape::Cone},
                                  {"Torus", PrimitiveShape::Torus},
                                  {"Wedge", PrimitiveShape::Wedge},
                                  {"Plane", PrimitiveShape::Plane}});
PJ_REGISTER(Renderer, void) {
    t.Field("materials", &Renderer::materials)
        .Field("castShadows", &Renderer::castShadows)
        .Field("receiveShadows", &Renderer::receiveShadows)
        .Field("sortingOrder", &Renderer::sortingOrder);
}
PJ_REGISTER(MeshFilter, void) {
    t.Field("shape", &MeshFilter::shape)
        .Field("size", &MeshFilter::size)
        .Field("radius", &MeshFilter::radius)
        .Field("segments", &MeshFilter::segments);
}
PJ_REGISTER(MeshRenderer, Renderer) {}
PJ_REGISTER(SpriteRenderer, Renderer) {
    t.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
}

// ---- Renderer ----------------------------------------------------------------------------

std::shared_ptr<Material> Renderer::sharedMaterial(int i) const {
    if (i < 0 || i >= materialCount()) return nullptr;
    return materials[static_cast<size_t>(i)];
}

void Renderer::SetSharedMaterial(int i, std::shared_ptr<Material> m) {
    if (i < 0) return;
    auto n = static_cast<size_t>(i);
    // Growing leaves null slots in between: setting slot 3 of a one-slot list makes four slots,
    // with 1 and 2 null.
    if (n >= materials.size()) materials.resize(n + 1);
    materials[n] = std::move(m);
    // The new material is shared again, so the next material() call must clone it instead of
    // changing it for everyone.
    if (owned_.size() > n) owned_[n] = false;
}

std::shared_ptr<Material> Renderer::material(int i) {
    if (i < 0 || i >= materialCount()) return nullptr;
    auto n = static_cast<size_t>(i);
    // `materials` is public and can grow on its own, so the flags catch up here, with new slots
    // starting as not owned.
    if (owned_.size() < materials.size()) owned_.resize(materials.size(), false);
    if (!owned_[n]) {
        // An empty slot gets a fresh default material; later calls return the same copy without
        // cloning again.
        materials[n] = materials[n] ? materials[n]->Clone() : std::make_shared<Material>();
        owned_[n] = true;
    }
    return materials[n];
}

void Renderer::OnEnable() {
    RenderWorld::Join(RenderWorld::Of(scene()).renderers, this);
}
void Renderer::OnDisable() {
    RenderWorld::Leave(RenderWorld::Of(scene()).renderers, this);
}

// ---- MeshFilter / MeshRenderer -----------------------------------------------------------

std::shared_ptr<Mesh> MeshFilter::sharedMesh() const {
    if (custom_) return custom_;
    PrimitiveParams s = params();
    // The shape fields are public and change without notice, so each call compares them with those
    // the cached mesh was made from.
    if (!cached_ || !(cachedParams_ == s)) {
        cached_ = GetPrimitiveMesh(s);
        cachedParams_ = s;
    }
    return cached_;
}

MeshFilter* MeshRenderer::meshFilter() const {
    // The sibling is looked up again only once the remembered one is gone. Without a filter every
    // call searches, so one added later is found.
    if (MeshFilter* f = filter_.Alive()) return f;
    filter_ = object().GetComponent<MeshFilter>();
    return filter_.Alive();
}

Bounds MeshRenderer::worldBounds() const {
    MeshFilter* f = meshFilter();
    if (!f) return {transform().position(), glm::vec3(0.0f)};
    return f->sharedMesh()->bounds().Transformed(transform().localToWorld());
}

// ---- SpriteRenderer ----------------------------------------------------------------------

void SpriteRenderer::WorldCorners(glm::vec3 out[4]) const {
    // Without a sprite the quad is one unit square, centred on the object.
    glm::vec2 size(1.0f), pivot(0.5f);
    if (sprite) {
        size = sprite->size() / sprite->pixelsPerUnit;
        pivot = sprite->pivot;
    }
    // The pivot lands on the local origin: a 200x100 pixel sprite at 100 pixels per unit with
    // pivot (0.5, 0) spans (-1, 0) to (1, 1).
    glm::vec2 lo = -size * pivot, hi = size * (1.0f - pivot);
    const glm::mat4& m = transform().localToWorld();
    const glm::vec2 c[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i)
        out[i] = glm::vec3(m * glm::vec4(c[i], 0.0f, 1.0f));
}

Bounds SpriteRenderer::worldBounds() const {
    glm::vec3 c[4];
    WorldCorners(c);
    // Starting from a real corner, not zero, keeps the world origin out of the box.
    glm::vec3 lo = c[0], hi = c[0];
    for (auto& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return Bounds::FromMinMax(lo, hi);
}

}  // namespace engine
