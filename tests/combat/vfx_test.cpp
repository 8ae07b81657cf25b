// The effects catalogue: lookups, placement, timed removal, recolouring, shipped templates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "alloc_counter.h"
#include "combat/ground_shatter.h"
#include "combat/vfx_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/backend.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"
#include "platform/render/render_world.h"
#include "platform/render/texture.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;

// A particle emitter stand-in with the colour data the recolour rules touch.
class FakeEmitter : public engine::Component, public ParticleColors {
  public:
    // White by default, which SetColorAll treats as "leave the start colour alone"; a test that
    // wants a tint has to set its own value.
    glm::vec4 start{1.0f};
    engine::Gradient gradient;
    glm::vec4 startColor() const override { return start; }
    void SetStartColor(const glm::vec4& c) override { start = c; }
    engine::Gradient colorOverLifetime() const override { return gradient; }
    void SetColorOverLifetime(const engine::Gradient& g) override { gradient = g; }
};
// Registration lets a template name this type in its JSON and fill start from it. The gradient is
// not registered, so an emitter built from a template begins without gradient keys.
PJ_REGISTER(FakeEmitter, void) {
    t.Field("start", &FakeEmitter::start);
}

namespace {

// Builds a template in memory from a JSON object tree, so a test can shape an effect without an
// asset file. The name in the path is separate from the object's own name, which comes from the
// JSON.
std::shared_ptr<engine::TemplateAsset> Tpl(const std::string& name, engine::Json root) {
    auto t = std::make_shared<engine::TemplateAsset>();
    t->path = "Test/" + name;
    t->root = std::move(root);
    return t;
}

// Gives each test a scene with a registered Game, its trash and map objects, and an empty
// VfxManager. The trash is the parent that plays without a parent of their own end up under, and
// the map is the parent of decor.
class VfxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        SceneObject* gameObj = scene.CreateObject("Game");
        // The object stays inactive while it is put together, so Game and Map wake at the
        // SetActive(true) below with trash and map already assigned.
        gameObj->SetActive(false);
        game = gameObj->AddComponent<Game>();
        trash = scene.CreateObject("Trash", gameObj);
        game->trash = trash;
        level = scene.CreateObject("Map0", gameObj);
        // Off the origin, so that a decor placed locally to the map cannot pass for one placed in
        // world space.
        level->transform().SetPosition({0, 0, 100});
        game->map = level->AddComponent<Map>();
        gameObj->SetActive(true);
        game->SetEnabled(false);  // registered, but it does not build levels here
        vfx = scene.CreateObject("Vfx")->AddComponent<VfxManager>();
        // The template's own scale of 2 tells plays that set a scale from plays that keep the
        // template's: a play at 0.5 must read 0.5, not 1 or 2.
        puff = Tpl("Puff", {{"name", "Puff"}, {"transform", {{"scale", {2, 2, 2}}}}});
    }
    void TearDown() override { engine::log::SetQuiet(false); }
    // Steps the scene at 0.02 s a frame, so 50 frames are one second. The frame counts in the
    // tests below rest on this step.
    void Frames(int n) { testing_support::Frames(scene, n, 0.02); }

    engine::Scene scene;
    Game* game = nullptr;
    SceneObject* trash = nullptr;
    SceneObject* level = nullptr;
    VfxManager* vfx = nullptr;
    std::shared_ptr<engine::TemplateAsset> puff;
};

// Names are compared exactly, case included, and the first of two equal entries wins, for
// templates as well as for colours.
TEST_F(VfxTest, LookupsTakeTheFirstExactNameAndReportAMissingOneOnce) {
    auto other = Tpl("Other", {{"name", "Other"}});
    vfx->templates = {{"KaPow", puff}, {"KaPow", other}, {"kapow", other}};
    vfx->colors = {{"Blue", {0, 0, 1, 1}}, {"Blue", {1, 0, 0, 1}}};
    EXPECT_EQ(vfx->GetTemplate("KaPow"), puff);
    EXPECT_EQ(vfx->GetTemplate("kapow"), other);
    EXPECT_EQ(vfx->GetColor("Blue"), glm::vec4(0, 0, 1, 1));

    // The same unknown name goes through a plain lookup and two play calls. Each must fail quietly
    // with null or no effect, and the log may hold a single line with the quoted name.
    engine::log::SetCapture(true);
    EXPECT_EQ(vfx->GetTemplate("Nope"), nullptr);
    // The rotation {1, 0, 0, 0} is the identity here and in the calls below, because the glm::quat
    // constructor takes w first.
    EXPECT_EQ(vfx->GetNPlayVfx("Nope", {0, 0, 0}, {1, 0, 0, 0}, 1), nullptr);
    vfx->GetNPlayVfxCustomParentWithColor("Nope", {}, {1, 0, 0, 0}, trash, {1, 0, 0, 1}, 1);
    auto logs = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](auto& l) { return l.find("\"Nope\"") != std::string::npos; }),
              1);
    EXPECT_EQ(trash->childCount(), 0);  // nothing played
}

TEST_F(VfxTest, PlayPlacesUnderTheRightParentAtTheWorldPose) {
    glm::quat rot = engine::EulerToQuat({0, 90, 0});
    // The scale passed in replaces the template's scale instead of multiplying it: 0.5 over the
    // template's 2 gives 0.5.
    SceneObject* a = vfx->PlayVfx(puff, {1, 2, 3}, rot, 0.5f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent(), trash);
    EXPECT_EQ(a->transform().localScale(), glm::vec3(0.5f));

    SceneObject* hand = scene.CreateObject("Hand");
    // The hand is moved and turned so that world and local placement differ. Were the pose applied
    // locally, the effect would land around the hand at x = 10 and not at (1, 2, 3).
    hand->transform().SetPosition({10, 0, 0});
    hand->transform().SetEulerAngles({0, 45, 0});
    SceneObject* b = vfx->PlayVfxCustomParent(puff, {1, 2, 3}, rot, hand, 1);
    EXPECT_EQ(b->parent(), hand);
    EXPECT_NEAR(glm::distance(b->transform().position(), glm::vec3(1, 2, 3)), 0, 1e-4f);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_GT(std::fabs(glm::dot(b->transform().rotation(), rot)), 1 - 1e-5f);

    // The position and the scale of 9 passed here do not reach the result: decor hangs under the
    // map at the fixed local offset (0, 0, 50).
    SceneObject* decor = vfx->SpwanDecor(puff, {5, 5, 5}, rot, 9);
    EXPECT_EQ(decor->parent(), level);
    EXPECT_EQ(decor->transform().localPosition(), glm::vec3(0, 0, 50));
    EXPECT_EQ(decor->transform().localScale(), glm::vec3(2));  // the template's own scale
}

TEST_F(VfxTest, ShatterEffectsCarryTheirSide) {
    // GroundShatter sits on a child, not on the root, so the play calls have to search the
    // children to pass on the side.
    auto shatter =
        Tpl("Shatter",
            {{"name", "Shatter"},
             {"children", {{{"name", "Volume"}, {"components", {{{"type", "GroundShatter"}}}}}}}});
    SceneObject* a = vfx->PlayVFXShatter(shatter, {}, {1, 0, 0, 0}, 1, true);
    EXPECT_TRUE(a->GetComponentInChildren<GroundShatter>()->_isPlayer);
    // The last argument is the side; the two numbers before it are the scale and the seconds the
    // effect holds its size.
    SceneObject* b = vfx->PlayVfxSpinnerRush(shatter, {}, {1, 0, 0, 0}, trash, 1, 1, false);
    EXPECT_FALSE(b->GetComponentInChildren<GroundShatter>()->_isPlayer);
}

TEST_F(VfxTest, CooldownEffectIsRemovedOnTime) {
    // Ref reads as false once its object is destroyed, so it can be tested after the removal,
    // where a raw pointer would dangle. At 0.02 s a frame the 0.5 s end after 25 frames: 24 frames
    // are 0.48 s, two more make 0.52 s.
    engine::Ref<SceneObject> e = vfx->PlayVfxCooldown(puff, {}, {1, 0, 0, 0}, trash, 1, 0.5f);
    Frames(24);
    EXPECT_TRUE(e);
    Frames(2);
    EXPECT_FALSE(e);
}

// Played at scale 2 for 1 s, the effect shrinks from 1.0 s to 1.3 s. The checks fall at 0.98 s
// (still full size), 1.14 s (between 0 and 2) and 1.34 s (gone).
TEST_F(VfxTest, SpinnerRushHoldsItsSizeThenShrinksAwayInPointThreeSeconds) {
    engine::Ref<SceneObject> e =
        vfx->PlayVfxSpinnerRush(puff, {}, {1, 0, 0, 0}, trash, 2.0f, 1.0f, true);
    Frames(49);  // 0.98 s
    ASSERT_TRUE(e);
    EXPECT_EQ(e->transform().localScale(), glm::vec3(2.0f));
    Frames(8);  // into the shrink
    ASSERT_TRUE(e);
    float mid = e->transform().localScale().x;
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 2.0f);
    Frames(10);  // 1.34 s
    EXPECT_FALSE(e);
}

// This rule changes red, green and blue on the root and on child emitters alike, white ones
// included, and ignores the alpha of the colour passed in.
TEST_F(VfxTest, StartColourRecolourKeepsEachEmittersAlpha) {
    auto two =
        Tpl("Two",
            {{"name", "Two"},
             {"components", {{{"type", "FakeEmitter"}, {"start", {1, 1, 1, 0.5}}}}},
             {"children",
              {{{"name", "Inner"},
                {"components", {{{"type", "FakeEmitter"}, {"start", {0.2, 0.3, 0.4, 0.9}}}}}}}}});
    // The 0.1 alpha must show up nowhere: the root keeps its 0.5 and the child its 0.9.
    SceneObject* o = vfx->PlayVfxWithColorGM(two, {}, {1, 0, 0, 0}, 1, {1, 0, 0, 0.1f}, trash);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetComponent<FakeEmitter>()->start, glm::vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(o->Find("Inner")->GetComponent<FakeEmitter>()->start, glm::vec4(1, 0, 0, 0.9f));
}

// SetColorAll has two parts. A start colour that is white in red, green and blue stays, whatever
// its alpha; another start colour takes the new one but keeps its alpha. Gradient colour keys are
// recoloured in both cases, with times and alpha keys untouched.
TEST_F(VfxTest, FullRecolourLeavesWhiteStartsAndKeepsGradientTimesAndAlphas) {
    SceneObject* o = scene.CreateObject("Fx");
    auto* white = o->AddComponent<FakeEmitter>();
    white->start = {1, 1, 1, 0.3f};
    // A Gradient lists its colour keys first as colour and time, then its alpha keys as alpha and
    // time.
    white->gradient = {{{{1, 1, 0}, 0.0f}, {{0, 1, 1}, 0.6f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}}};
    auto* tinted = scene.CreateObject("Child", o)->AddComponent<FakeEmitter>();
    tinted->start = {0.5f, 0.5f, 0.5f, 1};
    // An alpha of 0.7 matches none of the emitters' values, so it would be noticed if it leaked
    // into a result.
    glm::vec4 blue(0.2f, 0.5f, 1.0f, 0.7f);
    VfxManager::SetColorAll(o, blue);

    EXPECT_EQ(white->start, glm::vec4(1, 1, 1, 0.3f));  // white stays white
    ASSERT_EQ(white->gradient.colorKeys.size(), 2u);
    // Gradient colour keys carry no alpha: the alpha keys keep theirs.
    EXPECT_EQ(white->gradient.colorKeys[0].color, glm::vec3(blue));
    EXPECT_EQ(white->gradient.colorKeys[1].color, glm::vec3(blue));
    EXPECT_EQ(white->gradient.colorKeys[1].time, 0.6f);
    ASSERT_EQ(white->gradient.alphaKeys.size(), 2u);
    EXPECT_EQ(white->gradient.alphaKeys[1].alpha, 0.0f);
    EXPECT_EQ(tinted->start, glm::vec4(0.2f, 0.5f, 1.0f, 1.0f));
    // An emitter without gradient keys gets none added; recolouring edits existing keys only.
    EXPECT_TRUE(tinted->gradient.colorKeys.empty());

    // SetColorMain takes one emitter instead of an object and has no exception for white: the
    // start turns green and keeps its 0.3 alpha.
    VfxManager::SetColorMain(white, {0, 1, 0, 1});
    EXPECT_EQ(white->start, glm::vec4(0, 1, 0, 0.3f));
}

// Engine particle systems take both recolour rules: new particles carry the start colour
// and the gradient, live ones follow the gradient at once.
TEST_F(VfxTest, RecolourRulesReachRealParticles) {
    // Five particles at time 0 with a lifetime range of 2 to 2 make the emitter predictable: one
    // frame is enough to have particles, and their age gives their place in the gradient.
    engine::Json burst = {{"type", "ParticleSystem"},
                          {"startColor", {0.9, 0.8, 0.1, 0.6}},
                          {"startLifetime", {2, 2}},
                          {"bursts", {{{"time", 0}, {"count", 5}}}}};
    // No startColor is given, so this emitter starts white, which is the case SetColorAll must
    // skip. Its gradient fades alpha from 1 to 0 over the particle's life.
    engine::Json faded = {
        {"type", "ParticleSystem"},
        {"startLifetime", {2, 2}},
        {"bursts", {{{"time", 0}, {"count", 5}}}},
        {"colorOverLifetimeEnabled", true},
        {"colorOverLifetime",
         {{"colorKeys", {{{"color", {1, 1, 0}}, {"time", 0}}, {{"color", {1, 0, 0}}, {"time", 1}}}},
          {"alphaKeys", {{{"alpha", 1}, {"time", 0}}, {{"alpha", 0}, {"time", 1}}}}}}};
    auto two = Tpl("Sparks", {{"name", "Sparks"},
                              {"components", {burst}},
                              {"children", {{{"name", "Glow"}, {"components", {faded}}}}}});
    // The alpha of 0.25 should be dropped: the first emitter keeps 0.6 from the template and the
    // second its default 1.
    glm::vec4 blue(0.18f, 0.48f, 1.0f, 0.25f);
    SceneObject* o = vfx->PlayVfxWithColorGM(two, {}, {1, 0, 0, 0}, 1, blue, trash);
    ASSERT_NE(o, nullptr);
    auto* tinted = o->GetComponent<engine::ParticleSystem>();
    auto* glow = o->Find("Glow")->GetComponent<engine::ParticleSystem>();
    EXPECT_EQ(tinted->startColor, glm::vec4(0.18f, 0.48f, 1.0f, 0.6f));
    EXPECT_EQ(glow->startColor, glm::vec4(0.18f, 0.48f, 1.0f, 1.0f));
    // The burst is emitted while the scene advances, so a frame must pass before there is a
    // particle to look at.
    Frames(1);
    ASSERT_GT(tinted->particleCount(), 0);
    EXPECT_EQ(tinted->ParticleColor(tinted->particles()[0]), glm::vec4(0.18f, 0.48f, 1.0f, 0.6f));

    glm::vec4 red(1.0f, 0.27f, 0.33f, 1.0f);
    // A second copy is played without a colour, so SetColorAll meets the template's own colours
    // and not the blue of the first copy.
    SceneObject* e = vfx->PlayVfx(two, {}, {1, 0, 0, 0}, 1);
    tinted = e->GetComponent<engine::ParticleSystem>();
    glow = e->Find("Glow")->GetComponent<engine::ParticleSystem>();
    VfxManager::SetColorAll(e, red);
    EXPECT_EQ(glow->startColor, glm::vec4(1.0f));  // white stays white
    EXPECT_EQ(tinted->startColor, glm::vec4(1.0f, 0.27f, 0.33f, 0.6f));
    ASSERT_EQ(glow->colorOverLifetime.colorKeys.size(), 2u);
    for (const auto& k : glow->colorOverLifetime.colorKeys)
        EXPECT_EQ(k.color, glm::vec3(red));
    EXPECT_EQ(glow->colorOverLifetime.colorKeys[1].time, 1.0f);
    ASSERT_EQ(glow->colorOverLifetime.alphaKeys.size(), 2u);
    EXPECT_EQ(glow->colorOverLifetime.alphaKeys[1].alpha, 0.0f);
    // Half-way through its life a particle shows the new colour with the old fade.
    Frames(51);
    // 51 frames are 1.02 s of a 2 s life, so the fade from 1 to 0 stands at about 0.49 to 0.5,
    // inside the 0.02 allowed below.
    ASSERT_GT(glow->particleCount(), 0);
    glm::vec4 c = glow->ParticleColor(glow->particles()[0]);
    EXPECT_NEAR(c.r, red.r, 1e-4f);
    EXPECT_NEAR(c.g, red.g, 1e-4f);
    EXPECT_NEAR(c.b, red.b, 1e-4f);
    EXPECT_NEAR(c.a, 0.5f, 0.02f);
}

// Plays the catalogue's effects by name and splits them by how they end: the lasting ones must
// still exist after 3 s, the others must have ended by themselves.
TEST_F(VfxTest, ShippedCatalogueHasEveryNameAndEffectsEndByThemselves) {
    SceneObject* cat = engine::Instantiate("Vfx/VfxCatalogue");
    ASSERT_NE(cat, nullptr);
    VfxManager* shipped = cat->GetComponent<VfxManager>();
    ASSERT_NE(shipped, nullptr);
    const char* lasting[] = {"SpeedTrail", "SlowTrail", "SpeedSmokeTrail", "SpinnerRush"};
    const char* ending[] = {"SmokeExplosion", "KaPow",        "Stun",          "NukeExplosion",
                            "PlayerExplode",  "EnemyExplode", "SpinnerCharge", "GroundShatter"};
    std::vector<engine::Ref<SceneObject>> stay, go;
    for (const char* n : lasting)
        stay.emplace_back(shipped->GetNPlayVfx(n, {}, {1, 0, 0, 0}, 1));
    for (const char* n : ending)
        go.emplace_back(shipped->GetNPlayVfx(n, {}, {1, 0, 0, 0}, 1));
    // A false Ref means the name was not found or nothing was played. The check stops the test
    // here because the loops below dereference these entries.
    for (auto& r : stay)
        ASSERT_TRUE(r);
    for (auto& r : go)
        ASSERT_TRUE(r);
    // These two take part in the fight, so their templates need a GroundShatter and a trigger
    // collider. They are instantiated directly, without a play call that would set up a side or an
    // end.
    for (const char* n : {"GroundShatter", "SpinnerRush"}) {
        auto t = shipped->GetTemplate(n);
        SceneObject* o = engine::Instantiate(*t, trash);
        EXPECT_NE(o->GetComponentInChildren<GroundShatter>(), nullptr) << n;
        auto* c = o->GetComponentInChildren<engine::Collider>();
        ASSERT_NE(c, nullptr) << n;
        EXPECT_TRUE(c->isTrigger) << n;
    }
    // Every effect is made of real emitters with loaded sprites, and shows particles.
    Frames(10);
    for (auto* list : {&stay, &go})
        for (auto& r : *list) {
            std::vector<engine::ParticleSystem*> systems;
            r->GetComponentsInChildren(systems);
            ASSERT_FALSE(systems.empty()) << r->name;
            // Particles are summed over the whole effect: one emitter may be empty after 0.2 s as
            // long as another has something to show.
            int live = 0;
            for (engine::ParticleSystem* p : systems) {
                live += p->particleCount();
                // An emitter may have no texture at all; one that has a texture must not have
                // fallen back to the placeholder.
                if (p->texture) {
                    EXPECT_FALSE(p->texture->isPlaceholder()) << r->name;
                }
            }
            EXPECT_GT(live, 0) << r->name;
        }
    Frames(140);  // 3 s in all
    // An ended effect is gone, or waits inactive in the catalogue's pool for its next play.
    for (auto& r : go)
        EXPECT_TRUE(!r || !r->activeInHierarchy()) << r->name;
    for (auto& r : stay)
        EXPECT_TRUE(r);
}

}  // namespace

// Self-ending effects are kept: an ended one waits inactive and its template's next play
// takes it back, as new (placement, colours, particles and timing) and without allocating.
TEST_F(VfxTest, EndedEffectsArePlayedAgainAsNewFromThePool) {
    SceneObject* cat = engine::Instantiate("Vfx/VfxCatalogue");
    VfxManager* shipped = cat->GetComponent<VfxManager>();
    ASSERT_NE(shipped, nullptr);
    auto stun = shipped->GetTemplate("Stun");
    engine::Ref<SceneObject> a =
        shipped->PlayVfxWithColorGM(stun, {1, 0, 0}, {1, 0, 0, 0}, 1, {1, 0, 0, 1}, trash);
    ASSERT_TRUE(a);
    SceneObject* stars = a->Find("Stars");
    ASSERT_NE(stars, nullptr);
    // The rotation as built is kept because the effect turns this child while it runs. The next
    // play from the pool has to put it back.
    const glm::quat built = stars->transform().localRotation();
    auto* star = a->Find("Stars/Star1")->GetComponent<engine::ParticleSystem>();
    EXPECT_EQ(glm::vec3(star->startColor), glm::vec3(1, 0, 0));
    Frames(30);
    EXPECT_GT(star->particleCount(), 0);
    EXPECT_LT(std::fabs(glm::dot(stars->transform().localRotation(), built)), 0.9999f);
    Frames(80);  // 2.2 s: past its 2 s
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->activeInHierarchy());
    // The count covers the effects the pool owns, playing or waiting: below it reads 2 while both
    // copies are running.
    EXPECT_EQ(shipped->PooledCount(), 1u);

    glm::quat rot = engine::EulerToQuat({0, 90, 0});
    SceneObject* b = nullptr;
    // The lambda covers the whole path of a play by name, from lookup to placement and restart.
    // With an ended instance waiting, none of it may touch the heap.
    const size_t made = testing_support::AllocationsDuring([&] {
        b = shipped->GetNPlayVfxCustomParent("Stun", {4, 5, 6}, rot, trash, 2);
    });
    EXPECT_EQ(made, 0u);
    ASSERT_EQ(b, a.Alive());
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_EQ(b->parent(), trash);
    EXPECT_NEAR(glm::distance(b->transform().position(), glm::vec3(4, 5, 6)), 0, 1e-4f);
    EXPECT_EQ(b->transform().localScale(), glm::vec3(2));
    EXPECT_GT(std::fabs(glm::dot(stars->transform().localRotation(), built)), 1 - 1e-6f);
    EXPECT_NE(glm::vec3(star->startColor), glm::vec3(1, 0, 0));  // the template's colour again
    // Particles of the earlier run must be cleared and the emitter restarted, so the count is 0
    // until the next frames emit.
    EXPECT_EQ(star->particleCount(), 0);
    EXPECT_TRUE(star->isPlaying());
    Frames(2);
    EXPECT_GT(star->particleCount(), 0);

    // A second play while the first runs makes another; both end on time.
    engine::Ref<SceneObject> c = shipped->GetNPlayVfx("Stun", {}, {1, 0, 0, 0}, 1);
    EXPECT_NE(c.Alive(), b);
    EXPECT_EQ(shipped->PooledCount(), 2u);
    // The first copy has already run 2 frames: 2 + 95 make 97 frames or 1.94 s, and 10 more make
    // 2.14 s. The second copy, started later, is then at 2.10 s and past its end too.
    Frames(95);
    EXPECT_TRUE(b->activeInHierarchy());  // 1.94 s of its 2 s
    Frames(10);
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_FALSE(c->activeInHierarchy());
    EXPECT_EQ(b->parent(), c->parent());  // both back in the pool
    EXPECT_NE(b->parent(), trash);

    // An effect whose parent dies with it leaves the pool; the next play makes a new one.
    SceneObject* hand = scene.CreateObject("Hand");
    // This play and the next take both waiting instances, so destroying the hand empties the pool,
    // and the count of 1 at the end belongs to the newly built effect alone.
    engine::Ref<SceneObject> d =
        shipped->GetNPlayVfxCustomParent("Stun", {}, {1, 0, 0, 0}, hand, 1);
    engine::Ref<SceneObject> e =
        shipped->GetNPlayVfxCustomParent("Stun", {}, {1, 0, 0, 0}, hand, 1);
    engine::Destroy(hand);
    Frames(1);
    EXPECT_FALSE(d);
    EXPECT_FALSE(e);
    SceneObject* f = shipped->GetNPlayVfx("Stun", {}, {1, 0, 0, 0}, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->activeInHierarchy());
    EXPECT_EQ(shipped->PooledCount(), 1u);

    // Effects that take part in the fight (a collider) are made new each time.
    engine::Ref<SceneObject> g =
        shipped->PlayVFXShatter(shipped->GetTemplate("GroundShatter"), {}, {1, 0, 0, 0}, 1, true);
    // 80 frames are 1.6 s. The Ref must then be false, which means the object was destroyed; an
    // effect put back in the pool would still be alive but inactive.
    Frames(80);
    EXPECT_FALSE(g);
}

// A level keeps effects ready: the reserved instances wait unwoken and play as built ones do.
TEST_F(VfxTest, ReservedEffectsWaitUnwokenAndPlayAsNew) {
    SceneObject* cat = engine::Instantiate("Vfx/VfxCatalogue");
    VfxManager* shipped = cat->GetComponent<VfxManager>();
    ASSERT_NE(shipped, nullptr);
    // Reserve returns how many instances of that name are kept after the call, not how many it
    // added.
    EXPECT_EQ(shipped->Reserve("Stun", 2), 2u);
    EXPECT_EQ(shipped->PooledCount(), 2u);
    EXPECT_EQ(shipped->Reserve("Stun", 1), 2u);  // never fewer than kept
    EXPECT_EQ(shipped->PooledCount(), 2u);
    // Only what can be kept: an effect with a collider, or an unknown name, is not reserved.
    EXPECT_EQ(shipped->Reserve("GroundShatter", 3), 0u);
    EXPECT_EQ(shipped->Reserve("NoSuchEffect", 3), 0u);
    EXPECT_EQ(shipped->PooledCount(), 2u);

    glm::quat rot = engine::EulerToQuat({0, 90, 0});
    SceneObject* first = shipped->GetNPlayVfxCustomParent("Stun", {4, 5, 6}, rot, trash, 2);
    SceneObject* second = shipped->GetNPlayVfx("Stun", {-1, 0, 2}, {1, 0, 0, 0}, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(shipped->PooledCount(), 2u);  // both from the reserve
    for (SceneObject* o : {first, second}) {
        EXPECT_TRUE(o->activeInHierarchy());
        EXPECT_EQ(o->parent(), trash);
    }
    EXPECT_NEAR(glm::distance(first->transform().position(), glm::vec3(4, 5, 6)), 0, 1e-4f);
    EXPECT_EQ(first->transform().localScale(), glm::vec3(2));
    auto* star = first->Find("Stars/Star1")->GetComponent<engine::ParticleSystem>();
    EXPECT_TRUE(star->isPlaying());
    // Taken from the reserve, the emitter is already playing but has emitted nothing until a frame
    // passes, just like a newly built one.
    EXPECT_EQ(star->particleCount(), 0);
    Frames(2);
    EXPECT_GT(star->particleCount(), 0);
    // They end on time like any kept effect; a third at once is built.
    SceneObject* third = shipped->GetNPlayVfx("Stun", {}, {1, 0, 0, 0}, 1);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(shipped->PooledCount(), 3u);
    // With the 2 frames before, the first two have run 112 frames or 2.24 s, past their 2 s.
    Frames(110);
    EXPECT_FALSE(first->activeInHierarchy());
    EXPECT_FALSE(second->activeInHierarchy());
}

TEST_F(VfxTest, KeptBurstsAllPlayingAtOnceAreDrawnWithoutGrowingAList) {
    // A level keeps a burst per balloon and makes room to draw them all: every burst at once
    // in view then grows none of the render lists.
    engine::NullBackend backend;
    engine::InstallRenderer(scene, backend);
    SceneObject* eye = scene.CreateObject("Camera");
    // Set back along z, so the bursts around the origin lie in front of the camera and get quads.
    eye->transform().SetPosition({0, 0, -12});
    eye->AddComponent<engine::Camera>();
    SceneObject* cat = engine::Instantiate("Vfx/VfxCatalogue");
    VfxManager* shipped = cat->GetComponent<VfxManager>();
    ASSERT_NE(shipped, nullptr);
    const int kept = 4;
    shipped->Reserve("PlayerExplode", kept);
    shipped->Reserve("EnemyExplode", kept);
    engine::RenderSystem& render = engine::RenderSystem::Of(scene);
    // Comes after both Reserve calls, because the room is made for the particle systems the scene
    // holds at this point.
    render.ReserveForScene();
    // One burst is drawn first so that there is a camera pass whose capacities can be recorded.
    shipped->GetNPlayVfx("PlayerExplode", {}, {1, 0, 0, 0}, 3);
    Frames(2);
    const engine::CameraPass& pass = render.lastFrame().cameras.at(0);
    const size_t quadRoom = pass.quads.capacity(), drawRoom = pass.transparent.capacity();
    // The address of the list's storage is kept: if the list had to grow it would move, so an
    // equal address later shows it did not.
    const auto* joined = engine::RenderWorld::Of(scene).particles.data();
    // Two seconds let the first burst end and go back to the pool. Were it still playing, the
    // fourth PlayerExplode below would need a new instance and the count would pass 8.
    Frames(100);
    for (int i = 0; i < kept; ++i) {
        // Spreads the four pairs along x at -1.5, -0.5, 0.5 and 1.5.
        const glm::vec3 at(static_cast<float>(i) - 1.5f, 0, 0);
        shipped->GetNPlayVfx("PlayerExplode", at, {1, 0, 0, 0}, 3);
        shipped->GetNPlayVfx("EnemyExplode", at + glm::vec3(0, 1, 0), {1, 0, 0, 0}, 3);
    }
    Frames(2);
    EXPECT_EQ(shipped->PooledCount(), static_cast<size_t>(2 * kept));
    const engine::CameraPass& busy = render.lastFrame().cameras.at(0);
    // The bound is 2 * 4 * 4 * 20 = 640 quads, a load heavy enough for the unchanged capacities to
    // mean something.
    EXPECT_GT(busy.quads.size(), static_cast<size_t>(2 * kept * 4 * 20));
    EXPECT_EQ(busy.quads.capacity(), quadRoom);
    EXPECT_EQ(busy.transparent.capacity(), drawRoom);
    EXPECT_EQ(engine::RenderWorld::Of(scene).particles.data(), joined);
    // Renders the same busy scene once more by itself, so the count holds the renderer's
    // allocations without those of the scene update.
    EXPECT_EQ(testing_support::AllocationsDuring([&] { render.RenderNow(); }), 0u);
}
