// Virtual cameras: priorities, blends, follow and look-at damping, noise.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/assets/template.h"
#include "platform/scene/scene.h"
#include "platform/vcam/virtual_camera.h"
#include "test_support.h"

using namespace engine;

namespace {

// One simulated frame is 20 ms, so 50 frames make a second and the 0.8 s blend takes 40 frames.
// The frame counts below rest on this value.
constexpr double kDt = 0.02;

// The brain sits on the main camera's object and writes the chosen view into that object's
// transform. Virtual cameras sit on their own objects, so a test changes those, runs frames, and
// reads the outcome through Shown().
class VcamTest : public ::testing::Test {
  protected:
    VcamTest() {
        SceneObject* cam = scene.CreateObject("MainCamera");
        brain = cam->AddComponent<CameraBrain>();
    }
    // Writes the priority field directly instead of calling SetPriority, so cameras made here with
    // equal priority rank by creation order. The position is set before the component exists.
    VirtualCamera* Vcam(const std::string& name, int priority, glm::vec3 pos) {
        SceneObject* o = scene.CreateObject(name);
        o->transform().SetPosition(pos);
        auto* v = o->AddComponent<VirtualCamera>();
        v->priority = priority;
        return v;
    }
    void Frames(int n) { testing_support::Frames(scene, n, kDt); }
    glm::vec3 Shown() const { return brain->transform().position(); }

    Scene scene;
    CameraBrain* brain = nullptr;
};

TEST_F(VcamTest, HighestPriorityIsShownAndTiesGoToTheLastRaised) {
    VirtualCamera* a = Vcam("A", 10, {1, 0, 0});
    VirtualCamera* b = Vcam("B", 12, {2, 0, 0});
    VirtualCamera* c = Vcam("C", 12, {3, 0, 0});
    Frames(1);
    EXPECT_EQ(brain->liveCamera(), c);       // enabled after b
    EXPECT_EQ(Shown(), glm::vec3(3, 0, 0));  // the first shot cuts
    // The value is already 12, yet the call still counts as raising b and puts it ahead of c.
    b->SetPriority(12);
    Frames(1);
    EXPECT_EQ(brain->liveCamera(), b);
    // Two ways to withdraw a camera: deactivating its object and disabling just the component.
    // Both leave a, with the lowest priority, as the remaining choice.
    b->object().SetActive(false);
    c->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(brain->liveCamera(), a);
}

// With t = elapsed / 0.8, the weight is t * t * (3 - 2t). Ten frames are 0.2 s, so t = 0.25 and
// the weight is 0.0625 * 2.5 = 0.15625.
struct BlendPoint {
    int frames;    // frames after the change
    float weight;  // share of the new camera
};

class Blends : public VcamTest, public ::testing::WithParamInterface<BlendPoint> {};

TEST_P(Blends, EaseInAndOutOverPointEightSeconds) {
    VirtualCamera* from = Vcam("From", 10, {0, 0, 0});
    VirtualCamera* to = Vcam("To", 5, {10, 0, 0});
    // Lets the opening cut to the first camera pass, so that the later change is a blend and not
    // another first shot.
    Frames(2);
    to->SetPriority(20);
    Frames(1);  // the change is seen: weight 0
    EXPECT_EQ(Shown(), glm::vec3(0, 0, 0));
    Frames(GetParam().frames);
    // The cameras stand at x = 0 and x = 10, so x reads the weight directly: 1.5625 after ten
    // frames.
    EXPECT_NEAR(Shown().x, 10 * GetParam().weight, 1e-3f);
    // The live camera is the one being blended to, even while the picture still shows a mix.
    EXPECT_EQ(brain->liveCamera(), to);
    EXPECT_EQ(brain->blending(), GetParam().weight < 1);
    (void)from;
}

// Smoothstep of elapsed / 0.8 s.
INSTANTIATE_TEST_SUITE_P(Curve, Blends,
                         ::testing::Values(BlendPoint{10, 0.15625f}, BlendPoint{20, 0.5f},
                                           BlendPoint{30, 0.84375f}, BlendPoint{40, 1.0f},
                                           BlendPoint{60, 1.0f}));

TEST_F(VcamTest, ChangeDuringABlendStartsFromWhereItWas) {
    Vcam("A", 10, {0, 0, 0});
    VirtualCamera* b = Vcam("B", 5, {10, 0, 0});
    VirtualCamera* c = Vcam("C", 5, {0, 10, 0});
    Frames(1);
    b->SetPriority(20);
    // One frame that sees the change at weight 0, then 20 frames of blend: 0.4 s of 0.8 s gives
    // weight 0.5.
    Frames(21);  // halfway: x = 5
    glm::vec3 mid = Shown();
    EXPECT_NEAR(mid.x, 5, 1e-3f);
    c->SetPriority(30);
    Frames(1);
    EXPECT_NEAR(glm::distance(Shown(), mid), 0, 1e-4f);  // no jump
    // Forty more frames complete the second blend. The exact comparison that follows requires the
    // end pose itself, with no interpolation remainder.
    Frames(40);
    EXPECT_EQ(Shown(), glm::vec3(0, 10, 0));
}

TEST_F(VcamTest, ABlendAroundTheTargetKeepsItInThePicture) {
    // A view in front of the rider looking back at it, then one behind and above it looking
    // ahead: a straight blend passes over the rider and looks away from it half-way.
    SceneObject* rider = scene.CreateObject("Rider");
    VirtualCamera* front = Vcam("Front", 15, {0, 0, 0});
    front->Follow(rider);
    front->LookAt(rider);
    front->followOffset = {3.5f, 2.8f, 7.5f};
    VirtualCamera* behind = Vcam("Behind", 10, {0, 0, 0});
    behind->Follow(rider);
    behind->followOffset = {0, 9, -11};
    // From the offset (0, 9, -11) the rider lies about 39 degrees below the horizon. A 30 degree
    // downward pitch leaves it about 9 degrees off the axis, so the end view itself is well inside
    // the limit.
    behind->transform().SetLocalEulerAngles({30, 0, 0});
    // The straight blend runs first as a control: it must lose the rider, or the second pass would
    // prove nothing.
    for (bool around : {false, true}) {
        SCOPED_TRACE(around);
        brain->blendAroundTarget = around;
        front->SetPriority(15);
        // 1.2 s is longer than a blend, so the return to the front view has ended before the next
        // change is measured.
        Frames(60);
        front->SetPriority(2);
        float worst = 1.0f;
        // Samples the blend frame by frame, since the rider could leave the picture in the middle
        // while both ends look right. The smallest cosine is the widest angle off the axis.
        for (int i = 0; i < 40; ++i) {
            Frames(1);
            glm::vec3 to = glm::normalize(rider->transform().position() - Shown());
            glm::vec3 fwd = brain->transform().rotation() * glm::vec3(0, 0, 1);
            worst = std::min(worst, glm::dot(to, fwd));
        }
        // cos 30 degrees: inside a 60-degree lens.
        if (around)
            EXPECT_GT(worst, 0.866f);
        else
            EXPECT_LT(worst, 0.866f) << "the straight blend loses the rider";
    }
}

TEST_F(VcamTest, FollowAppliesOffsetAndDamping) {
    SceneObject* target = scene.CreateObject("Target");
    VirtualCamera* v = Vcam("V", 10, {0, 0, 0});
    v->Follow(target);
    v->followOffset = {0, 2, -4};
    v->followDamping = {0, 1, 0};  // only the height lags, 99% in one second
    Frames(1);
    EXPECT_EQ(Shown(), glm::vec3(0, 2, -4));  // the first update snaps
    target->transform().SetPosition({5, 10, 5});
    Frames(50);
    glm::vec3 p = Shown();
    EXPECT_NEAR(p.x, 5, 1e-4f);
    EXPECT_NEAR(p.z, 1, 1e-4f);
    // The wanted height moves from 2 to 12, a gap of 10. After 50 frames, one second, 1% of it is
    // left, so y is about 11.9. The undamped x and z have arrived fully.
    EXPECT_NEAR(p.y, 12 - 10 * 0.01f, 1e-2f);
    EXPECT_LT(p.y, 12);

    v->offsetInTargetSpace = true;
    v->followDamping = glm::vec3(0);
    // The offset (0, 2, -4) becomes (-4, 2, 0), and added to the target at (5, 10, 5) it gives (1,
    // 12, 5). Damping was cleared so that one frame is enough.
    target->transform().SetEulerAngles({0, 90, 0});  // the offset's -Z turns to -X
    Frames(1);
    EXPECT_NEAR(glm::distance(Shown(), glm::vec3(1, 12, 5)), 0, 1e-4f);
}

TEST_F(VcamTest, LookAtTurnsTheCameraToTheTarget) {
    SceneObject* target = scene.CreateObject("Enemy");
    target->transform().SetPosition({10, 0, 10});
    VirtualCamera* v = Vcam("V", 10, {0, 0, 0});
    v->LookAt(target);
    v->lookAtOffset = {0, 1, 0};
    Frames(1);
    glm::vec3 fwd = brain->transform().forward();
    glm::vec3 want = glm::normalize(glm::vec3(10, 1, 10));
    EXPECT_GT(glm::dot(fwd, want), 0.9999f);
    // Without roll, the up vector's height is the cosine of the pitch, here about 0.9975. Roll
    // would make it smaller.
    EXPECT_NEAR(brain->transform().up().y, std::sqrt(1 - want.y * want.y), 1e-3f);  // no roll
}

TEST_F(VcamTest, NoiseShakesTheOutputOnlyWhileItsGainsAreSet) {
    VirtualCamera* v = Vcam("V", 10, {0, 5, 0});
    CameraNoise* n = v->object().AddComponent<CameraNoise>();
    // An amplitude alone must not move the picture while the gains are untouched.
    n->positionAmplitude = {0.5f, 0.5f, 0};
    Frames(5);
    EXPECT_EQ(Shown(), glm::vec3(0, 5, 0));
    n->amplitudeGain = 2;
    n->frequencyGain = 3;
    float largest = 0, largestStep = 0;
    glm::vec3 last = Shown();
    for (int i = 0; i < 200; ++i) {
        Frames(1);
        glm::vec3 off = Shown() - glm::vec3(0, 5, 0);
        largest = std::max(largest, glm::length(off));
        largestStep = std::max(largestStep, glm::distance(Shown(), last));
        last = Shown();
    }
    EXPECT_GT(largest, 0.05f);
    // Amplitude 0.5 times gain 2 allows 1 unit on x and on y, so the longest possible offset is
    // the diagonal, about 1.414.
    EXPECT_LE(largest, std::sqrt(2.0f) * 0.5f * 2 + 1e-4f);
    EXPECT_LT(largestStep, largest);                           // smooth, not a jitter
    EXPECT_EQ(v->transform().position(), glm::vec3(0, 5, 0));  // the node stays put
    n->amplitudeGain = 0;
    n->frequencyGain = 0;
    Frames(1);
    EXPECT_EQ(Shown(), glm::vec3(0, 5, 0));
}

}  // namespace

namespace {

// Builds the camera from JSON and checks that the fields land on the component, including object
// references and the link to the noise component beside it.
TEST(VcamFields, TemplateFieldsReachTheCamera) {
    Scene scene;
    Json node = Json::parse(R"({
        "name": "Arena", "children": [{"name": "Target"}],
        "components": [
            {"type": "VirtualCamera", "priority": 7, "follow": "#Target", "lookAt": "#Target",
             "followOffset": [1, 2, 3], "offsetInTargetSpace": true, "followDamping": [0, 1, 2],
             "lookAtOffset": [0, 1, 0], "lookAtDamping": 0.1, "fieldOfView": 40},
            {"type": "CameraNoise", "amplitudeGain": 0.5, "frequencyGain": 2, "frequency": 3,
             "positionAmplitude": [0.1, 0.2, 0.3], "rotationAmplitude": [1, 2, 3]}
        ]})");
    SceneObject* o = InstantiateJson(node, "Test/Arena");
    auto* v = o->GetComponent<VirtualCamera>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->priority, 7);
    // "#Target" must resolve to the child object of that name, although the component naming it
    // belongs to the parent.
    EXPECT_EQ(v->follow.Alive(), o->Find("Target"));
    EXPECT_EQ(v->lookAt.Alive(), o->Find("Target"));
    EXPECT_EQ(v->followOffset, glm::vec3(1, 2, 3));
    EXPECT_TRUE(v->offsetInTargetSpace);
    EXPECT_EQ(v->followDamping, glm::vec3(0, 1, 2));
    EXPECT_EQ(v->lookAtOffset, glm::vec3(0, 1, 0));
    EXPECT_EQ(v->lookAtDamping, 0.1f);
    EXPECT_EQ(v->fieldOfView, 40.0f);
    ASSERT_NE(v->noise(), nullptr);
    EXPECT_EQ(v->noise()->amplitudeGain, 0.5f);
    EXPECT_EQ(v->noise()->frequency, 3.0f);
    EXPECT_EQ(v->noise()->rotationAmplitude, glm::vec3(1, 2, 3));
}

}  // namespace
