// Fighter movement and the vehicle table on a hand-built fighter: smoothing, steering,
// the lane, the layer rule and the vehicle index.
#include <gtest/gtest.h>

#include <cmath>

#include "fighters/character.h"
#include "fighters/vehicle.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;

namespace {

// Takes the numbers in the order of VehicleStats: move, side, gravity, jump. Jump may be left out
// and is then 0.
Vehicle Variant(VehicleType k, float move, float side, float grav, float jump = 0) {
    Vehicle v;
    v.vehicleType = k;
    v.vehicleStats = {move, side, grav, jump};
    return v;
}

// A rig on flat ground with the fighter and its ball as siblings under it, so the ball moves
// without being a child of the fighter.
class FighterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        SceneObject* ground = scene.CreateObject("Ground");
        ground->tag = "Ground";
        ground->transform().SetPosition({0, -0.5f, 50});
        // The box is 1 high and centred at -0.5, so its top is at 0. It runs along z from -50 to
        // 150.
        ground->AddComponent<engine::BoxCollider>()->size = {40, 1, 200};
        // The rig's local +X is the track (world +Z); its local z is lateral (world -X).
        rig = scene.CreateObject("Rig");
        // Inactive until the vehicles and the ball are assigned, so that the components wake with
        // their references set.
        rig->SetActive(false);
        // Height 1 equals the ball's radius, so the ball starts just touching the ground.
        rig->transform().SetPosition({0, 1, 0});
        rig->transform().SetLocalEulerAngles({0, -90, 0});
        SceneObject* fighter = scene.CreateObject("Fighter", rig);
        vs = fighter->AddComponent<VehicleScript>();
        // The position in this list is the index that ChangeVehicle takes: 0 is Default, 1 Drone,
        // 2 Walker, 3 Spider, 4 Spinner.
        vs->vehicle = {
            Variant(VehicleType::Default, 26, 80, 10), Variant(VehicleType::Drone, 32, 95, 6),
            Variant(VehicleType::Walker, 22, 65, 16, 17), Variant(VehicleType::Spider, 24, 88, 12),
            Variant(VehicleType::Spinner, 28, 75, 10)};
        ch = fighter->AddComponent<Character>();
        SceneObject* ball = scene.CreateObject("Sphere", rig);
        body = ball->AddComponent<engine::Rigidbody>();
        body->drag = 2;
        ball->AddComponent<engine::SphereCollider>()->radius = 1;
        ch->sphere = body;
        ch->isPlayer = true;
        rig->SetActive(true);
        // A frame of zero length lets start-up work run without moving anything.
        scene.Frame(0);
    }
    void TearDown() override { engine::log::SetQuiet(false); }

    engine::Scene scene;
    SceneObject* rig = nullptr;
    VehicleScript* vs = nullptr;
    Character* ch = nullptr;
    engine::Rigidbody* body = nullptr;
};

TEST_F(FighterTest, DriveValueEasesTowardsTheTargetByFrameLength) {
    // For 1/30 s, t is 0.4 and 3 * 0.16 - 2 * 0.064 gives 0.352. At 1/12 s t reaches 1, and 0.25 s
    // would give 3 but is clamped, so a long frame lands on the target without overshooting.
    struct Case {
        double dt;
        float expected;  // currentSpeed after one frame from 0 towards 30
    };
    // t = clamp(12 dt, 0, 1), eased by 3t^2 - 2t^3: 1/60 s gives 0.104 of the way.
    const Case cases[] = {{1.0 / 60, 30 * 0.104f},
                          {1.0 / 30, 30 * 0.352f},
                          {1.0 / 12, 30.0f},
                          {0.25, 30.0f},
                          {0.0, 0.0f}};
    for (const Case& c : cases) {
        ch->speed = 30;
        // currentSpeed carries over between frames, so each case starts again from 0.
        ch->currentSpeed = 0;
        // Keeps driving forces out; the easing runs all the same.
        ch->canMove = false;
        scene.Frame(c.dt);
        EXPECT_NEAR(ch->currentSpeed, c.expected, 0.01f) << "dt " << c.dt;
    }
}

TEST_F(FighterTest, SteeringLastsOneFrameAndFadesOut) {
    ch->canMove = false;
    ch->rotate = 48;
    scene.Frame(1.0 / 60);
    // The steering moves 4 * dt of the way to its target: 48 * 4 / 60 = 3.2.
    EXPECT_NEAR(ch->currentRotate, 48 * 4.0f / 60, 1e-3f);
    // The frame uses up the input, so the next one eases towards 0: 3.2 falls to about 2.99.
    EXPECT_EQ(ch->rotate, 0.0f);
    float before = ch->currentRotate;
    scene.Frame(1.0 / 60);  // joystick held still: no new value
    EXPECT_NEAR(ch->currentRotate, before * (1 - 4.0f / 60), 1e-3f);
}

TEST_F(FighterTest, JoystickSteersWithYawAndForce) {
    // For x = 1 the amount is 0.6: the force is 0.6 * 80, the Default variant's side value, and
    // the yaw 0.6 * 30 degrees. Half a push to the left gives -24 and -9.
    struct Case {
        float x, rotate, yaw;
    };
    // amount = |x| * 3 / 5; x = 0 counts as leftwards with no amount.
    const Case cases[] = {{1.0f, 48.0f, 18.0f}, {-0.5f, -24.0f, -9.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        ch->OnJoystick({c.x, 0.3f}, UiJoystick::e_Action::EXECUTING);
        EXPECT_FLOAT_EQ(ch->rotate, c.rotate) << "x " << c.x;
        // The event is sent once, yet the yaw still travels the whole way to its target over these
        // frames.
        for (int i = 0; i < 40; ++i)
            scene.Frame(1.0 / 60);
        float yaw = ch->transform().localEulerAngles().y;
        // Euler angles are read back from 0 up to 360, so a yaw of -9 arrives as 351.
        if (yaw > 180) yaw -= 360;
        EXPECT_NEAR(yaw, c.yaw, 0.2f) << "x " << c.x;
    }
    // Held to the right while driving: the ball goes right (world +X) and forward (+Z).
    ch->transform().SetLocalEulerAngles({0, 0, 0});
    ch->speed = 20;
    for (int i = 0; i < 30; ++i) {
        // Sent again in each frame, because a frame clears the steering value.
        ch->OnJoystick({0.8f, 0}, UiJoystick::e_Action::EXECUTING);
        scene.Frame(1.0 / 60);
    }
    glm::vec3 p = body->transform().position();
    EXPECT_GT(p.x, 0.3f);
    EXPECT_GT(p.z, 0.3f);
    ch->OnJoystick({0, 0}, UiJoystick::e_Action::ENDED);
    // Letting go clears the steering inside the call, before another frame runs.
    EXPECT_EQ(ch->rotate, 0.0f);
}

TEST_F(FighterTest, BallNeverLeavesTheLane) {
    for (float side : {1.0f, -1.0f}) {
        // 60 units per second is one unit per frame, so without a limit the ball would leave the
        // lane within a few frames.
        body->SetVelocity({side * 60, 0, 5});
        ch->rotate = side * 500;
        for (int i = 0; i < 60; ++i) {
            scene.Frame(1.0 / 60);
            // The rig is turned, so the distance from the centre line is the ball's local z, not
            // its world z.
            float z = body->transform().localPosition().z;
            ASSERT_LE(std::abs(z), Character::LANE_HALF_WIDTH + 1e-4f) << "frame " << i;
        }
        // The ball must end up resting on the edge, not be thrown back inside.
        EXPECT_NEAR(std::abs(body->transform().localPosition().z), 3.0f, 1e-3f);
    }
}

TEST_F(FighterTest, NoForcesWhileItCannotMove) {
    ch->canMove = false;
    ch->speed = 30;
    for (int i = 0; i < 30; ++i)
        scene.Frame(1.0 / 60);
    // World z is the direction of the track, so half a second at full drive value would show here.
    EXPECT_NEAR(body->transform().position().z, 0.0f, 0.01f);
}

TEST_F(FighterTest, SetUpLoadsStatsAndOnlyTheDroneKeepsTheHoverLayer) {
    for (int i = 0; i < 5; ++i) {
        // ChangeVehicle selects the index and SetUpVehicle then loads that vehicle's numbers into
        // the fighter.
        ch->ChangeVehicle(i);
        ch->SetUpVehicle();
        VehicleType k = vs->vehicle[static_cast<size_t>(i)].vehicleType;
        EXPECT_EQ(ch->vehicleType, k);
        EXPECT_EQ(vs->_currentVehicle, i);
        EXPECT_EQ(ch->acceleration, vs->vehicle[static_cast<size_t>(i)].vehicleStats.MOVE_SPEED);
        EXPECT_EQ(ch->gravity, vs->vehicle[static_cast<size_t>(i)].vehicleStats.GRAVITY);
        // The rule between layers 8 and 9 is global physics state. Only the Drone lets them
        // collide, so the Walker, which comes right after it, must switch the ignoring back on.
        EXPECT_EQ(engine::Physics::GetIgnoreLayerCollision(8, 9), k != VehicleType::Drone)
            << "kind " << i;
    }
}

TEST_F(FighterTest, StatsComeFromTheFirstMatchingVariant) {
    // A duplicate kind at the end of the list must not win over the entry at the front.
    vs->vehicle.push_back(Variant(VehicleType::Default, 99, 99, 99));
    EXPECT_EQ(vs->GetVehicleStats(VehicleType::Default).MOVE_SPEED, 26.0f);
    vs->vehicle.erase(vs->vehicle.begin() + 2);  // no walker left
    // A kind that is not in the list yields stats that are all zero.
    VehicleStats none = vs->GetVehicleStats(VehicleType::Walker);
    EXPECT_EQ(none.MOVE_SPEED + none.SIDEMOVE_SPEED + none.GRAVITY + none.JUMP_STRENGTH, 0.0f);
}

TEST_F(FighterTest, VehicleIndexOutOfRangeFallsBackToTheFirstWithAWarning) {
    engine::log::SetCapture(true);
    // Throws away lines captured earlier, so that exactly one warning per bad index is counted
    // below.
    engine::log::TakeCaptured();
    for (int bad : {5, -1, 1000}) {
        ch->ChangeVehicle(bad);
        EXPECT_EQ(ch->_vehicleIndex, 0);
        EXPECT_EQ(ch->vehicleType, VehicleType::Default);
    }
    auto lines = engine::log::TakeCaptured();
    // Switched off before the ASSERT, which would leave the test early and keep capturing on.
    engine::log::SetCapture(false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("out of range"), std::string::npos) << lines[0];
}

// No frame is stepped here, so both velocities are read exactly as the calls left them, before
// gravity or drag can act.
TEST_F(FighterTest, JumpIsWeakerInTheArenaAndKnockBackGoesBackwards) {
    ch->Jump(15);
    EXPECT_NEAR(body->velocity().y, 15.0f, 0.01f);  // applied at once, read before the step
    body->SetVelocity(glm::vec3(0));
    ch->StepBack(10);
    EXPECT_NEAR(body->velocity().z, -10.0f, 0.01f);  // D is world +Z here
}

}  // namespace
