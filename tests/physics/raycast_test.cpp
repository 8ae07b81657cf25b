// Ray queries against colliders, and the scene raycaster that lets touches press 3D buttons.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/scene_raycaster.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"
#include "platform/ui/event_system.h"

using namespace engine;

namespace {

// A camera at the origin looking down +z over a small stage: a box in front of a larger
// one, a body whose shape is a child sphere, a trigger on layer 5.
class RaycastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetQuiet(true);
        device::SetScreenSize(1248, 2688);
        Input::Reset();
        auto* cam = scene.CreateObject("Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        front = Box("Front", {0, 0, 5}, glm::vec3(1));
        back = Box("Back", {0, 0, 10}, glm::vec3(3));
        body = scene.CreateObject("Body");
        body->transform().SetPosition({3, 0, 8});
        auto* rb = body->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        knob = scene.CreateObject("Knob", body);
        knob->AddComponent<SphereCollider>()->radius = 0.5f;
        trigger = scene.CreateObject("Trigger");
        trigger->transform().SetPosition({-3, 0, 8});
        trigger->SetLayer(5);
        auto* t = trigger->AddComponent<SphereCollider>();
        t->isTrigger = true;
        t->radius = 0.5f;
        scene.Frame(1.0 / 60.0);
    }
    void TearDown() override {
        EventSystem::SetSceneRaycaster(nullptr);
        Input::Reset();
        log::SetQuiet(false);
    }
    SceneObject* Box(const char* name, glm::vec3 at, glm::vec3 size) {
        SceneObject* o = scene.CreateObject(name);
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->size = size;
        return o;
    }
    SceneObject* Cast(glm::vec3 aim, uint32_t mask = 0xffffffffu, bool triggers = true,
                      RaycastHit* out = nullptr) {
        RaycastHit hit;
        bool ok = PhysicsWorld::Of(scene).Raycast({0, 0, 0}, aim, 100.0f, hit, mask, triggers);
        if (out) *out = hit;
        return ok ? &hit.collider->object() : nullptr;
    }

    Scene scene;
    Camera* camera = nullptr;
    SceneObject *front = nullptr, *back = nullptr, *body = nullptr, *knob = nullptr,
                *trigger = nullptr;
};

TEST_F(RaycastTest, NearestColliderAlongTheRayWins) {
    struct Case {
        glm::vec3 aim;
        const char* expected;  // null: a miss
    } cases[] = {
        {{0, 0, 5}, "Front"},     // the front box hides the back one
        {{0, 1.2f, 10}, "Back"},  // passes above the front box
        {{3, 0, 8}, "Knob"},      // a body's child shape reports its own object
        {{-3, 0, 8}, "Trigger"}, {{0, 5, 10}, nullptr}, {{0, 0, -5}, nullptr},  // behind the origin
    };
    for (const Case& c : cases) {
        SceneObject* o = Cast(c.aim);
        if (c.expected)
            EXPECT_EQ(o ? o->name : std::string("none"), c.expected) << c.aim.y;
        else
            EXPECT_EQ(o, nullptr) << c.aim.x << "," << c.aim.y << "," << c.aim.z;
    }
    RaycastHit hit;
    Cast({0, 0, 1}, 0xffffffffu, true, &hit);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
}

TEST_F(RaycastTest, TriggersAndLayersCanBeLeftOut) {
    EXPECT_EQ(Cast({-3, 0, 8}, 0xffffffffu, false), nullptr);
    EXPECT_EQ(Cast({-3, 0, 8}, ~(1u << 5)), nullptr);
    EXPECT_EQ(Cast({-3, 0, 8}, 1u << 5), trigger);
    EXPECT_EQ(Cast({0, 0, 5}, ~1u), nullptr);  // both boxes are on layer 0
}

TEST_F(RaycastTest, SeesObjectsMovedSinceTheLastStep) {
    front->transform().SetPosition({100, 0, 5});
    EXPECT_EQ(Cast({0, 0, 5}), back);
    front->SetActive(false);
    front->transform().SetPosition({0, 0, 5});
    EXPECT_EQ(Cast({0, 0, 5}), back);  // inactive colliders are out of the world
    front->SetActive(true);
    EXPECT_EQ(Cast({0, 0, 5}), front);
}

TEST_F(RaycastTest, DegenerateRaysHitNothing) {
    RaycastHit hit;
    auto& w = PhysicsWorld::Of(scene);
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, 0}, 100, hit));
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, 1}, 0, hit));
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, 1}, 2, hit));  // stops short of the front box
}

// Counts the presses and clicks that reach a 3D button.
class Pressable : public Component, public PointerHandler {
  public:
    void OnPointerDown(const PointerEventData& e) override {
        ++downs;
        target = e.target;
    }
    void OnPointerClick(const PointerEventData&) override { ++clicks; }
    int downs = 0, clicks = 0;
    SceneObject* target = nullptr;
};

TEST_F(RaycastTest, TouchesOverACollidersBoundsPressItsObjectAndTheFrontOneWins) {
    scene.CreateObject("Events")->AddComponent<EventSystem>();
    auto* frontButton = front->AddComponent<Pressable>();
    auto* backButton = back->AddComponent<Pressable>();
    auto* bodyButton = body->AddComponent<Pressable>();  // handler on the shape's parent
    InstallSceneRaycaster();
    auto tap = [&](glm::vec3 world) {
        glm::vec2 p(camera->WorldToScreenPoint(world));
        Input::QueuePointer(0, PointerAction::Down, p);
        scene.Frame(1.0 / 60.0);
        Input::QueuePointer(0, PointerAction::Up, p);
        scene.Frame(1.0 / 60.0);
    };
    tap({0, 0.4f, 5});  // inside the front box's outline, the back box behind it
    EXPECT_EQ(frontButton->clicks, 1);
    EXPECT_EQ(backButton->downs, 0);
    tap({0, -1.3f, 10});  // below the front box, on the back one
    EXPECT_EQ(backButton->clicks, 1);
    EXPECT_EQ(frontButton->downs, 1);
    tap({3, 0, 8});
    EXPECT_EQ(bodyButton->clicks, 1);
    EXPECT_EQ(bodyButton->target, knob);
    tap({0, 10, 10});  // sky
    EXPECT_EQ(frontButton->downs + backButton->downs + bodyButton->downs, 3);
}

}  // namespace
