// Frame recording: what the backends get to draw, checked through the null backend.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/device.h"
#include "platform/render/backend.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene.h"
#include "platform/vcam/virtual_camera.h"
#include "test_support.h"

namespace {

using engine::Material;
using engine::PrimitiveShape;

std::shared_ptr<Material> Solid(glm::vec4 color,
                                engine::BlendMode blend = engine::BlendMode::Opaque) {
    auto m = std::make_shared<Material>();
    m->color = color;
    m->blend = blend;
    return m;
}

class Recording : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::device::SetScreenSize(600, 1200);
        engine::InstallRenderer(scene, backend);
        auto* cam = scene.CreateObject("Camera");
        cam->transform().SetPosition({0, 0, -10});
        camera = cam->AddComponent<engine::Camera>();
    }
    engine::MeshRenderer* Shape(const char* name, PrimitiveShape shape, glm::vec3 pos,
                                std::vector<std::shared_ptr<Material>> mats) {
        auto* o = scene.CreateObject(name);
        o->transform().SetPosition(pos);
        o->AddComponent<engine::MeshFilter>()->shape = shape;
        auto* r = o->AddComponent<engine::MeshRenderer>();
        r->materials = std::move(mats);
        return r;
    }
    const engine::FrameData& Record() {
        engine::RenderSystem::Of(scene).RenderNow();
        return engine::RenderSystem::Of(scene).lastFrame();
    }
    engine::Scene scene;
    engine::NullBackend backend;
    engine::Camera* camera = nullptr;
};

TEST_F(Recording, CullsWhatTheCameraCannotSee) {
    auto red = Solid({1, 0, 0, 1});
    Shape("InFront", PrimitiveShape::Box, {0, 0, 0}, {red});
    Shape("Behind", PrimitiveShape::Box, {0, 0, -20}, {red});
    Shape("FarLeft", PrimitiveShape::Box, {-30, 0, 0}, {red});
    Shape("BeyondFar", PrimitiveShape::Box, {0, 0, 600}, {red});
    auto* hidden = Shape("OtherLayer", PrimitiveShape::Box, {1, 0, 0}, {red});
    hidden->object().SetLayer(5);
    camera->cullingMask = ~(1u << 5);
    const auto& f = Record();
    ASSERT_EQ(f.cameras.size(), 1u);
    ASSERT_EQ(f.cameras[0].opaque.size(), 1u);
    EXPECT_EQ(f.stats.visibleRenderers, 1);
    EXPECT_EQ(f.stats.culledRenderers, 3);
    // One sky draw and the box: no light, so no shadow pass.
    EXPECT_EQ(f.stats.drawCalls, 2);
}

TEST_F(Recording, OneDrawPerMaterialSlot) {
    auto a = Solid({1, 0, 0, 1}), b = Solid({0, 0, 1, 1});
    // A cylinder has two sub-meshes (side, caps); one material draws both, in one item.
    Shape("One", PrimitiveShape::Cylinder, {0, 0, 0}, {a});
    Shape("Two", PrimitiveShape::Cylinder, {2, 0, 0}, {a, b});
    // A third slot on a one-part box draws the box again (an overlay pass).
    Shape("Extra", PrimitiveShape::Box, {-2, 0, 0}, {a, b});
    const auto& f = Record();
    const auto& items = f.cameras[0].opaque;
    ASSERT_EQ(items.size(), 5u);
    int withB = 0, both = 0;
    for (const auto& d : items) {
        withB += d.material == b.get();
        both += d.submeshCount == 2;
    }
    EXPECT_EQ(withB, 2);
    EXPECT_EQ(both, 1);
}

// Neighbouring sub-meshes whose indices adjoin are one draw where they look the same (colour
// passes) and whatever their materials (depth), never across a transparent one or a gap.
struct SubMeshCase {
    const char* name;
    bool gap;        ///< a mesh whose second sub-mesh's indices do not follow the first's
    int secondLook;  ///< the second slot: 0 the first's material, 1 an equal copy, 2 another
                     ///< colour, 3 glass, 4 a third slot on a one-part box (drawn again)
    std::vector<std::pair<uint32_t, uint32_t>> opaque;   ///< (sub-mesh, count) per item
    std::vector<std::pair<uint32_t, uint32_t>> casters;  ///< the same for the depth pass
    size_t transparent;
    int draws;  ///< with the sky
};

TEST_F(Recording, AdjoiningSubMeshesAreDrawnTogether) {
    auto* sun = scene.CreateObject("Sun");
    sun->transform().SetEulerAngles({90, 0, 0});
    sun->AddComponent<engine::Light>();
    auto gapped = std::make_shared<engine::Mesh>();
    gapped->vertices = {{{0, 0, 0}, {0, 0, -1}, {0, 0}},
                        {{0, 1, 0}, {0, 0, -1}, {0, 1}},
                        {{1, 1, 0}, {0, 0, -1}, {1, 1}},
                        {{1, 0, 0}, {0, 0, -1}, {1, 0}}};
    gapped->indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    gapped->submeshes = {{0, 3}, {6, 3}};  // indices 3..5 belong to neither
    gapped->RecalculateBounds();
    const SubMeshCase cases[] = {
        {"one material", false, 0, {{0, 2}}, {{0, 2}}, 0, 3},
        {"an equal copy", false, 1, {{0, 2}}, {{0, 2}}, 0, 3},
        {"another colour", false, 2, {{0, 1}, {1, 1}}, {{0, 2}}, 0, 4},
        {"glass", false, 3, {{0, 1}}, {{0, 1}}, 1, 4},
        // The box twice: two copies of one draw.
        {"a slot beyond the sub-meshes", false, 4, {{0, 1}, {0, 1}}, {{0, 1}}, 0, 3},
        {"indices apart", true, 0, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, 0, 5},
    };
    auto a = Solid({1, 0, 0, 1});
    const std::shared_ptr<Material> second[] = {
        a, Solid({1, 0, 0, 1}), Solid({0, 1, 0, 1}),
        Solid({1, 1, 1, 0.5f}, engine::BlendMode::Transparent), a};
    for (const SubMeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::MeshRenderer* r =
            Shape("Shape", c.secondLook == 4 ? PrimitiveShape::Box : PrimitiveShape::Cylinder,
                  {0, 0, 0}, {a, second[c.secondLook]});
        if (c.gap) r->meshFilter()->SetMesh(gapped);
        const auto& f = Record();
        const auto& pass = f.cameras[0];
        auto spans = [](const std::vector<engine::DrawItem>& items) {
            std::vector<std::pair<uint32_t, uint32_t>> out;
            for (const auto& d : items)
                out.emplace_back(d.submesh, d.submeshCount);
            return out;
        };
        EXPECT_EQ(spans(pass.opaque), c.opaque);
        ASSERT_TRUE(pass.shadow.enabled);
        EXPECT_EQ(spans(pass.shadow.casters), c.casters);
        EXPECT_EQ(pass.transparent.size(), c.transparent);
        EXPECT_EQ(f.stats.drawCalls, c.draws);
        scene.DestroyImmediate(&r->object());
    }
}

TEST_F(Recording, TransparentThingsDrawBackToFrontAfterOpaqueOnes) {
    auto glass = Solid({1, 1, 1, 0.5f}, engine::BlendMode::Transparent);
    Shape("Near", PrimitiveShape::Sphere, {0, 0, 0}, {glass});
    Shape("Far", PrimitiveShape::Sphere, {0, 0, 20}, {glass});
    Shape("Middle", PrimitiveShape::Sphere, {0, 0, 10}, {glass});
    Shape("Wall", PrimitiveShape::Box, {0, 0, 30}, {Solid({1, 1, 1, 1})});
    const auto& f = Record();
    const auto& t = f.cameras[0].transparent;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_GT(t[0].mesh.viewDepth, t[1].mesh.viewDepth);
    EXPECT_GT(t[1].mesh.viewDepth, t[2].mesh.viewDepth);
    EXPECT_EQ(f.cameras[0].opaque.size(), 1u);
}

TEST_F(Recording, SpritesOfOneTextureShareADrawCall) {
    auto tex = std::make_shared<engine::Texture>(8, 8);
    auto other = std::make_shared<engine::Texture>(8, 8);
    auto sprite = engine::Sprite::Create(tex, {0, 0, 8, 8});
    auto sprite2 = engine::Sprite::Create(other, {0, 0, 8, 8});
    for (int i = 0; i < 3; ++i) {
        auto* o = scene.CreateObject("Eye");
        o->transform().SetPosition({static_cast<float>(i), 0, 0});
        o->AddComponent<engine::SpriteRenderer>()->sprite = sprite;
    }
    auto* far = scene.CreateObject("FarEye");
    far->transform().SetPosition({0, 0, 15});
    far->AddComponent<engine::SpriteRenderer>()->sprite = sprite2;
    const auto& f = Record();
    const auto& t = f.cameras[0].transparent;
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].texture, other.get());  // farther first
    EXPECT_EQ(t[1].texture, tex.get());
    EXPECT_EQ(t[1].quadCount, 3u);
    EXPECT_EQ(f.cameras[0].quads.size(), 16u);
}

// Transparent draws of one texture join past draws they do not touch on screen, never past
// one they cover: there the order of blending shows.
TEST_F(Recording, SpritesOfATextureJoinPastDrawsTheyDoNotTouch) {
    struct Case {
        const char* name;
        glm::vec3 nearA;  ///< the second sprite of texture A, in front of the B one
        float turn;       ///< its turn about the vertical, degrees
        bool glass;       ///< B is a transparent box instead of a sprite
        std::vector<std::pair<char, uint32_t>> draws;  ///< texture ('A', 'B', 'G' glass), quads
    };
    const Case cases[] = {
        {"apart", {2, 0, 0}, 0, false, {{'A', 2}, {'B', 1}}},
        {"in front of it", {0.3f, 0, 0}, 0, false, {{'A', 1}, {'B', 1}, {'A', 1}}},
        {"apart from glass", {2, 0, 0}, 0, true, {{'A', 2}, {'G', 0}}},
        {"in front of glass", {0, 0.2f, 0}, 0, true, {{'A', 1}, {'G', 0}, {'A', 1}}},
        // Turned along the view and reaching behind the eye: it may cover anything.
        {"half behind the eye", {0, 0, -9.5f}, 90, false, {{'A', 1}, {'B', 1}, {'A', 1}}},
    };
    auto texA = std::make_shared<engine::Texture>(8, 8),
         texB = std::make_shared<engine::Texture>(8, 8);
    auto spriteA = engine::Sprite::Create(texA, {0, 0, 8, 8}, glm::vec2(0.5f), 8.0f);  // 1 unit
    auto spriteB = engine::Sprite::Create(texB, {0, 0, 8, 8}, glm::vec2(0.5f), 8.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sprite = [&](const std::shared_ptr<engine::Sprite>& s, glm::vec3 at, float turn) {
            auto* o = scene.CreateObject("Sprite");
            o->transform().SetPosition(at);
            o->transform().SetEulerAngles({0, turn, 0});
            o->AddComponent<engine::SpriteRenderer>()->sprite = s;
            return o;
        };
        std::vector<engine::SceneObject*> made = {sprite(spriteA, {-4, 0, 10}, 0),
                                                  sprite(spriteA, c.nearA, c.turn)};
        if (c.glass)
            made.push_back(&Shape("Glass", PrimitiveShape::Box, {0, 0, 5},
                                  {Solid({1, 1, 1, 0.5f}, engine::BlendMode::Transparent)})
                                ->object());
        else
            made.push_back(sprite(spriteB, {0, 0, 5}, 0));
        const auto& t = Record().cameras[0].transparent;
        std::vector<std::pair<char, uint32_t>> got;
        for (const auto& d : t)
            got.emplace_back(d.isMesh ? 'G' : d.texture == texA.get() ? 'A' : 'B', d.quadCount);
        EXPECT_EQ(got, c.draws);
        for (engine::SceneObject* o : made)
            scene.DestroyImmediate(o);
    }
}

TEST_F(Recording, ShadowCastersFollowTheirFlags) {
    auto* sun = scene.CreateObject("Sun");
    sun->transform().SetEulerAngles({90, 0, 0});
    sun->AddComponent<engine::Light>();
    auto mat = Solid({1, 1, 1, 1});
    Shape("Caster", PrimitiveShape::Box, {0, 1, 0}, {mat});
    Shape("Ground", PrimitiveShape::Plane, {0, 0, 0}, {mat})->castShadows = false;
    Shape("Glass", PrimitiveShape::Sphere, {2, 1, 0},
          {Solid({1, 1, 1, 0.3f}, engine::BlendMode::Transparent)});
    const auto& f = Record();
    const auto& sh = f.cameras[0].shadow;
    ASSERT_TRUE(sh.enabled);
    ASSERT_EQ(sh.casters.size(), 1u);
    EXPECT_EQ(f.stats.drawCalls, 1 /*shadow*/ + 1 /*sky*/ + 2 /*opaque*/ + 1 /*glass*/);
}

TEST_F(Recording, CopiesOfASubMeshAreOneDrawWhateverTheirColour) {
    auto* sun = scene.CreateObject("Sun");
    sun->transform().SetEulerAngles({90, 0, 0});
    sun->AddComponent<engine::Light>();
    auto smooth = Solid({1, 0, 0, 1});
    smooth->shading = engine::Shading::Smooth;
    const std::shared_ptr<Material> looks[] = {Solid({1, 0, 0, 1}), Solid({0, 1, 0, 1}),
                                               Solid({0, 0, 1, 1}), smooth};
    std::shared_ptr<engine::Mesh> box;
    for (int i = 0; i < 4; ++i) {
        auto* r = Shape("Box", PrimitiveShape::Box, {2.0f * i - 3, 0, 0}, {looks[i]});
        if (!box) box = r->meshFilter()->sharedMesh();
        r->meshFilter()->SetMesh(box);
    }
    Shape("Ball", PrimitiveShape::Sphere, {0, 2, 0}, {looks[0]});
    const auto& f = Record();
    const auto& pass = f.cameras[0];
    // Colour passes: the three flat boxes, the smooth box, the ball.
    ASSERT_EQ(pass.opaqueRuns.size(), 3u);
    uint32_t flatBoxes = 0;
    for (const auto& r : pass.opaqueRuns)
        if (pass.opaque[r.first].mesh == box.get() && r.count > 1) flatBoxes = r.count;
    EXPECT_EQ(flatBoxes, 3u);
    // Depth: all four boxes in one draw whatever their materials, the ball in another.
    EXPECT_EQ(pass.shadow.casters.size(), 5u);
    EXPECT_EQ(pass.shadow.runs.size(), 2u);
    EXPECT_EQ(f.stats.shadowCasters, 5);
    EXPECT_EQ(f.stats.drawCalls, 2 /*shadow*/ + 1 /*sky*/ + 3 /*opaque*/);
}

TEST_F(Recording, DrawsOfDifferentMeshesGoInTheOrderTheMeshesWereMade) {
    // Where two surfaces meet, their draw order decides the pixels: it must not hang on where
    // the allocator put the meshes. The later-made mesh sits at the lower address here.
    auto* sun = scene.CreateObject("Sun");
    sun->transform().SetEulerAngles({90, 0, 0});
    sun->AddComponent<engine::Light>();
    // Outlives the scene, whose filters end the meshes' lives.
    alignas(engine::Mesh) static unsigned char storage[2][sizeof(engine::Mesh)];
    auto* made = new (storage[1]) engine::Mesh(*engine::GetPrimitiveMesh({PrimitiveShape::Box}));
    auto* madeLater = new (storage[0]) engine::Mesh(*made);
    ASSERT_LT(static_cast<void*>(madeLater), static_cast<void*>(made));
    auto mat = Solid({1, 1, 1, 1});
    for (engine::Mesh* m : {madeLater, made}) {
        auto* r = Shape("Box", PrimitiveShape::Box, {0, 0, 0}, {mat});
        r->meshFilter()->SetMesh(
            std::shared_ptr<engine::Mesh>(m, [](engine::Mesh* x) { x->~Mesh(); }));
    }
    const auto& pass = Record().cameras[0];
    ASSERT_EQ(pass.opaque.size(), 2u);
    EXPECT_EQ(pass.opaque[0].mesh, made);
    ASSERT_EQ(pass.shadow.casters.size(), 2u);
    EXPECT_EQ(pass.shadow.casters[0].mesh, made);
}

TEST_F(Recording, AFrameHoldsOnlyItsOwnItemsThoughStorageIsReused) {
    // Frame passes keep their lists from frame to frame: nothing of a busier frame may stay.
    auto* sun = scene.CreateObject("Sun");
    sun->transform().SetEulerAngles({90, 0, 0});
    sun->AddComponent<engine::Light>();
    auto solid = Solid({1, 1, 1, 1});
    auto glass = Solid({1, 1, 1, 0.3f}, engine::BlendMode::Transparent);
    auto* overlay = scene.CreateObject("Overlay")->AddComponent<engine::Camera>();
    overlay->transform().SetPosition({0, 0, -10});
    overlay->depth = 1;
    overlay->clearFlags = engine::CameraClear::DepthOnly;
    auto* box = Shape("Box", PrimitiveShape::Cylinder, {0, 1, 0}, {solid, Solid({1, 0, 0, 1})});
    auto* pane = Shape("Pane", PrimitiveShape::Sphere, {2, 1, 0}, {glass});
    const auto& busy = Record();
    ASSERT_EQ(busy.cameras.size(), 2u);
    ASSERT_EQ(busy.cameras[0].opaque.size(), 2u);
    ASSERT_EQ(busy.cameras[0].transparent.size(), 1u);
    ASSERT_TRUE(busy.cameras[0].shadow.enabled);
    const int busyCalls = busy.stats.drawCalls;

    overlay->object().SetActive(false);
    pane->object().SetActive(false);
    box->castShadows = false;
    const auto& calm = Record();
    ASSERT_EQ(calm.cameras.size(), 1u);
    EXPECT_EQ(calm.cameras[0].opaque.size(), 2u);
    EXPECT_TRUE(calm.cameras[0].transparent.empty());
    EXPECT_TRUE(calm.cameras[0].quads.empty());
    EXPECT_FALSE(calm.cameras[0].shadow.enabled);
    EXPECT_TRUE(calm.cameras[0].shadow.casters.empty());
    EXPECT_LT(calm.stats.drawCalls, busyCalls);

    // And back: the same figures as the first time.
    overlay->object().SetActive(true);
    pane->object().SetActive(true);
    box->castShadows = true;
    const auto& again = Record();
    ASSERT_EQ(again.cameras.size(), 2u);
    EXPECT_EQ(again.cameras[1].clear, engine::CameraClear::DepthOnly);
    EXPECT_EQ(again.cameras[0].opaque.size(), 2u);
    EXPECT_EQ(again.stats.drawCalls, busyCalls);
}

TEST_F(Recording, AVirtualCameraLensIsWhatIsDrawnAndProjected) {
    camera->fieldOfView = 60;
    camera->object().AddComponent<engine::CameraBrain>();
    auto* shot = scene.CreateObject("Shot");
    shot->transform().SetPosition({0, 5, -20});
    shot->AddComponent<engine::VirtualCamera>()->fieldOfView = 30;
    const auto& f = Record();  // no frame yet: the camera's own lens
    EXPECT_NEAR(f.cameras[0].projection.projection[1][1], 1 / std::tan(glm::radians(30.0f)), 1e-4f);
    scene.Frame(1.0 / 60.0);
    const auto& g = engine::RenderSystem::Of(scene).lastFrame();
    EXPECT_NEAR(g.cameras[0].projection.projection[1][1], 1 / std::tan(glm::radians(15.0f)), 1e-4f);
    // The world-to-screen projection agrees with what is drawn (hand gauges follow hands).
    glm::vec3 p = camera->WorldToScreenPoint(camera->transform().position() +
                                             camera->transform().rotation() * glm::vec3(0, 1, 10));
    EXPECT_NEAR(p.y, 600 + 600 / std::tan(glm::radians(15.0f)) / 10, 0.1f);
}

TEST(RendererMaterials, AnInstancedMaterialLeavesTheSharedOneAlone) {
    engine::Scene scene;
    auto shared = Solid({1, 1, 1, 1});
    auto* a = scene.CreateObject("A")->AddComponent<engine::MeshRenderer>();
    auto* b = scene.CreateObject("B")->AddComponent<engine::MeshRenderer>();
    a->materials = {shared, shared};
    b->materials = {shared};
    auto own = a->material(1);
    own->SetTextureOffset("_MainTex", {0.5f, 0.25f});
    EXPECT_EQ(a->material(1), own);  // made once
    EXPECT_EQ(shared->mainTextureOffset, glm::vec2(0.0f));
    EXPECT_EQ(b->sharedMaterial(0), shared);
    EXPECT_EQ(a->sharedMaterial(0), shared);
    // Replacing the first slot keeps the others.
    auto other = Solid({0, 1, 0, 1});
    a->SetSharedMaterial(0, other);
    EXPECT_EQ(a->sharedMaterial(0), other);
    EXPECT_EQ(a->sharedMaterial(1), own);
}

}  // namespace
