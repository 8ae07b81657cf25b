// The camera rig: which view is live after each switch, the arena placement, the shake.
#include <gtest/gtest.h>

#include "core/cam.h"
#include "core/game.h"
#include "core/map.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;
using engine::VirtualCamera;

namespace {

// Drives the camera rig through its three views and its shake in a bare scene. The fixture wires a
// camera brain, a rig and three virtual cameras that start at the same priority; the tests then
// switch views and ask the brain which camera is live. The expected winner follows from the
// priorities each switch leaves behind, so the tests check those numbers as well as the outcome.
class CamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        SceneObject* real = scene.CreateObject("Camera");
        brain = real->AddComponent<engine::CameraBrain>();
        SceneObject* rigObj = scene.CreateObject("Rig");
        // The rig stays inactive until its views and the combat view's noise component exist, so
        // they are all in place when it wakes.
        rigObj->SetActive(false);
        rig = rigObj->AddComponent<Cam>();
        rig->novraCamera = real;
        rig->camSkin = Vcam("Skin", 10);
        rig->camRunner = Vcam("Runner", 10);
        rig->camCombat = Vcam("Combat", 10);
        noise = rig->camCombat->object().AddComponent<engine::CameraNoise>();
        rigObj->SetActive(true);
        chara = scene.CreateObject("Player");
    }
    void TearDown() override { engine::log::SetQuiet(false); }
    VirtualCamera* Vcam(const char* name, int priority) {
        auto* v = scene.CreateObject(name)->AddComponent<VirtualCamera>();
        v->priority = priority;
        return v;
    }
    VirtualCamera* Live() {
        // The brain is stepped by hand because the view tests run no scene frames; without this
        // step the answer would predate the latest priority change.
        brain->ManualUpdate(0.02f);
        return brain->liveCamera();
    }

    engine::Scene scene;
    engine::CameraBrain* brain = nullptr;
    Cam* rig = nullptr;
    engine::CameraNoise* noise = nullptr;
    SceneObject* chara = nullptr;
};

TEST_F(CamTest, RegistersAndTakesTheArenaNoise) {
    EXPECT_EQ(NovraBehaviour::cam(), rig);
    // The fixture never assigns noiseMainCam, so a match shows the rig took the component from the
    // combat view itself.
    EXPECT_EQ(rig->noiseMainCam.Alive(), noise);
}

TEST_F(CamTest, ShowroomViewWinsOverAnyRunnerPriorityBelowFifteen) {
    // 14 is the highest whole priority that still loses to the 15 given to the showroom view.
    rig->camRunner->priority = 14;
    rig->SetSkinCam(chara);
    EXPECT_EQ(rig->camSkin->priority, 15);
    EXPECT_EQ(rig->camCombat->priority, 2);
    EXPECT_EQ(rig->camSkin->follow.Alive(), chara);
    EXPECT_EQ(rig->camSkin->lookAt.Alive(), chara);
    EXPECT_EQ(Live(), rig->camSkin.Alive());
}

TEST_F(CamTest, RunnerViewIsLiveOnceTheOthersAreParked) {
    // A separate look-at target shows that the runner switch changes follow but leaves lookAt
    // alone.
    SceneObject* horizon = scene.CreateObject("Horizon");
    rig->camRunner->LookAt(horizon);
    // Raises the showroom view to 15 first, so the runner switch has something to lower.
    // Afterwards the runner's untouched 10 beats 2 and 2.
    rig->SetSkinCam(chara);
    rig->SetRunnerCam(chara);
    EXPECT_EQ(rig->camSkin->priority, 2);
    EXPECT_EQ(rig->camCombat->priority, 2);
    EXPECT_EQ(rig->camRunner->priority, 10);  // never touched
    EXPECT_EQ(rig->camRunner->follow.Alive(), chara);
    EXPECT_EQ(rig->camRunner->lookAt.Alive(), horizon);
    EXPECT_EQ(Live(), rig->camRunner.Alive());
}

TEST_F(CamTest, ArenaViewStartsAtTheLevelAnchorAndLooksAtTheOpponent) {
    SceneObject* gameObj = scene.CreateObject("Game");
    gameObj->SetActive(false);
    Game* g = gameObj->AddComponent<Game>();
    SceneObject* level = scene.CreateObject("Map0", gameObj);
    Map* map = level->AddComponent<Map>();
    SceneObject* arena = scene.CreateObject("Arena", level);
    arena->transform().SetPosition({0, 0, 60});
    SceneObject* anchor = scene.CreateObject("CameraPos", arena);
    anchor->transform().SetLocalPosition({0, 9, -10});
    map->cameraPos = anchor;
    g->map = map;
    gameObj->SetActive(true);  // registers the game; no frame runs, so it stays in None
    SceneObject* boss = scene.CreateObject("Boss");

    rig->SetRunnerCam(chara);
    rig->SetCombatCam(chara, boss);
    // The anchor is a child of the arena: z is 60 - 10 = 50 and the height is its own 9.
    EXPECT_EQ(rig->camCombat->transform().position(), glm::vec3(0, 9, 50));
    // 12 is enough here, as the runner view holds 10 and the showroom view was parked at 2.
    EXPECT_EQ(rig->camCombat->priority, 12);
    EXPECT_EQ(rig->camCombat->follow.Alive(), chara);
    EXPECT_EQ(rig->camCombat->lookAt.Alive(), boss);
    EXPECT_EQ(Live(), rig->camCombat.Alive());
    // The showroom view takes over again for the next level.
    rig->SetSkinCam(chara);
    EXPECT_EQ(Live(), rig->camSkin.Alive());
}

TEST_F(CamTest, SecondShakeOverwritesAndTheFirstTimerStillResets) {
    // Arguments are amplitude, frequency and seconds. This timer ends at 1 s; the second shake
    // starts at 0.5 s and ends at 2.5 s.
    rig->CamShake(1.0f, 2.0f, 1.0f);
    EXPECT_EQ(noise->amplitudeGain, 1.0f);
    EXPECT_EQ(noise->frequencyGain, 2.0f);
    testing_support::Frames(scene, 25, 0.02);  // 0.5 s
    rig->CamShake(3.0f, 4.0f, 2.0f);
    EXPECT_EQ(noise->amplitudeGain, 3.0f);
    EXPECT_EQ(noise->frequencyGain, 4.0f);
    testing_support::Frames(scene, 24, 0.02);  // just before 1 s
    EXPECT_EQ(noise->amplitudeGain, 3.0f);
    // 25 + 24 + 2 frames of 0.02 s make 1.02 s, so the first timer clears the gains although the
    // second shake still has time to run.
    testing_support::Frames(scene, 2, 0.02);  // the first timer fires
    EXPECT_EQ(noise->amplitudeGain, 0.0f);
    EXPECT_EQ(noise->frequencyGain, 0.0f);
    noise->amplitudeGain = 5;  // set by hand; the second timer still clears it at 2.5 s
    // 76 more frames bring the clock to 2.54 s, just past the second timer's end.
    testing_support::Frames(scene, 76, 0.02);
    EXPECT_EQ(noise->amplitudeGain, 0.0f);
}

}  // namespace
