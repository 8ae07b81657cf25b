#pragma once
// A recorded frame: everything a backend needs to draw it, with no scene access left.
// Recording (culling, sorting, batching) is backend independent, so the null backend counts
// exactly the draw calls the GL backend makes.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/texture.h"

namespace engine {

class Scene;

/// One mesh draw: sub-meshes with a material at a placement.
struct DrawItem {
    const Mesh* mesh = nullptr;
    uint32_t submesh = 0;
    /// Sub-meshes drawn from `submesh` on: neighbours whose index ranges adjoin and which
    /// share one look are one draw.
    uint32_t submeshCount = 1;
    const Material* material = nullptr;
    glm::mat4 model{1.0f};
    float viewDepth = 0.0f;
    bool receiveShadows = true;

    /// The index range the item draws.
    SubMesh indexRange() const;
};

/// Consecutive items of a list drawn by one instanced call: the same mesh and sub-mesh and,
/// for colour passes, materials that differ at most in colour and emission (given per copy).
struct DrawRun {
    uint32_t first = 0;
    uint32_t count = 0;
};

/// Vertex of world-space quads (sprites, particles).
struct QuadVertex {
    glm::vec3 position;
    glm::vec2 uv;
    glm::vec4 color;
};

/// One transparent draw, in back-to-front order: a mesh item or a run of quads.
struct TransparentCommand {
    bool isMesh = true;
    DrawItem mesh;
    const Texture* texture = nullptr;  ///< quads
    bool additive = false;
    uint32_t firstVertex = 0;  ///< quads: into CameraPass::quads, 4 per quad
    uint32_t quadCount = 0;
};

/// The directional light's shadow map for one camera.
struct ShadowPass {
    bool enabled = false;
    glm::mat4 lightViewProj{1.0f};
    int resolution = 1024;
    float strength = 0.75f;
    float bias = 1.5f;
    bool soft = true;
    /// World size of one shadow-map texel (for normal offsets).
    float texelWorld = 0.01f;
    /// Sorted by mesh and sub-mesh; each run is one instanced depth draw.
    std::vector<DrawItem> casters;
    std::vector<DrawRun> runs;
};

/// Everything one camera draws, in order.
struct CameraPass {
    CameraProjection projection;
    glm::vec3 eye{0.0f};
    CameraClear clear = CameraClear::Sky;
    glm::vec4 background{0, 0, 0, 1};
    std::vector<DrawItem> opaque;
    std::vector<DrawRun> opaqueRuns;  ///< instanced draws of `opaque`
    std::vector<TransparentCommand> transparent;
    std::vector<QuadVertex> quads;
    ShadowPass shadow;

    /// Back to a fresh pass, keeping the lists' storage.
    void Reset();
};

/// Interface geometry, in game-view pixels (origin bottom-left).
struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    uint32_t color;     ///< RGBA8, fill colour
    uint32_t color2;    ///< RGBA8, outline colour of text
    glm::vec2 local;    ///< pixels from the centre of the element's rectangle
    glm::vec4 rect;     ///< half width, half height, corner radius, edge softness (pixels)
    glm::vec4 params;   ///< kind, fill method, fill amount, fill origin
    glm::vec4 params2;  ///< fill direction (+1 clockwise), outline width, text scale, unused
};

/// How a UI quad is shaded (UiVertex::params.x).
enum class UiKind { Textured = 0, RoundedRect = 1, Ellipse = 2, Text = 3 };

/// A run of interface quads sharing one texture: one draw call.
struct UiBatch {
    const Texture* texture = nullptr;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

/// The interface's geometry for a frame.
struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiBatch> batches;

    /// Adds a quad from four vertices (bottom-left, bottom-right, top-right, top-left);
    /// consecutive quads with the same texture share a draw call.
    void AddQuad(const Texture* texture, const UiVertex v[4]);
    void Clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
};

/// Packs a 0..1 colour into RGBA8.
uint32_t PackColor(glm::vec4 c);
glm::vec4 UnpackColor(uint32_t c);

/// Figures of a recorded frame (tests, benchmarks, budgets).
struct FrameStats {
    int drawCalls = 0;
    int triangles = 0;
    int visibleRenderers = 0;
    int culledRenderers = 0;
    int shadowCasters = 0;  ///< caster sub-meshes
    int shadowDraws = 0;    ///< instanced depth draws of the casters
    int uiBatches = 0;
};

/// A recorded frame: lighting, camera passes, interface and figures.
struct FrameData {
    glm::ivec2 viewSize{1, 1};
    Environment env;
    bool hasLight = false;
    glm::vec3 lightDirection{0, -1, 0};
    glm::vec3 lightColor{1.0f};
    std::vector<CameraPass> cameras;
    UiDrawList ui;
    FrameStats stats;

    void Clear();
    /// Calls `fn` with every pass kept, in use or spare.
    template <class F>
    void ForEachPass(F&& fn) {
        for (CameraPass& p : cameras)
            fn(p);
        for (CameraPass& p : spareCameras_)
            fn(p);
    }
    /// A cleared pass appended to `cameras`, reusing one of an earlier frame when there is one.
    CameraPass& AddCamera();

  private:
    std::vector<CameraPass> spareCameras_;
};

class Camera;
class Light;
class MeshRenderer;
class RenderWorld;

/// Records a scene's frames: culls, sorts and batches what its cameras see. Its working lists
/// keep their storage from frame to frame, so a steady frame allocates nothing.
class FrameRecorder {
  public:
    /// What a camera pass may hold at once.
    struct Room {
        size_t items = 0;        ///< mesh items (opaque, transparent, casters)
        size_t transparent = 0;  ///< transparent draws before batching
        size_t quads = 0;        ///< sprite and particle quads
    };

    /// Records the scene's visible cameras, renderers, particles and overlays for a view size.
    void Record(Scene& scene, glm::ivec2 viewSize, FrameData& out);
    /// Keeps room for `room` in every camera pass, `frame`'s and later ones, so a busier
    /// frame does not grow a list.
    void Reserve(const Room& room, FrameData& frame);

  private:
    struct Frustum;
    /// A transparent mesh item or a run of quads, waiting for the back-to-front sort.
    struct Pending {
        float depth;
        int order;
        size_t seq;
        bool isMesh;
        DrawItem mesh;
        const Texture* texture;
        bool additive;
        uint32_t first, count;  ///< quads in `quadScratch_`
    };

    void RecordCamera(const RenderWorld& w, const Camera& cam, const Light* light, FrameData& out);
    void CollectRenderers(const RenderWorld& w, const Camera& cam, const Frustum& frustum,
                          CameraPass& pass, FrameStats& stats);
    void CollectParticles(const RenderWorld& w, const Camera& cam, const Frustum& frustum,
                          CameraPass& pass, FrameStats& stats);
    void MakeRoom(CameraPass& pass) const;
    static void SortOpaque(CameraPass& pass);
    /// Screen box of a pending draw, conservative (the whole view if it reaches behind the eye).
    glm::vec4 ScreenBox(const Pending& p, const glm::mat4& viewProj) const;
    void EmitTransparent(CameraPass& pass);
    void RecordShadowCasters(const RenderWorld& w, const Camera& cam, const Light& light,
                             const FrameData& out, CameraPass& pass);
    /// A mesh renderer's sub-meshes: opaque ones into `opaque`, transparent ones into
    /// `transparent`, numbered from `seq`.
    static void AddMeshItems(MeshRenderer* mr, const glm::mat4& view, std::vector<DrawItem>& opaque,
                             std::vector<Pending>& transparent, size_t& seq, FrameStats& stats);
    /// A shadow caster's opaque sub-meshes, as few items as their index ranges allow.
    static void AddCasterItems(MeshRenderer* mr, std::vector<DrawItem>& casters);
    static void CountDraws(FrameData& out);

    std::vector<Camera*> cameras_;         ///< the scene's cameras by depth
    std::vector<Pending> pending_;         ///< a camera's transparent draws before sorting
    std::vector<QuadVertex> quadScratch_;  ///< their quads, in the order they were met
    size_t seq_ = 0;                       ///< order of meeting, for a stable sort
    /// Transparent draws being formed: the pending draws they hold (a list through `next_`)
    /// and the screen box around them.
    struct Batch {
        size_t first, last;
        glm::vec4 box;
    };
    std::vector<Batch> batches_;
    std::vector<size_t> next_;
    Room room_;
};

/// Soft round dot used by particles without a texture.
const std::shared_ptr<Texture>& ParticleDotTexture();

}  // namespace engine
