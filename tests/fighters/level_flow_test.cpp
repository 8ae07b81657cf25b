// The real game scene and Map0: the drive start, water, the arena entry, the end of a
// fight, the drive loops, the saved vehicle and a damaged level.
#include "combat/vfx_manager.h"
#include "combat/weapon_abilities.h"
#include "core/game_sound.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/backend.h"
#include "platform/render/render_world.h"
#include "services/sound_manager.h"
#include "services/sound_resources_manager.h"

using namespace popjoust;
using States = Game::States;

namespace {

// Runs against a booted game. The helpers look up the level, the fighters and the sound manager
// afresh at each call, so they follow the game to a new level; a reference kept from one of them
// does not.
class LevelFlow : public GameFixture {
  protected:
    Map& map() { return *game->map; }
    Character& player() { return *map().playerCharacter; }
    Character& enemy() { return *map().enemyCharacter; }
    // The path starts below the level's own object.
    engine::SceneObject* Find(const std::string& path) { return map().object().Find(path); }
    // Moves the ball, not the fighter's body. The velocity is cleared first so that momentum from
    // driving does not carry the ball away from the spot under test.
    void Teleport(glm::vec3 p) {
        player().sphere->SetVelocity(glm::vec3(0));
        player().sphere->transform().SetPosition(p);
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
    orlune::SoundManager& sounds() { return *NovraBehaviour::novraManager()->soundManager(); }
    // The key is the sound's name followed by its side, such as "Ve_No_Run" + "Player". A loop
    // that has no audio source yet counts as not playing.
    bool LoopPlaying(const std::string& combined) {
        engine::AudioSource* src = sounds().GetEffectAudioSource(combined);
        return src && src->isPlaying();
    }
};

TEST_F(LevelFlow, DrivingStartsOneSecondAfterPlayWithTheVehicleStats) {
    Boot();
    ASSERT_TRUE(game->map);
    game->SetState(States::Playing);
    // The two waits bracket the start: at 0.95 s the speed is still 0, and at 1.05 s it is set.
    Seconds(0.95);
    EXPECT_EQ(player().speed, 0.0f);
    Seconds(0.1);
    EXPECT_EQ(player().speed, 26.0f);  // the runner's MOVE_SPEED
    EXPECT_EQ(player().acceleration, 26.0f);
    Seconds(1.0);
    EXPECT_GT(player().sphere->velocity().z, 3.0f);
}

// The state changes follow each other with no frame between them, so Playing reaches a level whose
// objects have not had their first frame. The delayed start must still take hold there.
TEST_F(LevelFlow, PlayPressedInTheFrameTheLevelIsBuiltStillDrives) {
    Boot();
    game->SetState(States::Playing);
    game->SetState(States::Lose);
    // Retry builds a new level on Home; a quick finger presses Play before its first frame.
    game->SetState(States::Home);
    game->SetState(States::Playing);
    // Just past the one-second wait before driving begins.
    Seconds(1.1);
    EXPECT_EQ(player().speed, 26.0f);
}

TEST_F(LevelFlow, WaterLosesAtOnce) {
    Boot();
    game->SetState(States::Playing);
    engine::SceneObject* water = Find("Hazards/Water1");
    ASSERT_NE(water, nullptr);
    Teleport(water->transform().position());
    // Two frames are far less than the half second that a lost fight waits, so water must end the
    // game by itself.
    Frames(2);
    EXPECT_EQ(game->state(), States::Lose);
}

TEST_F(LevelFlow, BarrierSwitchesToTheArenaAndCentresTheBall) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.1);
    engine::SceneObject* gate = Find("Arena/BarrierCollider");
    ASSERT_NE(gate, nullptr);
    glm::vec3 g = gate->transform().position();
    // Starts 1.2 short of the gate and 2.5 off the centre line, so that the later centring has
    // something to correct.
    Teleport({2.5f, 1.0f, g.z - 1.2f});
    Frames(3);
    // On entry the runner controls end, the fighter is held still and the barrier is still down.
    EXPECT_FALSE(player().runnerMode());
    EXPECT_FALSE(player().canMove);
    EXPECT_FALSE(map().barrier->activeSelf());
    // The barrier rises while the fighter is held; the next wait covers the rest of the centring.
    Seconds(0.6);
    EXPECT_TRUE(map().barrier->activeSelf());
    EXPECT_TRUE(map()._barrierSpawned);
    Seconds(0.6);
    glm::vec3 p = player().sphere->transform().position();
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_TRUE(player().canMove);
    // With x frozen, the ball stays on the centre line while the fight goes on.
    EXPECT_TRUE(player().sphere->constraints & engine::kFreezePositionX);
    EXPECT_EQ(game->state(), States::Playing);
    // Arena driving follows the joystick's vertical axis along the centre line.
    float z0 = p.z;
    for (int i = 0; i < 40; ++i) {
        // The strong sideways push of 0.9 must have no effect; the vertical 1.0 sets the full
        // speed.
        player().OnJoystick({0.9f, 1.0f}, UiJoystick::e_Action::EXECUTING);
        Frames(1);
    }
    EXPECT_EQ(player().speed, player().acceleration);
    EXPECT_GT(player().sphere->transform().position().z, z0 + 0.5f);
    EXPECT_NEAR(player().sphere->transform().position().x, 0.0f, 1e-3f);
}

TEST_F(LevelFlow, BarrierIsNotRaisedOutsidePlay) {
    Boot();
    map().SpawnBarrier();
    // Longer than the 0.6 s in which the barrier rises during play, so a raise that was merely
    // delayed would be seen.
    Seconds(1.0);
    EXPECT_FALSE(map().barrier->activeSelf());
    EXPECT_FALSE(map()._barrierSpawned);
}

TEST_F(LevelFlow, EndOfFightDecidesHalfASecondLater) {
    struct Case {
        bool enemyDies;
        States expected;
    };
    for (Case c : {Case{true, States::Win}, Case{false, States::Lose}}) {
        Boot();
        game->SetState(States::Playing);
        Character& dead = c.enemyDies ? enemy() : player();
        dead.Die();
        EXPECT_TRUE(dead.isDead());
        Seconds(0.4);
        EXPECT_EQ(game->state(), States::Playing);
        Seconds(0.2);
        EXPECT_EQ(game->state(), c.expected);
        // The enemy has to stand still whichever side died.
        EXPECT_EQ(enemy().speed, 0.0f);
        // Run by hand to give each case a newly booted game. The SetUp after the last case is
        // matched by the TearDown that the test framework runs.
        TearDown();
        SetUp();
    }
}

TEST_F(LevelFlow, DriveLoopsStartOncePerStretchAndStopIndependently) {
    Boot();
    game->SetState(States::Playing);  // the player's runner starts "Ve_No_Run" under "Player"
    Frames(1);
    EXPECT_TRUE(LoopPlaying("Ve_No_RunPlayer"));
    // The enemy rides a runner on Map0 too: its loop starts with its first arena move.
    ASSERT_EQ(enemy().vehicleType, VehicleType::Default);
    // Both sides use the same clip, so the start of the player's loop is cleared from the log
    // before the enemy's starts are counted.
    engine::audio::TakePlayLog();
    for (int i = 0; i < 5; ++i) {
        // Asked five times with frames between, as a held direction would do; the loop may start
        // just once.
        enemy()._vehicleScript->SetMoveAnim(true, 1.0f);
        Frames(3);
    }
    int starts = 0;
    for (auto& r : engine::audio::TakePlayLog())
        if (r.clip.find("Ve_No_Run") != std::string::npos) ++starts;
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(LoopPlaying("Ve_No_RunEnemy"));
    // Stops the enemy's loop alone, and the player's has to go on.
    enemy().StopCombatMove();
    Frames(1);
    EXPECT_FALSE(LoopPlaying("Ve_No_RunEnemy"));
    EXPECT_TRUE(LoopPlaying("Ve_No_RunPlayer"));
    // A new stretch starts a new loop.
    enemy()._vehicleScript->SetMoveAnim(true, -1.0f);
    Frames(1);
    EXPECT_TRUE(LoopPlaying("Ve_No_RunEnemy"));
    // Unlike StopCombatMove, this silences both sides.
    map().ResetAllSounds();
    Frames(1);
    EXPECT_FALSE(LoopPlaying("Ve_No_RunEnemy"));
    EXPECT_FALSE(LoopPlaying("Ve_No_RunPlayer"));
}

// Mounts vehicles by their index in the table. A null loop means that the vehicle is animated but
// silent, which the last check confirms for the run and float loops.
TEST_F(LevelFlow, AnimatedVehiclesPlayNoLoopButTheSpinner) {
    Boot();
    struct Case {
        int index;
        const char* loop;  // combined key, or null
    };
    for (Case c : {Case{2, nullptr}, Case{3, nullptr}, Case{4, "Ve_Spin_SpinPlayer"}}) {
        player().ChangeVehicle(c.index);
        player().SetUpVehicle();
        Frames(1);
        EXPECT_TRUE(player().vehicle.animator->GetBool("Moving")) << c.index;
        if (c.loop) {
            EXPECT_TRUE(LoopPlaying(c.loop));
        }
        // Clears the sound of this vehicle so that it is not taken for a sound of the next one.
        player().CancelAllSounds();
    }
    for (const char* k : {"Ve_No_RunPlayer", "Ve_Ho_FloatPlayer"})
        EXPECT_FALSE(LoopPlaying(k)) << k;
}

TEST_F(LevelFlow, SavedVehicleIsMountedAndADamagedIndexFallsBack) {
    struct Case {
        int saved, expected;
    };
    for (Case c : {Case{3, 3}, Case{17, 0}, Case{-4, 0}}) {
        Boot();
        // Written before Reset, because the index is read when the level starts.
        data().SetInt("currentVehicleIndex", c.saved);
        NovraBehaviour::resourcesManager()->mapLast = nullptr;
        game->Reset();
        Frames(30);
        // 17 and -4 lie outside the vehicle table, so both lead to vehicle 0, while 3 is kept.
        EXPECT_EQ(player()._vehicleIndex, c.expected) << c.saved;
        EXPECT_TRUE(player().bodyPart->activeInHierarchy());
        // The upper body must hang from the mounted vehicle's own attachment point, not from that
        // of another one.
        EXPECT_TRUE(player().upperBody->parent() == player().vehicle.upperBodyPos.Alive());
        TearDown();
        SetUp();
    }
}

TEST_F(LevelFlow, ALevelMissingAReferenceIsRemovedWithAClearError) {
    Boot();
    engine::log::SetCapture(true);
    engine::log::TakeCaptured();
    // The Map component gets a barrier but no playerCharacter, and that is the reference the error
    // has to name.
    engine::Json broken = {{"name", "MapBroken"},
                           {"components", {{{"type", "Map"}, {"barrier", "#Barrier"}}}},
                           {"children", {{{"name", "Barrier"}}}}};
    engine::SceneObject* level = engine::InstantiateJson(broken, "Maps/MapBroken", &game->object());
    // The Ref turns false once the object is destroyed, whereas the plain pointer must not be used
    // after that.
    engine::Ref<engine::SceneObject> ref = level;
    Frames(2);
    auto lines = engine::log::TakeCaptured();
    // Capturing ends before the checks, so it does not leak into other tests.
    engine::log::SetCapture(false);
    EXPECT_FALSE(ref);
    // A single line has to hold both the level's name and the missing field.
    bool named = false;
    for (auto& l : lines)
        named |= l.find("MapBroken") != std::string::npos &&
                 l.find("playerCharacter") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(game->state(), States::Home);
}

TEST_F(LevelFlow, BalloonPickupGivesItsBalloonsOnce) {
    Boot();
    game->SetState(States::Playing);
    BalloonManager& bm = *player().balloonManager;
    Frames(2);
    ASSERT_EQ(bm.count(), 1);
    engine::SceneObject* pickup = Find("Hazards/Pickup0");
    ASSERT_NE(pickup, nullptr);
    engine::Ref<engine::SceneObject> ref = pickup;
    // Read before the teleport, because the pickup is destroyed as soon as it is taken.
    int gives = pickup->GetComponent<BalloonCollect>()->balloonID;
    // The ball, the fighter's hands and its body volume all reach it in the same step.
    Teleport(pickup->transform().position() + glm::vec3(0, 1, 0));
    Frames(3);
    EXPECT_FALSE(ref);
    EXPECT_EQ(bm.count(), 1 + gives);
    // Half a second more would reveal a second gift from a contact that is handled late.
    Frames(30);
    EXPECT_EQ(bm.count(), 1 + gives);
}

TEST_F(LevelFlow, BalloonsGainedInPlayAreSparesBuiltAtTheLevelsStartAndWhole) {
    Boot();
    Frames(1);
    BalloonManager* bm = player().balloonManager.Alive();
    ASSERT_NE(bm, nullptr);
    // Map0: its pickups' balloons and the backup talent's, built before Play.
    EXPECT_EQ(bm->spareCount(), map().GainableBalloons());
    // The three pickups give 1, 1 and 2 balloons and the talent adds 1, so 5 spares are expected.
    EXPECT_EQ(map().GainableBalloons(), (1 + 1 + 2) + 1);
    game->SetState(States::Playing);
    Frames(2);
    // Pops first: the spares must not carry what a popped or floated balloon went through.
    bm->AddBalloon();
    bm->InflateBalloon();  // the float swells one of the two and bursts it
    Seconds(2.5);
    ASSERT_EQ(bm->count(), 1);
    // Counted after the extra balloon and the float, so the difference below belongs to the pickup
    // alone.
    const int before = bm->spareCount();
    engine::SceneObject* pickup = Find("Hazards/Pickup0");
    ASSERT_NE(pickup, nullptr);
    const int gives = pickup->GetComponent<BalloonCollect>()->balloonID;
    Teleport(pickup->transform().position() + glm::vec3(0, 1, 0));
    Frames(3);
    ASSERT_EQ(bm->count(), 1 + gives);
    EXPECT_EQ(bm->spareCount(), before - gives);
    // Lets the new balloons reach their size and place before they are measured.
    Seconds(1.5);

    // The taken one is a player's balloon as a new one would be: placed, sided, eyed, sized.
    engine::SceneObject* fresh = engine::Instantiate(*bm->balloonTemplate);
    const glm::vec3 builtScale = fresh->transform().localScale();
    // The copy served only to read the scale that the template is built with.
    engine::Destroy(fresh);
    // New balloons are appended, so the last in the list is one that the pickup gave.
    BalloonScript* taken = bm->balloonList.back().Alive();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->object().parent(), &bm->object());
    EXPECT_TRUE(taken->object().activeInHierarchy());
    EXPECT_TRUE(taken->isPlayerSide());
    EXPECT_EQ(taken->balloonManager.Raw(), bm);
    auto* mesh = taken->object().GetComponentInChildren<engine::MeshRenderer>(true);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->sharedMaterial(0), taken->playerMaterial);
    ASSERT_TRUE(taken->leftEye);
    EXPECT_TRUE(taken->leftEye->object().activeInHierarchy());
    EXPECT_EQ(taken->leftEye->sprite,
              taken->playerEyeSpriteList[static_cast<size_t>(taken->currentEyeType())]);
    const glm::vec3 scale = taken->transform().localScale();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(scale[i], builtScale[i]);
    const auto& layout = bm->Layout(static_cast<size_t>(bm->count()));
    ASSERT_EQ(layout.size(), static_cast<size_t>(bm->count()));
    const glm::vec3 at = taken->transform().localPosition();
    EXPECT_NEAR(at.x, layout.back().x, 0.2f);
    EXPECT_NEAR(at.z, layout.back().z, 0.2f);
    // And it bursts like any balloon: its collider is in the world.
    ASSERT_NE(taken->object().GetComponent<engine::Collider>(), nullptr);
    EXPECT_TRUE(taken->object().GetComponent<engine::Collider>()->isActiveAndEnabled());
    bm->BreakBalloon(taken);
    // One balloon plus the gift, minus the one just burst, leaves exactly the gift.
    EXPECT_EQ(bm->count(), gives);

    // The next level has spares of its own; the last level's went with it.
    game->SetState(States::Lose);
    game->SetState(States::Home);
    Frames(2);
    BalloonManager* next = player().balloonManager.Alive();
    ASSERT_NE(next, nullptr);
    // A different manager proves that the level was rebuilt and not merely reset.
    ASSERT_NE(next, bm);
    EXPECT_EQ(next->spareCount(), map().GainableBalloons());
    // Spare balloons are kept under a root of their own, outside the level, so removing the level
    // does not show that they went too. Two holders would mean that the old one stayed behind.
    // Weapon holders end in " spare weapons" and are not counted here.
    int holders = 0;
    for (engine::SceneObject* root : scene->roots())
        holders += root->name.ends_with(" spares");
    EXPECT_EQ(holders, 1);
}

TEST_F(LevelFlow, ALevelStartMakesItsSoundPlayersWithoutPlayingThem) {
    Boot();
    // Empties the log of sounds from booting, so that what follows belongs to the level start.
    engine::audio::TakePlayLog();
    game->Reset();  // a level start
    Frames(1);
    // Every game sound has its player, and each side its move loops, silent until played.
    const size_t effects = sounds().resources()->effects.size();
    // A lower bound: one player per effect, plus room for the move loops checked below.
    EXPECT_GE(sounds().PooledCount(), effects + 3);
    for (const char* loop : {"Ve_No_RunEnemy", "Ve_Ho_FloatEnemy", "Ve_Spin_SpinPlayer"}) {
        // ASSERT stops the test if the source is missing, since LoopPlaying alone would report
        // that as silence.
        ASSERT_NE(sounds().GetEffectAudioSource(loop), nullptr) << loop;
        EXPECT_FALSE(LoopPlaying(loop)) << loop;
    }
    for (auto& r : engine::audio::TakePlayLog())
        EXPECT_EQ(r.clip.find("Ve_Com_BalloonExplode"), std::string::npos);
    // The first play takes the prepared player and sounds at once (no repeat delay).
    const size_t pooled = sounds().PooledCount();
    PlayGameSound("Ve_Com_BalloonExplode");
    // An unchanged pool shows that the prepared player was used instead of a new one being made.
    EXPECT_EQ(sounds().PooledCount(), pooled);
    int played = 0;
    for (auto& r : engine::audio::TakePlayLog())
        played += r.clip.find("Ve_Com_BalloonExplode") != std::string::npos;
    // The loop above, which took the log, emptied it, so this counts the single play and nothing
    // older.
    EXPECT_EQ(played, 1);
    // The enemy's loop, stopped before it ever started, is stopped without a complaint.
    engine::log::SetCapture(true);
    engine::log::TakeCaptured();
    enemy().StopCombatMove();
    // An EXPECT, so capturing is switched off on the next line even when this fails.
    EXPECT_TRUE(engine::log::TakeCaptured().empty());
    engine::log::SetCapture(false);
}

TEST_F(LevelFlow, PickedUpWeaponsAreSparesBuiltAtTheLevelsStartAndWhole) {
    Boot();
    Frames(1);
    auto* w = player().object().GetComponent<WeaponAbilities>();
    ASSERT_NE(w, nullptr);
    // Map0's pickups hold weapons 2, 2 and 6; each of the two hands may take each.
    EXPECT_EQ(w->spareWeaponCount(), 3 * 2);
    game->SetState(States::Playing);
    Seconds(1.1);
    engine::SceneObject* pickup = Find("Weapons/WeaponPickup5");
    ASSERT_NE(pickup, nullptr);
    Teleport(pickup->transform().position() + glm::vec3(0, 1, 0));
    Frames(3);
    int taken = 0;
    // The weapon may land in either hand, so both are looked at and those holding weapon 6 are
    // counted.
    for (int hand = 0; hand < 2; ++hand) {
        WeaponScript* held = w->WeaponIn(hand);
        if (!held || held->ID != 6) continue;
        ++taken;
        Seconds(0.5);  // it grows from almost nothing
        // A copy straight from the template gives the scale that a fully grown weapon should have.
        engine::SceneObject* fresh = engine::Instantiate(
            *engine::AssetDb::Get().Load<engine::TemplateAsset>("Weapons/Weapon6"));
        const glm::vec3 built = fresh->transform().localScale();
        engine::Destroy(fresh);
        EXPECT_TRUE(held->object().activeInHierarchy());
        EXPECT_TRUE(held->isPlayer);
        // Hand 0 is the left arm and hand 1 the right, and the weapon has to hang from that arm's
        // hand.
        EXPECT_EQ(held->object().parent(),
                  w->GetArm(hand == 0 ? ArmType::LeftArm : ArmType::RightArm).hand.Alive());
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(held->transform().localScale()[i], built[i], 1e-4f);
    }
    // Without this, the test would pass even if neither hand had taken the weapon and the loop had
    // checked nothing.
    ASSERT_GT(taken, 0);
    // Each hand that took the weapon uses up one spare: one hand leaves 5, two leave 4.
    EXPECT_EQ(w->spareWeaponCount(), 3 * 2 - taken);

    // The next level has spares of its own; the last level's went with it.
    game->SetState(States::Lose);
    game->SetState(States::Home);
    Frames(2);
    auto* next = player().object().GetComponent<WeaponAbilities>();
    ASSERT_NE(next, w);
    EXPECT_EQ(next->spareWeaponCount(), 3 * 2);
    // The holder is a root outside the level, so a count of 1 shows that the old level's holder
    // was removed with it.
    int holders = 0;
    for (engine::SceneObject* root : scene->roots())
        holders += root->name.ends_with(" spare weapons");
    EXPECT_EQ(holders, 1);
}

}  // namespace

TEST_F(LevelFlow, ALevelStartMakesRoomToDrawEveryKeptBurstAtOnce) {
    engine::NullBackend backend;
    // Installed before Boot, so the renderer is already there when the level starts and makes its
    // room.
    engine::InstallRenderer(*scene, backend);
    Boot();
    Frames(2);
    VfxManager* vfx = game->vfxManager.Alive();
    ASSERT_NE(vfx, nullptr);
    // Asking for 0 adds nothing here; the call is used for the number of bursts that it returns as
    // kept.
    const size_t kept = vfx->Reserve("PlayerExplode", 0),
                 enemyKept = vfx->Reserve("EnemyExplode", 0);
    ASSERT_GT(kept, 1u);
    ASSERT_GT(enemyKept, 0u);
    engine::RenderSystem& render = engine::RenderSystem::Of(*scene);
    // Capacity and buffer address are noted after the level has started but before any burst, as
    // the state that must not change.
    const size_t quadRoom = render.lastFrame().cameras.at(0).quads.capacity();
    const auto* joined = engine::RenderWorld::Of(*scene).particles.data();
    // Every burst the level keeps, all at once before the camera.
    const glm::vec3 at = player().transform().position();
    for (size_t i = 0; i < kept; ++i)
        vfx->GetNPlayVfx("PlayerExplode", at, {1, 0, 0, 0}, 3);
    for (size_t i = 0; i < enemyKept; ++i)
        vfx->GetNPlayVfx("EnemyExplode", at, {1, 0, 0, 0}, 3);
    Frames(2);
    const engine::CameraPass& pass = render.lastFrame().cameras.at(0);
    // Proves that the load is real: with 2 and 1 bursts kept, more than 240 quads must have been
    // drawn. An empty pass would keep its capacity without showing anything.
    EXPECT_GT(pass.quads.size(), (kept + enemyKept) * 4 * 20);
    // A list that had to grow while drawing would have a larger capacity now.
    EXPECT_EQ(pass.quads.capacity(), quadRoom);
    // The same address means that the particle list was not moved to a bigger buffer either.
    EXPECT_EQ(engine::RenderWorld::Of(*scene).particles.data(), joined);
}
