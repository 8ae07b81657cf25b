/*
 * Drives the scenery animation components through simulated frames and checks the texture offsets
 * and rotations they leave behind. A test builds a small scene, attaches one component, sets its
 * public fields, advances the clock with testing_support::Frames and compares the result with
 * speed times elapsed time. The tread and wheel tests share one table of moves, so both components
 * are held to the same direction rule. Fields have to be set before the first Frames call, since
 * that is when the components start.
 */
#include <gtest/gtest.h>

#include "platform/render/renderer.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "scenery/scenery_animators.h"
#include "test_support.h"

namespace {

using popjoust::PropellersRotate;
using popjoust::ScrollOffsetTexture;
using popjoust::UVMoving;
using popjoust::UVscroll;
using popjoust::WheelsRotate;

// Passing false leaves mainTexture null, which is how the tests build a material that the texture
// scrollers have to skip.
std::shared_ptr<engine::Material> Textured(bool withTexture = true) {
    auto m = std::make_shared<engine::Material>();
    if (withTexture) m->mainTexture = std::make_shared<engine::Texture>(4, 4);
    return m;
}

// The position of a material in mats is its slot number, which Offset and materialId refer to
// later. The object stays owned by the scene, so the returned pointer must not outlive s.
engine::MeshRenderer* Renderer(engine::Scene& s,
                               std::vector<std::shared_ptr<engine::Material>> mats) {
    auto* o = s.CreateObject("Plane");
    o->AddComponent<engine::MeshFilter>()->shape = engine::PrimitiveShape::Plane;
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->materials = std::move(mats);
    return r;
}

// Reads whatever the slot holds now. Once a component has given the renderer its own copy of a
// material, this shows the copy's offset and not that of the material first passed in.
glm::vec2 Offset(engine::Renderer* r, int i) {
    return r->sharedMaterial(i)->GetTextureOffset("_MainTex");
}

TEST(UVscroll, OffsetFollowsTheGameTimeOnItsMaterialOnly) {
    engine::Scene s;
    auto water = Textured(), sand = Textured();
    auto* r = Renderer(s, {sand, water});
    // Uses the very same two materials as r, so an offset written to the shared material would
    // show up here as well.
    auto* other = Renderer(s, {sand, water});
    auto* scroll = r->object().AddComponent<UVscroll>();
    scroll->materialId = 1;
    scroll->scrollSpeedX = 0.5f;
    scroll->scrollSpeedY = -0.25f;
    testing_support::Frames(s, 30, 0.05);  // 1.5 s
    float t = static_cast<float>(s.clock().time());
    EXPECT_NEAR(t, 1.5f, 1e-4f);
    // The offset is speed times total game time, not a sum of steps: 0.5 * 1.5 gives 0.75 for x
    // and -0.25 * 1.5 gives -0.375 for y.
    EXPECT_NEAR(Offset(r, 1).x, 0.5f * t, 1e-5f);
    EXPECT_NEAR(Offset(r, 1).y, -0.25f * t, 1e-5f);
    EXPECT_EQ(Offset(r, 0), glm::vec2(0.0f));
    EXPECT_EQ(Offset(other, 1), glm::vec2(0.0f)) << "the shared material is left alone";
    EXPECT_EQ(water->mainTextureOffset, glm::vec2(0.0f));
    // A slot the renderer does not have changes nothing.
    scroll->materialId = 7;
    testing_support::Frames(s, 2, 0.05);
    // The clock has reached 1.6 s, which would give 0.8 if slot 1 were still driven. The offset
    // stays at the 0.75 it had when materialId changed.
    EXPECT_NEAR(Offset(r, 1).x, 0.75f, 1e-5f);
}

TEST(ScrollOffsetTexture, MovesEveryTexturedMaterialBySpeedTimesDelta) {
    engine::Scene s;
    auto* r = Renderer(s, {Textured(), Textured(false), Textured()});
    auto* scroll = r->object().AddComponent<ScrollOffsetTexture>();
    scroll->_meshRenderer = r;
    scroll->_speedX = 0.2f;
    scroll->_speedY = 1.0f;
    // Start runs before the first update, so each of the eleven frames moves the textures.
    testing_support::Frames(s, 11, 0.1);
    // Three materials went in but one has no texture, so the component collects two. Indexes into
    // _materials therefore do not match the renderer's slots: slot 2 is the second entry.
    ASSERT_EQ(scroll->_materials.size(), 2u);
    EXPECT_FALSE(scroll->_isMaterialsEmpty);
    glm::vec2 moved = Offset(r, 0);
    // Eleven frames of 0.1 s make 1.1 s, so y moves 1.1 and x moves 0.22.
    EXPECT_NEAR(moved.y, 1.0f * 1.1f, 1e-4f);
    EXPECT_NEAR(moved.x, 0.2f * 1.1f, 1e-4f);
    EXPECT_EQ(Offset(r, 2), moved);
    EXPECT_EQ(Offset(r, 1), glm::vec2(0.0f));
}

TEST(ScrollOffsetTexture, WithoutTexturesItDoesNothing) {
    engine::Scene s;
    auto* r = Renderer(s, {Textured(false)});
    auto* scroll = r->object().AddComponent<ScrollOffsetTexture>();
    scroll->_meshRenderer = r;
    testing_support::Frames(s, 5, 0.1);
    EXPECT_TRUE(scroll->_isMaterialsEmpty);
    EXPECT_EQ(Offset(r, 0), glm::vec2(0.0f));
}

// The tread and wheel rules: a move above 0.01 units turns them, along the base's forward
// axis positively and backwards negatively; smaller moves do nothing.
struct MoveCase {
    const char* what;
    float baseYaw;   // RotationBase's turn about y
    glm::vec3 step;  // world move per frame
    float sign;      // expected direction, 0 for none
};
// Direction comes from the move against the base's forward axis. At yaw 180 forward points to -z,
// so a step of -0.5 in z counts as positive. A sideways step is at right angles to forward and
// falls on the positive side. The last step, 0.009, stays under the 0.01 threshold.
const MoveCase kMoves[] = {
    {"forwards", 0, {0, 0, 0.5f}, 1},
    {"backwards", 0, {0, 0, -0.5f}, -1},
    {"forwards of a turned base", 180, {0, 0, -0.5f}, 1},
    {"sideways counts as forwards", 0, {0.5f, 0, 0}, 1},
    {"standing still", 0, {0, 0, 0.009f}, 0},
};

class Movement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Movement, ScrollsTheTread) {
    const MoveCase& c = GetParam();
    engine::Scene s;
    auto* r = Renderer(s, {Textured()});
    auto* base = s.CreateObject("Base");
    base->transform().SetEulerAngles({0, c.baseYaw, 0});
    auto* vehicle = s.CreateObject("Vehicle");
    auto* tread = r->object().AddComponent<UVMoving>();
    tread->MainObject = vehicle;
    tread->RotationBase = base;
    tread->scrollSpeed = 2.0f;
    // Without this frame the first measured move would be compared with an OldPosition that has
    // not been set from the vehicle.
    testing_support::Frames(s, 1, 0.1);  // settles OldPosition at the start
    float before = r->material(0)->GetTextureOffset("_MainTex").y;
    for (int i = 0; i < 5; ++i) {
        vehicle->transform().Translate(c.step, engine::Space::World);
        testing_support::Frames(s, 1, 0.1);
    }
    float after = r->material(0)->GetTextureOffset("_MainTex").y;
    // Five frames of 0.1 s at speed 2 scroll the tread by 1.0, whatever the length of the step:
    // distance decides whether and which way it turns, not how fast.
    EXPECT_NEAR(after - before, c.sign * 5 * 0.1f * 2.0f, 1e-4f) << c.what;
    // OldPosition follows the vehicle even in the standing still case, so moves below the
    // threshold do not add up over frames until they pass it.
    EXPECT_EQ(tread->OldPosition, vehicle->transform().position());
}

TEST_P(Movement, TurnsTheWheels) {
    const MoveCase& c = GetParam();
    engine::Scene s;
    auto* base = s.CreateObject("Base");
    base->transform().SetEulerAngles({0, c.baseYaw, 0});
    auto* car = s.CreateObject("Car");
    auto* wheels = car->AddComponent<WheelsRotate>();
    wheels->SpeedRotate = 100.0f;
    wheels->RotationBase = base;
    engine::SceneObject* w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = s.CreateObject("Wheel", car);
    wheels->Wheel_Front_L = w[0];
    wheels->Wheel_Front_R = w[1];
    wheels->Wheel_Back_L = w[2];
    // The fourth wheel is missing: the others still turn.
    testing_support::Frames(s, 1, 0.1);
    for (int i = 0; i < 3; ++i) {
        car->transform().Translate(c.step, engine::Space::World);
        testing_support::Frames(s, 1, 0.1);
    }
    // Three frames of 0.1 s at 100 degrees a second about the wheel's own x.
    glm::quat want = engine::AngleAxis(c.sign * 30.0f, {1, 0, 0});
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 instead of the components.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(std::abs(glm::dot(w[i]->transform().localRotation(), want)), 1.0f, 1e-5f)
            << c.what;
    // The fourth wheel was never assigned to the component, so it keeps the identity rotation; glm
    // takes w first.
    EXPECT_EQ(w[3]->transform().localRotation(), glm::quat(1, 0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, Movement, ::testing::ValuesIn(kMoves));

TEST(PropellersRotate, TurnsAboutItsOwnUpAxis) {
    engine::Scene s;
    auto* p = s.CreateObject("Propeller");
    p->transform().SetLocalEulerAngles({30, 0, 0});  // tilted: its own up is not the world's
    p->AddComponent<PropellersRotate>()->SpeedRotate = 90.0f;
    testing_support::Frames(s, 10, 0.05);
    // Multiplying on the right applies the spin in the tilted frame: 10 frames of 0.05 s at 90
    // degrees a second are 45 degrees about the propeller's own y. The reverse order would spin it
    // about the parent's y.
    glm::quat want = engine::EulerToQuat({30, 0, 0}) * engine::AngleAxis(45.0f, {0, 1, 0});
    EXPECT_NEAR(std::abs(glm::dot(p->transform().localRotation(), want)), 1.0f, 1e-5f);
}

}  // namespace
