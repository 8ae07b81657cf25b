/*
 * Checks the game's state machine and what hangs on it: screens, level building, progress, the
 * trash container, the boss barrier, effects and the frame rate cap. Each test boots the game
 * through the fixture, which leaves it at Home, then drives it with SetState or with a helper such
 * as Win. State changes take effect inside the call, so their results are checked at once, while
 * destruction and timed effects are checked after Frames has advanced the scene. Ref handles are
 * kept across those frames because they turn false when their object is gone.
 */
#include "combat/vfx_manager.h"
#include "game_fixture.h"
#include "platform/time/frame_pacer.h"

using popjoust::Game;
using S = Game::States;

namespace {
// A null screen counts as hidden, so a false result alone doesn't prove that the screen exists.
// Only the object's own flag is read, not that of its parents.
bool Shown(const popjoust::NovraBehaviour* m) {
    return m && m->object().activeSelf();
}
}  // namespace

TEST_F(GameFixture, StartsInHomeWithTheFirstLevelBuilt) {
    Boot();
    EXPECT_EQ(game->state(), S::Home);
    EXPECT_TRUE(Shown(game->menuHome.Alive()));
    EXPECT_FALSE(Shown(game->menuGame.Alive()));
    ASSERT_TRUE(game->map);
    EXPECT_EQ(popjoust::NovraBehaviour::resourcesManager()->mapLast->path, "Maps/Map0");
    ASSERT_TRUE(game->trash);
    EXPECT_EQ(game->trash->name, "Trash");
    EXPECT_EQ(game->trash->parent(), &game->object());
}

TEST_F(GameFixture, SettingTheSameStateRaisesNothingAndRebuildsNothing) {
    Boot();
    int events = 0;
    // Added after Boot, so the changes made while starting aren't counted.
    game->onStateChanged.Add([&](S) { ++events; });
    engine::Ref<popjoust::Map> before = game->map;
    game->SetState(S::Home);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(game->map.get(), before.get());
}

TEST_F(GameFixture, ListenersRunBeforeScreensChange) {
    Boot();
    // Starts as true so that the test also fails if the listener is never called.
    bool gameScreenShownDuringEvent = true;
    game->onStateChanged.Add([&](S s) {
        if (s == S::Playing) gameScreenShownDuringEvent = Shown(game->menuGame.Alive());
    });
    game->SetState(S::Playing);
    EXPECT_FALSE(gameScreenShownDuringEvent);
    EXPECT_TRUE(Shown(game->menuGame.Alive()));
    EXPECT_FALSE(Shown(game->menuHome.Alive()));
    EXPECT_TRUE(orlune::NovraManager::instance()->HasGameStarted);
}

TEST_F(GameFixture, LoseAndRetryRebuildsTheSameLevelWinAdvances) {
    Boot();
    auto* rm = popjoust::NovraBehaviour::resourcesManager();
    // Losing must leave mapLast alone, as the return to Home builds the level from it again;
    // winning clears it, as checked at the end.
    auto first = rm->mapLast;
    game->SetState(S::Playing);
    game->SetState(S::Lose);
    EXPECT_TRUE(Shown(game->menuLose.Alive()));
    EXPECT_FALSE(orlune::NovraManager::instance()->HasGameStarted);
    engine::Ref<popjoust::Map> old = game->map;
    game->SetState(S::Home);
    EXPECT_EQ(rm->mapLast, first);
    EXPECT_EQ(data().GetLevel(), 1);
    Frames(1);
    EXPECT_FALSE(old);  // the previous level is gone by the next frame
    EXPECT_TRUE(game->map);

    game->SetState(S::Playing);
    game->SetState(S::Win);
    EXPECT_EQ(data().GetLevel(), 2);
    EXPECT_EQ(rm->mapLast, nullptr);
    EXPECT_TRUE(Shown(game->menuWin.Alive()));
}

TEST_F(GameFixture, BossWinAdvancesTheBossCountNotTheLevel) {
    Boot();
    data().SetBool("BossReady", true);
    game->SetState(S::Playing);
    game->SetState(S::Win);
    EXPECT_EQ(data().GetLevel(), 1);
    EXPECT_EQ(data().GetInt("LevelBoss", 0), 1);
    // Read with a default of true, so the result can only come from a stored false and not from an
    // absent key.
    EXPECT_FALSE(data().GetBool("BossReady", true));
}

// Win and Lose are ignored at Home and again once the fight is decided, so a late Win can't
// overturn a loss.
TEST_F(GameFixture, WinAndLoseHelpersOnlyActWhilePlaying) {
    Boot();
    game->Win();
    EXPECT_EQ(game->state(), S::Home);
    game->SetState(S::Playing);
    game->Lose();
    EXPECT_EQ(game->state(), S::Lose);
    game->Win();
    EXPECT_EQ(game->state(), S::Lose);
}

TEST_F(GameFixture, StateChangedFromAListenerCompletesBeforeTheOuterOne) {
    Boot();
    std::vector<S> seen;
    game->onStateChanged.Add([&](S s) {
        seen.push_back(s);
        // The inner change runs in full inside the outer one: the state becomes Lose and its
        // screen is shown, then the outer call resumes and shows the game screen. State and
        // visible screen therefore differ at the end, and callers that change state from a
        // listener must expect it.
        if (s == S::Playing) game->SetState(S::Lose);
    });
    game->SetState(S::Playing);
    EXPECT_EQ(seen, (std::vector<S>{S::Playing, S::Lose}));
    // The outer change finishes its own screen switch last.
    EXPECT_TRUE(Shown(game->menuGame.Alive()));
    EXPECT_EQ(game->state(), S::Lose);
}

TEST_F(GameFixture, SoftClearTrashEmptiesTheContainerOnly) {
    Boot();
    for (int i = 0; i < 3; ++i)
        scene->CreateObject("fx", game->trash.Alive());
    // Refers to the container itself, which must outlive its three children.
    engine::Ref<engine::SceneObject> trash = game->trash;
    game->SoftClearTrash();
    Frames(1);
    EXPECT_TRUE(trash);
    EXPECT_EQ(trash->childCount(), 0);
}

TEST_F(GameFixture, ASecondHubNeverSurvives) {
    Boot();
    auto* first = orlune::NovraManager::instance();
    engine::SceneObject* second = engine::Instantiate("NovraManager");
    EXPECT_EQ(orlune::NovraManager::instance(), first);
    // Either outcome is accepted: no object at all, or one that is already dead.
    EXPECT_EQ(second == nullptr || !second->IsAlive(), true);
}

TEST_F(GameFixture, BarrierRisesHalfASecondAfterTheRequestOnlyWhilePlaying) {
    Boot();
    popjoust::Map* map = game->map.Alive();
    ASSERT_TRUE(map->barrier);
    map->SpawnBarrier();  // at home: ignored
    Frames(60);
    EXPECT_FALSE(map->barrier->activeSelf());
    game->SetState(S::Playing);
    map->SpawnBarrier();
    // At 60 frames a second, half a second is frame 30. The checks at 29 and 31 frames lie on
    // either side of it, leaving a frame of slack for rounding.
    Frames(29);
    EXPECT_FALSE(map->barrier->activeSelf());
    Frames(2);
    EXPECT_TRUE(map->barrier->activeSelf());
    EXPECT_TRUE(map->_barrierSpawned);
    EXPECT_LT(map->barrier->transform().localScale().x, 0.9f);  // still growing
    // Leaves time for the growth to finish; the scale must then be exactly full size.
    Frames(40);
    EXPECT_FLOAT_EQ(map->barrier->transform().localScale().x, 1.0f);
}

TEST_F(GameFixture, BossDeathWinsAtOnce) {
    Boot();
    game->SetState(S::Playing);
    // No frame is run before the check, so the win must happen within this call.
    game->map->EndGameBoss();
    EXPECT_EQ(game->state(), S::Win);
}

TEST_F(GameFixture, TheEffectsCatalogueIsReachableThroughTheGame) {
    Boot();
    EXPECT_TRUE(game->vfxManager);
}

TEST_F(GameFixture, EffectsStillPlayingWhenTheTrashIsClearedAreReusedNotLost) {
    Boot();
    popjoust::VfxManager* vfx = game->vfxManager.Alive();
    ASSERT_NE(vfx, nullptr);
    engine::Ref<engine::SceneObject> a = vfx->GetNPlayVfxCustomParent(
        "Stun", {0, 1, 0}, glm::quat(1, 0, 0, 0), game->trash.Alive(), 1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->activeInHierarchy());
    // The effect is still playing as a child of the trash here, so clearing must take it out and
    // switch it off before the rest is destroyed.
    game->SoftClearTrash();
    Frames(1);
    ASSERT_TRUE(a);  // kept, not destroyed with the trash
    EXPECT_FALSE(a->activeInHierarchy());
    engine::SceneObject* b = vfx->GetNPlayVfxCustomParent("Stun", {0, 1, 0}, glm::quat(1, 0, 0, 0),
                                                          game->trash.Alive(), 1);
    // The same object comes back for the same effect name, which shows that it returned to the
    // pool.
    EXPECT_EQ(b, a.Alive());
    EXPECT_TRUE(b->activeInHierarchy());
}

TEST_F(GameFixture, ScreensBetweenFightsCapTheFrameRateTheFightDoesNot) {
    Boot();
    EXPECT_EQ(engine::TargetFrameRate(), 30);  // home
    const struct {
        S state;
        int cap;
    } steps[] = {{S::Playing, 0}, {S::Lose, 30}, {S::Home, 30}, {S::Playing, 0}, {S::Win, 30}};
    // The order matters, as each step starts from the state the last one left. A cap of 0 stands
    // for no limit and must return on the second fight too.
    for (const auto& step : steps) {
        game->SetState(step.state);
        EXPECT_EQ(engine::TargetFrameRate(), step.cap) << static_cast<int>(step.state);
    }
}
