/*
 * Turns a scene into a FrameData that can be drawn without going back to the scene. Record empties
 * the frame, takes its environment and first light, records the cameras in ascending depth, then
 * runs the overlays, adds touch marks and counts the draws. For a camera, opaque mesh items go
 * straight into the pass, while transparent meshes, sprites and particles wait in pending_ with
 * their vertices in quadScratch_; sorting then turns both into draws. The cameras share those
 * working lists, so a camera must be collected, sorted and emitted before the next one starts.
 * Recorded items hold raw pointers to meshes, materials and textures, which must stay alive while
 * the frame is in use.
 */
#include "platform/render/frame.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/input/gestures.h"
#include "platform/render/particles.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace engine {

// Red lands in the lowest byte and alpha in the highest. The clamp keeps a channel within its
// byte: a value above 1 would spill into the next one. {1, 0.5, 0, 1} gives the bytes 255, 128, 0,
// 255, so 0xFF0080FF.
uint32_t PackColor(glm::vec4 c) {
    c = glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f));
    auto b = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

// Undoes PackColor up to its rounding: 0.5 was stored as 128 and comes back as about 0.502.
glm::vec4 UnpackColor(uint32_t c) {
    return glm::vec4(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24) / 255.0f;
}

// Only the last batch is compared, so quads are drawn in the order they were added. Textures A, A,
// B, A give three batches with 12, 6 and 6 indices.
void UiDrawList::AddQuad(const Texture* texture, const UiVertex v[4]) {
    uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), v, v + 4);
    if (batches.empty() || batches.back().texture != texture)
        batches.push_back({texture, static_cast<uint32_t>(indices.size()), 0});
    // Two triangles sharing the diagonal from corner 0 to corner 2; with base 4 they are 4, 5, 6
    // and 4, 6, 7. A new batch must be opened before this, since it takes the old index count as
    // its start.
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    batches.back().indexCount += 6;
}

// The lists are moved out before the assignment, which would otherwise drop their storage, and
// moved back after it. Everything else in the pass returns to its default, the shadow's enabled
// flag included.
void CameraPass::Reset() {
    // Steady frames allocate nothing: the lists keep their storage from frame to frame.
    std::vector<DrawItem> o = std::move(opaque), c = std::move(shadow.casters);
    std::vector<DrawRun> or_ = std::move(opaqueRuns), cr = std::move(shadow.runs);
    std::vector<TransparentCommand> t = std::move(transparent);
    std::vector<QuadVertex> q = std::move(quads);
    *this = CameraPass();
    // The moved lists still hold the earlier frame's elements; clearing drops those but keeps the
    // capacity.
    o.clear(), c.clear(), or_.clear(), cr.clear(), t.clear(), q.clear();
    opaque = std::move(o);
    opaqueRuns = std::move(or_);
    shadow.casters = std::move(c);
    shadow.runs = std::move(cr);
    transparent = std::move(t);
    quads = std::move(q);
}

// The reference points into `cameras`, so a later call may invalidate it when the vector grows.
CameraPass& FrameData::AddCamera() {
    if (spareCameras_.empty()) return cameras.emplace_back();
    cameras.push_back(std::move(spareCameras_.back()));
    spareCameras_.pop_back();
    cameras.back().Reset();
    return cameras.back();
}

// Retires the passes to the spare list instead of destroying them; AddCamera resets one when it
// takes it back. The light's direction and colour keep their old values, so they mean something
// only while hasLight is true.
void FrameData::Clear() {
    for (CameraPass& p : cameras)
        spareCameras_.push_back(std::move(p));
    cameras.clear();
    ui.Clear();
    stats = {};
    hasLight = false;
}

// Built on the first call and shared from then on, since the static is initialised once.
const std::shared_ptr<Texture>& ParticleDotTexture() {
    static const std::shared_ptr<Texture> t = [] {
        const int n = 64;
        auto tex = std::make_shared<Texture>(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Maps texel centres to -1..1, so the dot is symmetric: x = 0 gives about -0.984
                // and x = 63 about 0.984.
                float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1;
                float dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
                float d = std::sqrt(dx * dx + dy * dy);
                // Solid core, soft rim: reads as a puff, not a square.
                float a = std::clamp((1.0f - d) / 0.45f, 0.0f, 1.0f);
                // Smoothstep, which removes the visible crease at both ends of the ramp. Alpha is
                // full up to a distance of 0.55, half at 0.775 and zero from 1 on.
                a = a * a * (3 - 2 * a);
                uint8_t* p = &tex->pixels()[static_cast<size_t>(y * n + x) * 4];
                // White even where alpha is zero, so filtering at the rim mixes in no dark colour
                // and the tint comes from the vertices alone.
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(std::lround(a * 255));
            }
        tex->wrap = TextureWrap::Clamp;
        tex->path = "(particle)";
        return tex;
    }();
    return t;
}

// Six planes taken from a view-projection matrix, with a point inside when its product with each
// plane is not negative. They come from the clip rules -w <= x, y, z <= w. The planes are not
// normalised, which is enough for a sign test because distance and radius scale alike.
struct FrameRecorder::Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        // glm stores columns, so a row has to be gathered across all four of them.
        auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        planes[0] = row(3) + row(0);
        planes[1] = row(3) - row(0);
        planes[2] = row(3) + row(1);
        planes[3] = row(3) - row(1);
        planes[4] = row(3) + row(2);
        planes[5] = row(3) - row(2);
    }
    // Conservative: a box is rejected only when it lies wholly outside one plane, so one near a
    // frustum corner may pass without being visible.
    bool Intersects(const Bounds& b) const {
        for (const glm::vec4& p : planes) {
            glm::vec3 n(p);
            // How far the box reaches along the plane's normal. For the plane (1, 0, 0, 1) and a
            // centre at x = -3, an extent of 1 gives -3 + 1 + 1 = -1 and is out; an extent of 2.5
            // gives 0.5 and stays.
            float r = glm::dot(glm::abs(n), b.extents);
            if (glm::dot(n, b.center) + p.w + r < 0) return false;
        }
        return true;
    }
};

namespace {

/// What a material sets besides the colour and emission, for ordering and batching.
auto StateKey(const Material& m) {
    // The texture counts by address, so the order of the groups may change between runs though the
    // grouping does not. Blend mode is left out: the opaque list holds no transparent materials,
    // and SameLook compares it separately.
    return std::make_tuple(m.mainTexture.get(), m.shading, m.doubleSided, m.glossiness, m.shininess,
                           m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                           m.mainTextureOffset.y);
}

/// Two materials that draw the same: one state and the same colour and emission.
bool SameLook(const Material& a, const Material& b) {
    // Stricter than StateKey because a merged item carries one material, so its colour and
    // emission must fit every sub-mesh in it.
    return &a == &b || (a.blend == b.blend && StateKey(a) == StateKey(b) && a.color == b.color &&
                        a.emission == b.emission);
}

/// The material a renderer draws material slot `s` with.
const Material* SlotMaterial(const MeshRenderer& mr, size_t s) {
    // A renderer without materials gets the default one, slots past the end reuse the last one,
    // and an empty slot gets the placeholder. With two materials, slot 4 uses index 1.
    if (mr.materials.empty()) return Material::Default().get();
    const auto& m = mr.materials[std::min(s, mr.materials.size() - 1)];
    return m ? m.get() : Material::Placeholder().get();
}

/// Sub-mesh `next` follows the item's sub-meshes and its indices follow theirs.
bool Adjoins(const DrawItem& item, uint32_t next) {
    // A slot that draws the last sub-mesh again also fails here, because its number does not
    // follow the item's range; it stays a draw of its own. Past this test `next` is at least 1, so
    // `next - 1` cannot wrap.
    if (next != item.submesh + item.submeshCount || next >= item.mesh->submeshes.size())
        return false;
    const SubMesh& last = item.mesh->submeshes[next - 1];
    return last.start + last.count == item.mesh->submeshes[next].start;
}

}  // namespace

// Relies on the sub-meshes adjoining, as Adjoins ensures when items are merged: ranges {0, 36} and
// {36, 12} give {0, 48}.
SubMesh DrawItem::indexRange() const {
    const SubMesh& a = mesh->submeshes[submesh];
    const SubMesh& b = mesh->submeshes[submesh + submeshCount - 1];
    return {a.start, b.start + b.count - a.start};
}

void FrameRecorder::AddMeshItems(MeshRenderer* mr, const glm::mat4& view,
                                 std::vector<DrawItem>& opaque, std::vector<Pending>& transparent,
                                 size_t& seq, FrameStats& stats) {
    MeshFilter* f = mr->meshFilter();
    if (!f) return;
    const Mesh* mesh = f->sharedMesh().get();
    if (!mesh || mesh->submeshes.empty()) return;
    const glm::mat4& model = mr->transform().localToWorld();
    // One depth for the whole renderer, measured at the centre of the mesh bounds; all its
    // sub-meshes share it.
    float depth = (view * model * glm::vec4(mesh->bounds().center, 1.0f)).z;
    size_t subs = mesh->submeshes.size();
    // Surplus materials draw the last sub-mesh again, and surplus sub-meshes reuse the last
    // material. Two sub-meshes with three materials draw sub-meshes 0, 1 and 1.
    size_t slots = std::max(mr->materials.size(), subs);
    // Marks that there is no item to extend; no index into the list can reach this value.
    const size_t none = opaque.max_size();
    size_t previous = none;  // the item of the slot before, while it is opaque
    for (size_t s = 0; s < slots; ++s) {
        const Material* mat = SlotMaterial(*mr, s);
        uint32_t sub = static_cast<uint32_t>(std::min(s, subs - 1));
        if (mesh->submeshes[sub].count == 0) {
            previous = none;
            continue;
        }
        // Counted before merging, so the figure does not depend on how slots are joined into
        // draws.
        stats.triangles += static_cast<int>(mesh->submeshes[sub].count / 3);
        DrawItem it{mesh, sub, 1, mat, model, depth, mr->receiveShadows};
        if (mat->transparent()) {
            // `seq` records the order of meeting, which settles ties: the slots of one renderer
            // have equal depth and order and must keep their sequence.
            transparent.push_back({depth, mr->sortingOrder, seq++, true, it, nullptr, false, 0, 0});
            previous = none;
            continue;
        }
        // A run of slots with one look over adjoining indices is one draw: the same
        // triangles in the same order.
        if (previous != none && SameLook(*opaque[previous].material, *mat) &&
            Adjoins(opaque[previous], sub)) {
            ++opaque[previous].submeshCount;
            continue;
        }
        // Kept as an index rather than a pointer because push_back may move the items.
        previous = opaque.size();
        opaque.push_back(it);
    }
}

// Works by sub-mesh rather than by slot: drawing the same triangles twice would add nothing to a
// depth map.
void FrameRecorder::AddCasterItems(MeshRenderer* mr, std::vector<DrawItem>& casters) {
    MeshFilter* f = mr->meshFilter();
    if (!f) return;
    const Mesh* mesh = f->sharedMesh().get();
    if (!mesh || mesh->submeshes.empty()) return;
    const uint32_t subs = static_cast<uint32_t>(mesh->submeshes.size());
    const size_t slots = std::max(mr->materials.size(), mesh->submeshes.size());
    // The opaque material that draws a sub-mesh (the last one takes the slots beyond), or
    // none: transparent sub-meshes cast no shadow.
    auto caster = [&](uint32_t sub) -> const Material* {
        if (mesh->submeshes[sub].count == 0) return nullptr;
        // A sub-mesh before the last has just its own slot. The last one also looks at the surplus
        // slots: with two sub-meshes and four materials it tries slots 1, 2 and 3, and one opaque
        // material is enough.
        for (size_t s = sub; s < (sub + 1 == subs ? slots : sub + 1); ++s)
            if (const Material* m = SlotMaterial(*mr, s); !m->transparent()) return m;
        return nullptr;
    };
    // Depth only: whatever the materials, adjoining sub-meshes are one draw (the nearest
    // depth wins in any order).
    const glm::mat4& model = mr->transform().localToWorld();
    for (uint32_t sub = 0; sub < subs; ++sub) {
        const Material* m = caster(sub);
        if (!m) continue;
        DrawItem it{mesh, sub, 1, m, model, 0.0f, mr->receiveShadows};
        // Adjoins comes first because it checks that sub + 1 exists before caster indexes it.
        // Advancing `sub` here makes the outer loop continue after the merged range.
        while (Adjoins(it, sub + 1) && caster(sub + 1)) {
            ++it.submeshCount;
            ++sub;
        }
        casters.push_back(it);
    }
}

namespace {

// Fits an orthographic light projection around the part of the view that receives shadows. The
// viewport height must not be zero, which Record ensures by raising the view size to at least one
// pixel.
void FitShadow(const CameraPass& pass, const Camera& cam, const Light& light,
               const Environment& env, glm::vec3 lightDir, ShadowPass& sh) {
    float nearD = cam.nearClipPlane;
    // The slice ends at the shadow distance, but at least 1 past the near plane and not past the
    // far one. Near 0.3, far 1000 and distance 50 give 0.3 to 50.
    float farD = std::min(cam.farClipPlane, std::max(env.shadowDistance, nearD + 1.0f));
    // Bounding sphere of the shadowed slice of the view: stable while the camera turns.
    glm::mat4 inv = glm::inverse(pass.projection.view);
    float t = std::tan(glm::radians(cam.effectiveFieldOfView()) * 0.5f);
    float aspect = pass.projection.viewport.x / pass.projection.viewport.y;
    glm::vec3 center(0.0f);
    glm::vec3 corners[8];
    int k = 0;
    for (float d : {nearD, farD})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                // View space looks along +z here, so a corner at distance d is d times the half
                // extents. With a 90 degree field of view and aspect 1, d = 10 puts the corners at
                // x and y of plus or minus 10.
                corners[k] = glm::vec3(inv * glm::vec4(sx * d * t * aspect, sy * d * t, d, 1.0f));
                center += corners[k++];
            }
    center /= 8.0f;
    float radius = 0;
    for (auto& c : corners)
        radius = std::max(radius, glm::length(c - center));
    // Rounding up hides small numeric changes in the radius, which would otherwise change the
    // texel size and defeat the snapping below.
    radius = std::ceil(radius);

    glm::vec3 f = glm::normalize(lightDir);
    // A nearly vertical light would make the cross product with +y vanish, so z takes over as the
    // helper axis.
    glm::vec3 up = std::abs(f.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::vec3 right = glm::normalize(glm::cross(up, f));
    up = glm::cross(f, right);
    glm::mat4 rot(1.0f);
    for (int i = 0; i < 3; ++i) {
        // The axes are written as rows, so `rot` takes world positions into the light's right, up
        // and forward axes.
        rot[i][0] = right[i];
        rot[i][1] = up[i];
        rot[i][2] = f[i];
    }
    // Snap the centre to whole texels so shadow edges do not crawl as the camera moves.
    sh.resolution = std::clamp(env.shadowResolution, 256, 4096);
    // A radius of 42 at resolution 2048 gives 84 / 2048, about 0.041 world units. The clamp above
    // also keeps this divisor from being zero.
    float texel = 2.0f * radius / static_cast<float>(sh.resolution);
    glm::vec3 lc = glm::vec3(rot * glm::vec4(center, 1.0f));
    // Snapping is done in light space, where the texel grid lies along x and y. Depth is left
    // alone, as moving along the light does not shift the texels.
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    const float behind = 60.0f;  // casters between the light and the slice
    // Puts the near plane 60 units ahead of the sphere. With a radius of 42 the centre lands at
    // depth 102 and the far plane at 2 * 42 + 60 = 144, the sphere's far side.
    glm::mat4 view =
        glm::translate(glm::mat4(1.0f), -glm::vec3(lc.x, lc.y, lc.z - radius - behind)) * rot;
    glm::mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, 2 * radius + behind);
    sh.lightViewProj = proj * view;
    sh.texelWorld = texel;
    sh.strength = std::clamp(light.shadowStrength, 0.0f, 1.0f);
    sh.bias = light.shadowBias;
    sh.soft = light.shadows == LightShadows::Soft;
    sh.enabled = true;
}

/// Splits a sorted list into runs of items one instanced call can draw.
void BuildRuns(const std::vector<DrawItem>& items, bool sameMaterial, std::vector<DrawRun>& runs) {
    // Compares only with the latest run, so equal items must already be neighbours, and `runs`
    // must start empty. Items A, A, A, B, B give the runs {0, 3} and {3, 2}.
    for (uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& a = items[i];
        if (!runs.empty()) {
            const DrawItem& b = items[runs.back().first];
            if (a.mesh == b.mesh && a.submesh == b.submesh && a.submeshCount == b.submeshCount &&
                (!sameMaterial ||
                 (a.receiveShadows == b.receiveShadows &&
                  (a.material == b.material || StateKey(*a.material) == StateKey(*b.material))))) {
                ++runs.back().count;
                continue;
            }
        }
        runs.push_back({i, 1});
    }
}

/// Debug overlay: a soft dot under each finger when the gesture registry asks for it.
void AddTouchMarks(FrameData& out) {
    // Runs after the overlays, so the marks are drawn on top of the interface they add.
    const auto& reg = input::GestureRegistry::Get();
    if (!reg.showTouches) return;
    for (const auto& t : reg.touches()) {
        const float r = 36.0f;
        // Serves both as the corner's offset from the touch and as its position within the
        // ellipse.
        const glm::vec2 c[4] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
        UiVertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = {};
            v[i].position = t.position + c[i];
            v[i].uv = glm::vec2(0.5f);
            v[i].color = PackColor({1, 1, 1, 0.55f});
            v[i].local = c[i];
            v[i].rect = glm::vec4(r, r, 0, 2);
            v[i].params = glm::vec4(static_cast<float>(UiKind::Ellipse), 0, 1, 0);
            v[i].params2 = glm::vec4(1, 0, 1, 1);
        }
        out.ui.AddQuad(Texture::White().get(), v);
    }
}

}  // namespace

// Both the order of the cameras and that of the steps matter: later passes follow earlier ones in
// the list, and the figures are taken once no more geometry is added.
void FrameRecorder::Record(Scene& scene, glm::ivec2 viewSize, FrameData& out) {
    out.Clear();
    // At least one pixel each way, since the aspect ratio divides by the height.
    out.viewSize = glm::max(viewSize, glm::ivec2(1));
    RenderWorld& w = RenderWorld::Of(scene);
    out.env =
        w.settings.empty() ? Environment() : static_cast<const Environment&>(*w.settings.front());
    const Light* light = w.lights.empty() ? nullptr : w.lights.front();
    if (light) {
        out.hasLight = true;
        out.lightDirection = glm::normalize(light->direction());
        out.lightColor = glm::vec3(light->color) * light->intensity;
    }
    // Sorts a copy, leaving the world's own list in its order; cameras of equal depth keep that
    // order.
    cameras_.assign(w.cameras.begin(), w.cameras.end());
    // A stable insertion sort: a handful of cameras, and std::stable_sort allocates a buffer.
    for (size_t i = 1; i < cameras_.size(); ++i)
        for (size_t j = i; j > 0 && cameras_[j]->depth < cameras_[j - 1]->depth; --j)
            std::swap(cameras_[j], cameras_[j - 1]);
    for (const Camera* cam : cameras_)
        RecordCamera(w, *cam, light, out);
    // Overlays get the frame with its camera passes already recorded; the interface batches they
    // add are counted below.
    for (auto& overlay : w.overlays)
        overlay(out);
    AddTouchMarks(out);
    CountDraws(out);
}

void FrameRecorder::Reserve(const Room& room, FrameData& frame) {
    // Must be stored first: MakeRoom reads it below, and again in RecordCamera for passes that do
    // not exist yet.
    room_ = room;
    pending_.reserve(room.transparent);
    batches_.reserve(room.transparent);
    next_.reserve(room.transparent);
    quadScratch_.reserve(room.quads * 4);
    frame.ForEachPass([this](CameraPass& p) { MakeRoom(p); });
}

// Runs get as much room as items because in the worst case nothing merges. Reserving less than a
// list already holds changes nothing.
void FrameRecorder::MakeRoom(CameraPass& pass) const {
    pass.opaque.reserve(room_.items);
    pass.opaqueRuns.reserve(room_.items);
    pass.shadow.casters.reserve(room_.items);
    pass.shadow.runs.reserve(room_.items);
    pass.transparent.reserve(room_.transparent);
    pass.quads.reserve(room_.quads * 4);
}

void FrameRecorder::RecordCamera(const RenderWorld& w, const Camera& cam, const Light* light,
                                 FrameData& out) {
    CameraPass& pass = out.AddCamera();
    MakeRoom(pass);  // a pass made since the reservation
    pass.projection = CameraProjection::Perspective(
        cam.transform().position(), cam.transform().rotation(), cam.effectiveFieldOfView(),
        cam.nearClipPlane, cam.farClipPlane, glm::vec2(out.viewSize));
    pass.eye = cam.transform().position();
    pass.clear = cam.clearFlags;
    pass.background = cam.backgroundColor;
    // These lists still hold the previous camera's draws; quad offsets in pending_ count from the
    // start of quadScratch_, so both are emptied together.
    pending_.clear();
    quadScratch_.clear();
    seq_ = 0;
    const Frustum frustum(pass.projection.viewProjection());
    // Both collectors must finish before EmitTransparent, because transparent meshes, sprites and
    // particles are sorted against each other.
    CollectRenderers(w, cam, frustum, pass, out.stats);
    CollectParticles(w, cam, frustum, pass, out.stats);
    SortOpaque(pass);
    EmitTransparent(pass);
    // Shadows for cameras that draw a world (not overlays that only clear depth).
    if (light && light->shadows != LightShadows::None &&
        (pass.clear == CameraClear::Sky || pass.clear == CameraClear::SolidColor))
        RecordShadowCasters(w, cam, *light, out, pass);
}

void FrameRecorder::CollectRenderers(const RenderWorld& w, const Camera& cam,
                                     const Frustum& frustum, CameraPass& pass, FrameStats& stats) {
    const glm::mat4& view = pass.projection.view;
    for (Renderer* r : w.renderers) {
        // Tested before the statistics, so a renderer on a hidden layer counts neither as visible
        // nor as culled. The shift needs a layer from 0 to 31.
        if (!(cam.cullingMask & (1u << r->object().layer()))) continue;
        Bounds b = r->worldBounds();
        if (!frustum.Intersects(b)) {
            ++stats.culledRenderers;
            continue;
        }
        ++stats.visibleRenderers;
        if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
            AddMeshItems(mr, view, pass.opaque, pending_, seq_, stats);
        } else if (auto* sr = dynamic_cast<SpriteRenderer*>(r)) {
            if (!sr->sprite) continue;
            glm::vec3 c[4];
            sr->WorldCorners(c);
            glm::vec4 uv = sr->sprite->uvRect();
            // Exchanging the two u ends mirrors the image without moving the corners: (0, 0, 0.5,
            // 1) becomes (0.5, 0, 0, 1).
            if (sr->flipX) std::swap(uv.x, uv.z);
            if (sr->flipY) std::swap(uv.y, uv.w);
            const glm::vec2 uvs[4] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
            // A vertex index, not a quad index; the pending entry's count is in quads of four
            // vertices each.
            uint32_t first = static_cast<uint32_t>(quadScratch_.size());
            for (int i = 0; i < 4; ++i)
                quadScratch_.push_back({c[i], uvs[i], sr->color});
            const Texture* tex =
                sr->sprite->texture ? sr->sprite->texture.get() : Texture::Placeholder().get();
            float depth = (view * glm::vec4(b.center, 1.0f)).z;
            pending_.push_back({depth, sr->sortingOrder, seq_++, false, {}, tex, false, first, 1});
            stats.triangles += 2;
        }
    }
}

void FrameRecorder::CollectParticles(const RenderWorld& w, const Camera& cam,
                                     const Frustum& frustum, CameraPass& pass, FrameStats& stats) {
    const glm::mat4& view = pass.projection.view;
    // The rows of the view rotation are the camera's axes in world space; building quads from them
    // makes particles face the camera.
    const glm::vec3 camRight(view[0][0], view[1][0], view[2][0]);
    const glm::vec3 camUp(view[0][1], view[1][1], view[2][1]);
    for (ParticleSystem* ps : w.particles) {
        if (ps->particleCount() == 0) continue;
        if (!(cam.cullingMask & (1u << ps->object().layer()))) continue;
        Bounds b = ps->worldBounds();
        if (!frustum.Intersects(b)) continue;
        bool world = ps->simulationSpace == ParticleSpace::World;
        const glm::mat4& m = ps->transform().localToWorld();
        uint32_t first = static_cast<uint32_t>(quadScratch_.size());
        for (const auto& p : ps->particles()) {
            // Particles simulated in local space still need the object's transform. Only their
            // centre goes through it; the size is used as given.
            glm::vec3 c = world ? p.position : glm::vec3(m * glm::vec4(p.position, 1.0f));
            float half = ps->ParticleSize(p) * 0.5f;
            float a = glm::radians(p.rotation);
            // Turns the quad within the camera's plane: at 90 degrees rx points along the camera's
            // up and ry along its left.
            glm::vec3 rx = (camRight * std::cos(a) + camUp * std::sin(a)) * half;
            glm::vec3 ry = (camUp * std::cos(a) - camRight * std::sin(a)) * half;
            glm::vec4 col = ps->ParticleColor(p);
            quadScratch_.push_back({c - rx - ry, {0, 0}, col});
            quadScratch_.push_back({c + rx - ry, {1, 0}, col});
            quadScratch_.push_back({c + rx + ry, {1, 1}, col});
            quadScratch_.push_back({c - rx + ry, {0, 1}, col});
        }
        const Texture* tex = ps->texture ? ps->texture.get() : ParticleDotTexture().get();
        float depth = (view * glm::vec4(b.center, 1.0f)).z;
        uint32_t n = static_cast<uint32_t>(ps->particleCount());
        // The whole system is one entry, sorted by the centre of its bounds with order 0; its
        // particles keep their own order. The count must match the quads pushed above, as it sets
        // how many vertices are copied later.
        pending_.push_back({depth, 0, seq_++, false, {}, tex, ps->additive, first, n});
        stats.triangles += static_cast<int>(n) * 2;
    }
}

void FrameRecorder::SortOpaque(CameraPass& pass) {
    // Grouped by material state then mesh to save state changes; copies of one mesh whose
    // materials differ at most in colour are drawn together.
    std::sort(pass.opaque.begin(), pass.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        // Equal pointers skip building the keys. Different materials with equal state fall through
        // to the mesh comparison, so their copies end up side by side for BuildRuns.
        if (a.material != b.material) {
            auto ka = StateKey(*a.material), kb = StateKey(*b.material);
            if (ka != kb) return ka < kb;
        }
        if (a.mesh != b.mesh) return a.mesh->serial() < b.mesh->serial();
        if (a.submesh != b.submesh) return a.submesh < b.submesh;
        if (a.submeshCount != b.submeshCount) return a.submeshCount < b.submeshCount;
        if (a.receiveShadows != b.receiveShadows) return a.receiveShadows;
        // Among otherwise equal items the nearest goes first, letting the depth test reject more
        // hidden pixels.
        return a.viewDepth < b.viewDepth;
    });
    BuildRuns(pass.opaque, true, pass.opaqueRuns);
}

glm::vec4 FrameRecorder::ScreenBox(const Pending& p, const glm::mat4& viewProj) const {
    glm::vec2 lo(1e30f), hi(-1e30f);
    bool behind = false;
    auto add = [&](glm::vec3 w) {
        const glm::vec4 c = viewProj * glm::vec4(w, 1.0f);
        // Dividing by a w near or below zero would throw the point far off or mirror it, so the
        // box is given up instead.
        if (c.w <= 1e-4f) {
            behind = true;
            return;
        }
        const glm::vec2 n = glm::vec2(c) / c.w;
        lo = glm::min(lo, n);
        hi = glm::max(hi, n);
    };
    if (p.isMesh) {
        const Bounds b = p.mesh.mesh->bounds().Transformed(p.mesh.model);
        for (int i = 0; i < 8; ++i)
            add(b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
    } else {
        for (uint32_t v = p.first; v < p.first + p.count * 4; ++v)
            add(quadScratch_[v].position);
    }
    // A box this large touches every other, so no draw is moved past this one and it is not moved
    // past others.
    if (behind) return glm::vec4(-1e30f, -1e30f, 1e30f, 1e30f);
    return glm::vec4(lo, hi);
}

void FrameRecorder::EmitTransparent(CameraPass& pass) {
    // Back to front. `seq` is unique, so this order is total and std::sort (no buffer) gives
    // the stable one.
    std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        // The sorting order outranks depth: a draw with order 1 comes after all those with order
        // 0, however far away it is.
        if (a.order != b.order) return a.order < b.order;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.seq < b.seq;
    });
    // Quads of one texture and blend become one draw. A run of them may join an earlier draw
    // of theirs past draws it does not touch on screen: blending order only matters where
    // two draws cover the same pixels, and there they stay in order, so the picture is the
    // same.
    const glm::mat4 viewProj = pass.projection.viewProjection();
    // Normalised coordinates span 2 across the viewport, so 4 / size is two pixels: 0.004 for a
    // width of 1000.
    const glm::vec2 margin = 4.0f / glm::max(pass.projection.viewport, glm::vec2(1.0f));
    auto touch = [&](const glm::vec4& a, const glm::vec4& b) {
        return a.x <= b.z + margin.x && b.x <= a.z + margin.x && a.y <= b.w + margin.y &&
               b.y <= a.w + margin.y;
    };
    const size_t end = pending_.size();
    batches_.clear();
    // Links the pending draws of one batch by index; `end` closes a chain.
    next_.assign(pending_.size(), end);
    const size_t lookBack = 64;  // batches searched for a draw to join
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = pending_[i];
        const glm::vec4 box = ScreenBox(p, viewProj);
        size_t into = batches_.size();
        // Searches from the newest batch back. `into` still equal to the batch count afterwards
        // means that nothing could be joined.
        for (size_t k = batches_.size(); k-- > 0 && batches_.size() - k <= lookBack;) {
            const Pending& q = pending_[batches_[k].first];
            // Checked before the overlap test, because joining a batch it overlaps is fine: the
            // quads go after those already there. Smoke, sprite, smoke becomes two draws if the
            // second smoke is clear of the sprite, three if it touches it.
            if (!p.isMesh && !q.isMesh && q.texture == p.texture && q.additive == p.additive) {
                into = k;
                break;
            }
            if (touch(batches_[k].box, box)) break;
        }
        if (into == batches_.size()) {
            batches_.push_back({i, i, box});
            continue;
        }
        Batch& b = batches_[into];
        // Appending at the tail keeps the batch's quads back to front.
        next_[b.last] = i;
        b.last = i;
        // The box grows to cover the new member, so later draws are tested against everything the
        // batch holds.
        b.box = glm::vec4(glm::min(glm::vec2(b.box), glm::vec2(box)),
                          glm::max(glm::vec2(b.box.z, b.box.w), glm::vec2(box.z, box.w)));
    }
    for (const Batch& b : batches_) {
        const Pending& head = pending_[b.first];
        TransparentCommand c;
        if (head.isMesh) {
            c.isMesh = true;
            c.mesh = head.mesh;
            pass.transparent.push_back(c);
            continue;
        }
        c.isMesh = false;
        c.texture = head.texture;
        c.additive = head.additive;
        c.firstVertex = static_cast<uint32_t>(pass.quads.size());
        c.quadCount = 0;
        for (size_t i = b.first; i != end; i = next_[i]) {
            const Pending& p = pending_[i];
            // Copying the chained quads next to each other is what lets one vertex range draw them
            // all; their places in quadScratch_ may lie apart.
            pass.quads.insert(pass.quads.end(), quadScratch_.begin() + p.first,
                              quadScratch_.begin() + p.first + p.count * 4);
            c.quadCount += p.count;
        }
        pass.transparent.push_back(c);
    }
}

void FrameRecorder::RecordShadowCasters(const RenderWorld& w, const Camera& cam, const Light& light,
                                        const FrameData& out, CameraPass& pass) {
    FitShadow(pass, cam, light, out.env, out.lightDirection, pass.shadow);
    // Casters are culled against the light's box, not the camera's view: an object out of sight
    // can still throw a shadow into it.
    const Frustum lightBox(pass.shadow.lightViewProj);
    auto& casters = pass.shadow.casters;
    for (Renderer* r : w.renderers) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr || !mr->castShadows) continue;
        if (!(cam.cullingMask & (1u << r->object().layer()))) continue;
        if (!lightBox.Intersects(r->worldBounds())) continue;
        AddCasterItems(mr, casters);
    }
    // FitShadow switched the pass on; without casters the depth pass has nothing to draw, and
    // CountDraws skips it.
    if (casters.empty()) pass.shadow.enabled = false;
    // Depth only: every copy of a sub-mesh is one draw whatever its material.
    std::sort(casters.begin(), casters.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.mesh != b.mesh) return a.mesh->serial() < b.mesh->serial();
        if (a.submesh != b.submesh) return a.submesh < b.submesh;
        return a.submeshCount < b.submeshCount;
    });
    BuildRuns(casters, false, pass.shadow.runs);
}

// Adds to the figures gathered during collection, which cover all cameras: a renderer seen by two
// cameras counts twice.
void FrameRecorder::CountDraws(FrameData& out) {
    FrameStats& s = out.stats;
    for (const CameraPass& p : out.cameras) {
        if (p.shadow.enabled) {
            s.shadowCasters += static_cast<int>(p.shadow.casters.size());
            s.shadowDraws += static_cast<int>(p.shadow.runs.size());
        }
        if (p.clear == CameraClear::Sky) ++s.drawCalls;
        // An opaque run or a transparent command is one call, whatever number of copies or quads
        // it holds.
        s.drawCalls += static_cast<int>(p.opaqueRuns.size() + p.transparent.size());
    }
    s.uiBatches = static_cast<int>(out.ui.batches.size());
    // Has to follow the loop and the line above, which complete the two totals it adds.
    s.drawCalls += s.shadowDraws + s.uiBatches;
    s.triangles += static_cast<int>(out.ui.indices.size() / 3);
}

}  // namespace engine
