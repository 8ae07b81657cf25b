// The screens driven through their real buttons on the real game scene.
#include <gtest/gtest.h>

#include <algorithm>

#include "fighters/character.h"
#include "fighters/talent.h"
#include "game_fixture.h"
#include "menus/menu_game.h"
#include "menus/talent_setter.h"
#include "menus/tutorial.h"
#include "menus/vehicle_setter.h"
#include "platform/input/input.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/tween/tween.h"
#include "services/settings/setting_manager.h"

using popjoust::Game;

namespace {

// The accessors below reach the screens through the game's own references on each call, and the
// tests press those screens' buttons, let frames run and read the stored data and widgets back.
// keepTutorial is set in the constructor, so it already holds when a test calls Boot.
class MenusTest : public GameFixture {
  protected:
    MenusTest() { keepTutorial = true; }
    // Dereferences the result of Alive() unchecked, as the other accessors do, so Boot must have
    // run and the screen must still exist.
    popjoust::MenuHome& home() { return *game->menuHome.Alive(); }
    popjoust::MenuWin& win() { return *game->menuWin.Alive(); }
    popjoust::VehicleSetter& showroom() { return *home().vehicleSetter.Alive(); }
    popjoust::TalentSetter& talents() { return *home().talentSetter.Alive(); }
    popjoust::MenuGame& hud() { return *game->menuGame.Alive(); }
    // Converts at 60 frames to the second, so 3.6 becomes 216. The added 0.5 rounds to the nearest
    // frame; without it a product just under a whole number would lose one.
    void Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }
    // A null button fails the assertion and returns from this helper, not from the calling test,
    // which goes on. Press is called on the button itself, with no pointer position involved.
    static void Click(engine::Button* b) {
        ASSERT_NE(b, nullptr);
        b->Press();
    }
    /// Shows the win screen as the state machine does, and lets its whole sequence run.
    void WinAndWait() {
        // Playing is entered first, so that Win is a real change of state even when the previous
        // call left the game in Win.
        game->SetState(Game::States::Playing);
        game->SetState(Game::States::Win);
        Seconds(3.6);
    }
    // False for a dead reference, and also for a button that is active itself but sits under an
    // inactive parent.
    bool Shown(const engine::Ref<engine::Button>& b) {
        return b && b->object().activeInHierarchy();
    }
};

TEST_F(MenusTest, BossCadenceOverSevenNormalWinsAndABossWin) {
    Boot();
    // No frame runs between the two state changes, so the counters checked after it have to be
    // written by the changes themselves.
    auto winOnce = [this] {
        game->SetState(Game::States::Playing);
        game->SetState(Game::States::Win);
    };
    // Wins one to six count NextBoss up from 1 to 6 with no boss ready; the seventh puts it back
    // to 0 and sets BossReady.
    for (int i = 1; i <= 6; ++i) {
        winOnce();
        EXPECT_EQ(data().GetInt("NextBoss", 0), i);
        EXPECT_FALSE(data().GetBool("BossReady", false));
    }
    winOnce();
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(data().GetInt("NextBoss", -1), 0);
    EXPECT_TRUE(data().GetBool("BossReady", false));

    game->SetState(Game::States::Home);  // the boss is ready: the next level is a boss level
    Frames(1);
    ASSERT_TRUE(game->map->bossCharacter);
    // A normal win would turn this 4 into 5. A win on the boss level must leave it at 4.
    data().SetInt("NextBoss", 4);
    winOnce();
    EXPECT_EQ(data().GetInt("NextBoss", 0), 4);
    EXPECT_TRUE(win()._bonusBoss);
}

TEST_F(MenusTest, VehicleGaugeStepsUntilTheVehicleUnlocks) {
    Boot();
    // Read before the first win, this is the vehicle the gauge is filling towards. The cast gives
    // null for another kind of unlock, which the next assertion catches.
    auto first = std::dynamic_pointer_cast<popjoust::VehicleUnlock>(
        popjoust::NovraBehaviour::resourcesManager()->GetVehicleToLoad());
    ASSERT_NE(first, nullptr);
    float step = first->addAmout;
    int winsNeeded = 0;
    // Counts by repeated addition, as the gauge is filled win by win: a step of 0.34 gives 0.34,
    // 0.68, 1.02, so three wins. The step must be positive or the loop would not end.
    for (float g = 0; g < 1.0f; g += step)
        ++winsNeeded;
    // At least three wins are needed so that the loop below sees more than one partly filled
    // gauge.
    ASSERT_GE(winsNeeded, 3);
    ASSERT_LE(winsNeeded, 5);
    // These are the wins before the last one: the gauge holds i steps, no vehicle is gained yet,
    // and the rewarded button stays on offer. Visibility is read from the scale here, where 0
    // means hidden.
    for (int i = 1; i < winsNeeded; ++i) {
        WinAndWait();
        EXPECT_NEAR(data().GetVehicleUnlock(), step * i, 1e-4);
        EXPECT_EQ(data().GetVehicleIndex(), 0);
        EXPECT_NEAR(win().iFill->fillAmount, step * i, 1e-4);
        EXPECT_GT(win().bGetNow->object().transform().localScale().x, 0.5f);
    }
    // The win that fills the gauge resets the stored value to 0 while the label still reads 100%,
    // so screen and data differ on purpose here. The rewarded button gives way to Next.
    WinAndWait();
    EXPECT_EQ(data().GetVehicleIndex(), 1);
    EXPECT_FLOAT_EQ(data().GetVehicleUnlock(), 0.0f);
    EXPECT_TRUE(data().GetVehicleUnlockStatus(first->unlockKey));
    EXPECT_EQ(win().tFill->text, "100%");
    EXPECT_FLOAT_EQ(win().bGetNow->object().transform().localScale().x, 0.0f);
    EXPECT_GT(win().bNext->object().transform().localScale().x, 0.5f);
}

TEST_F(MenusTest, PercentTextTruncates) {
    struct Case {
        float fill;
        const char* text;
    } cases[] = {{0.5f, "50%"}, {0.999f, "99%"}, {1.0f, "100%"}, {0.0f, "0%"}, {0.334f, "33%"}};
    // 0.999 must give 99% and not 100%, so that the label does not announce an unlock that has not
    // happened. Rounding to the nearest would fail that row.
    for (const Case& c : cases)
        EXPECT_EQ(popjoust::MenuWin::PercentText(c.fill), c.text) << c.fill;
}

TEST_F(MenusTest, GaugeAt999ShowsNinetyNineAndOffersTheRewardedUnlock) {
    Boot();
    auto first = std::dynamic_pointer_cast<popjoust::VehicleUnlock>(
        popjoust::NovraBehaviour::resourcesManager()->GetVehicleToLoad());
    // Leaves room for exactly one step below 0.999: with a step of 0.25 the seed is 0.749, and the
    // win adds the rest.
    data().SetFloat(popjoust::DataManager::VEHICLEUNLOCK, 0.999f - first->addAmout);
    WinAndWait();
    EXPECT_EQ(win().tFill->text, "99%");
    EXPECT_EQ(data().GetVehicleIndex(), 0);
    auto* sdk = engine::sdk::SimulatedAdMediation::Current();
    ASSERT_NE(sdk, nullptr);
    // Closed before its end: the reward is refused and nothing changes.
    Click(win().bGetNow.Alive());
    Frames(2);
    ASSERT_FALSE(sdk->ShowingUnit().empty());
    // Half a second past closeAfterSeconds the ad accepts the close, but it has not run for
    // adSeconds, so no reward is due.
    sdk->Advance(sdk->settings().closeAfterSeconds + 0.5);
    EXPECT_TRUE(sdk->TapClose());
    Seconds(2.5);
    EXPECT_EQ(data().GetVehicleIndex(), 0);
    EXPECT_GT(win().bGetNow->object().transform().localScale().x, 0.5f);
    // Watched to the end: the gauge fills and the vehicle unlocks.
    Seconds(1.0);
    Click(win().bGetNow.Alive());
    Frames(2);
    ASSERT_FALSE(sdk->ShowingUnit().empty());
    // This time the ad runs past adSeconds before it is closed, which is what turns the refusal
    // above into an unlock.
    sdk->Advance(sdk->settings().adSeconds + 1.0);
    EXPECT_TRUE(sdk->TapClose());
    Seconds(2.5);
    EXPECT_EQ(data().GetVehicleIndex(), 1);
    EXPECT_FLOAT_EQ(data().GetVehicleUnlock(), 0.0f);
    EXPECT_TRUE(data().GetVehicleUnlockStatus(first->unlockKey));
    EXPECT_EQ(win().tFill->text, "100%");
}

TEST_F(MenusTest, LeftoverFullGaugeRestartsFromEmpty) {
    Boot();
    // A stored 1.4 is already past full. The win has to drop it and add one step from zero,
    // without granting a vehicle.
    data().SetFloat(popjoust::DataManager::VEHICLEUNLOCK, 1.4f);
    WinAndWait();
    EXPECT_EQ(data().GetVehicleIndex(), 0);
    // The bound tells a restart from a carry-over. With three to five wins to a vehicle, a step is
    // at least 0.2 and below 0.5, so a restart stays under 0.6, while keeping the surplus 0.4
    // would reach about 0.6 or more.
    EXPECT_LT(data().GetVehicleUnlock(), 0.6f);
}

TEST_F(MenusTest, NextGoesHomeAndUnlocksTalentsOverSeveralReturns) {
    Boot();
    auto next = std::dynamic_pointer_cast<popjoust::TalentUnlock>(
        popjoust::NovraBehaviour::resourcesManager()->GetTalentToLoad());
    ASSERT_NE(next, nullptr);
    int returns = 0;
    // The same counting as for vehicles, but the talent gauge moves on each return to the home
    // screen instead of on each win.
    for (float g = 0; g < 1.0f; g += next->addAmout)
        ++returns;
    ASSERT_GE(returns, 2);
    ASSERT_LE(returns, 4);
    for (int i = 1; i <= returns; ++i) {
        WinAndWait();
        Click(win().bNext.Alive());
        Frames(1);
        ASSERT_EQ(game->state(), Game::States::Home);
        // The talent button is blocked while the return is being shown and opens again within 3.2
        // seconds, so both sides of the wait are checked.
        EXPECT_FALSE(talents().bTalent->IsInteractable());
        Seconds(3.2);
        EXPECT_TRUE(talents().bTalent->IsInteractable());
        // The index stays at 0 until the last return: with three returns it reads 0, 0, 1.
        EXPECT_EQ(data().GetTalentIndex(), i == returns ? 1 : 0) << "return " << i;
    }
    EXPECT_TRUE(data().GetTalentUnlockStatus(next->unlockKey));
    EXPECT_EQ(talents().currentTalentIndex, 1);
}

TEST_F(MenusTest, TalentPanelLocksAndSelects) {
    Boot();
    Seconds(0.5);
    Click(talents().bTalent.Alive());
    // The buttons and talentUnlockList share their order, so the same index names a button and its
    // talent throughout this test.
    auto& buttons = talents().talentButtonList;
    ASSERT_GE(buttons.size(), 3u);
    EXPECT_FALSE(Shown(home().bPlay));
    // Entry 0 is available and selected; the rest are locked and let touches through.
    EXPECT_TRUE(buttons[0]->canvasGroup->blocksRaycasts);
    for (size_t i = 1; i < buttons.size(); ++i) {
        EXPECT_FALSE(buttons[i]->canvasGroup->blocksRaycasts) << i;
        EXPECT_EQ(buttons[i]->displayDescription->text, "Locked") << i;
    }
    EXPECT_EQ(talents()._currentTalent, talents().talentUnlockList[0]->talent);

    // The index is raised directly in the stored data instead of being earned, then EnableTalents
    // is called so that entry 2 can be chosen below.
    data().SetTalentIndex(2);
    talents().EnableTalents();
    Click(talents().bGoBack.Alive());
    EXPECT_TRUE(Shown(home().bPlay));
    Click(talents().bTalent.Alive());
    Frames(1);
    Click(buttons[2]->object().GetComponent<engine::Button>());
    // Gives the selection time to reach its end values: full alpha and a scale of 1.1 for the
    // chosen button, alpha 0.7 for the one left behind.
    Seconds(0.4);
    EXPECT_EQ(talents()._currentTalent, talents().talentUnlockList[2]->talent);
    EXPECT_FLOAT_EQ(buttons[2]->canvasGroup->alpha, 1.0f);
    EXPECT_FLOAT_EQ(buttons[0]->canvasGroup->alpha, 0.7f);
    EXPECT_NEAR(buttons[2]->object().transform().localScale().x, 1.1f, 1e-3);
    // Reopening keeps the choice; Play hands it to the level's player.
    Click(talents().bGoBack.Alive());
    Click(talents().bTalent.Alive());
    EXPECT_EQ(talents()._currentTalent, talents().talentUnlockList[2]->talent);
    Click(talents().bGoBack.Alive());
    Click(home().bPlay.Alive());
    Frames(1);
    EXPECT_EQ(game->state(), Game::States::Playing);
    // Checked on the player's own script, since the choice made in the panel matters only once
    // Play has passed it on.
    EXPECT_EQ(talents().playerTalentScript->playerTalent, talents().talentUnlockList[2]->talent);
}

TEST_F(MenusTest, PlayWithoutOpeningThePanelHandsOverNoTalent) {
    Boot();
    // The first screen at start-up takes taps at once: nothing can carry over to it.
    Click(home().bPlay.Alive());
    Frames(1);
    ASSERT_EQ(game->state(), Game::States::Playing);
    ASSERT_TRUE(talents().playerTalentScript);
    // With the panel never opened no talent was selected, so the player is left with Default.
    EXPECT_EQ(talents().playerTalentScript->playerTalent, popjoust::Talent::Default);
}

TEST_F(MenusTest, AScreenShownAfterATouchIgnoresTapsForAMoment) {
    Boot();
    // Once the player has touched the screen, taps may be meant for the screen before.
    engine::Input::QueuePointer(0, engine::PointerAction::Down, {10.0f, 10.0f});
    engine::Input::QueuePointer(0, engine::PointerAction::Up, {10.0f, 10.0f});
    // The queued touch has to be processed by a frame before the screen is shown again, or the
    // game would still count as untouched.
    Frames(1);
    engine::SceneObject& screen = home().object();
    // Switching the object off and on shows the screen anew without leaving the Home state, so the
    // state check below can tell whether the tap got through.
    screen.SetActive(false);
    screen.SetActive(true);
    Click(home().bPlay.Alive());
    Frames(1);
    ASSERT_EQ(game->state(), Game::States::Home);
    // The same press works after half a second, so it was the moment that blocked it and not the
    // button.
    Seconds(0.5);
    Click(home().bPlay.Alive());
    Frames(1);
    EXPECT_EQ(game->state(), Game::States::Playing);
}

TEST_F(MenusTest, ShowroomWrapsAndLocksItsArrows) {
    Boot();
    Seconds(0.6);
    int n = static_cast<int>(showroom().unlockableVehicles.size());
    ASSERT_EQ(n, 5);
    Click(showroom().bPrev.Alive());
    // Going back from position 0 wraps to the last one, 4 of 0 to 4, and the stored index follows.
    EXPECT_EQ(showroom().currentVehicleIndex(), n - 1);
    EXPECT_EQ(data().GetInt("currentVehicleIndex", 0), n - 1);
    // A second press within 0.5 s is ignored.
    Seconds(0.3);
    Click(showroom().bNext.Alive());
    EXPECT_EQ(showroom().currentVehicleIndex(), n - 1);
    // Now 0.6 seconds after the accepted press, but only 0.3 after the ignored one: an ignored
    // press must not start the lock again.
    Seconds(0.3);
    Click(showroom().bNext.Alive());
    EXPECT_EQ(showroom().currentVehicleIndex(), 0);
    EXPECT_EQ(data().GetInt("currentVehicleIndex", -1), 0);
}

TEST_F(MenusTest, LockBadgeForATableOfIndices) {
    Boot();
    data().SetVehicleIndex(2);
    struct Case {
        int browsed;
        bool locked;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        // The browsed position is compared with the unlocked index 2, so 3 and 4 are locked.
        // KeepBody is called after the write to bring the buttons in line with it, and Play must
        // show exactly when the lock does not.
        data().SetInt("currentVehicleIndex", c.browsed);
        showroom().KeepBody(game->map->playerCharacter.Alive());
        EXPECT_EQ(Shown(showroom().bLock), c.locked) << c.browsed;
        EXPECT_EQ(Shown(home().bPlay), !c.locked) << c.browsed;
    }
    // Every vehicle unlocked: no position is locked whatever the stored position holds.
    data().SetVehicleIndex(4);
    data().SetInt("currentVehicleIndex", 4);
    showroom().KeepBody(game->map->playerCharacter.Alive());
    EXPECT_FALSE(Shown(showroom().bLock));
}

TEST_F(MenusTest, DamagedStoredValuesAreClampedOnScreen) {
    Boot();
    // Both values fall back to position 0, so 99 does not become the last vehicle. The stored
    // number is left as it was found.
    for (int stored : {-7, 99}) {
        data().SetInt("currentVehicleIndex", stored);
        showroom().KeepBody(game->map->playerCharacter.Alive());
        EXPECT_EQ(showroom().currentVehicleIndex(), 0);
        EXPECT_EQ(data().GetInt("currentVehicleIndex", 0), stored);
    }
    // No value is checked on the panel: the point is that enabling, opening and two frames get
    // through with an index far past the list.
    data().SetTalentIndex(50);
    talents().EnableTalents();
    Click(talents().bTalent.Alive());
    Frames(2);
    EXPECT_EQ(popjoust::MenuWin::PercentText(std::nanf("")), "0%");
}

TEST_F(MenusTest, HudSwitchButtonFromLevelSixAndLitSteps) {
    Boot();
    struct Case {
        int level;
        bool shown;
    } cases[] = {{5, false}, {6, true}};
    for (const Case& c : cases) {
        // Level and boss count are written before Playing is entered, because the HUD is read
        // straight after that change with no frame in between.
        data().SetInt(popjoust::DataManager::LEVEL, c.level);
        data().SetInt("NextBoss", 3);
        game->SetState(Game::States::Playing);
        EXPECT_EQ(Shown(hud().switchButton), c.shown) << c.level;
        // Collected in child order, skipping children without a BossStep. A NextBoss of 3 lights
        // the first three of six.
        std::vector<bool> lit;
        for (engine::SceneObject* child : hud().bossSteps->children())
            if (auto* s = child->GetComponent<popjoust::BossStep>()) lit.push_back(s->lit());
        EXPECT_EQ(lit, (std::vector<bool>{true, true, true, false, false, false}));
        EXPECT_TRUE(hud().UIBossPrevision->activeSelf());
        EXPECT_FALSE(hud().UIBoss->activeSelf());
        // Goes back home so that the next case enters Playing afresh.
        game->SetState(Game::States::Home);
        Frames(1);
    }
    // A level with a boss shows the boss bar instead: tests/bosses, on a real boss level.
}

TEST_F(MenusTest, BalloonButtonIgnoresASecondPressDuringItsFill) {
    Boot();
    game->SetState(Game::States::Playing);
    hud().DisplayBalloonButton();
    Seconds(0.2);
    ASSERT_TRUE(hud().balloonButton->object().activeSelf());
    auto* press = hud().balloonButton->object().GetComponent<engine::Button>();
    Click(press);
    EXPECT_TRUE(hud().isUsingButton());
    Seconds(1.0);
    // Taken one second into the fill; staying under 0.9 proves that the second press comes while
    // the fill is still running.
    float mid = hud().balloonFill->fillAmount;
    Click(press);
    EXPECT_LT(mid, 0.9f);
    // The fill ends within 2.2 seconds of the first press, and the second press neither stops it
    // nor keeps the button on screen.
    Seconds(1.2);
    EXPECT_FALSE(hud().isUsingButton());
    EXPECT_FALSE(hud().balloonButton->object().activeSelf());
}

TEST_F(MenusTest, TutorialHoldsTheFighterThreeSecondsOnEveryEntry) {
    Boot();
    // The tutorial is a sibling of the home screen, so it is looked up by name under their common
    // parent.
    auto* tuto =
        game->menuHome->object().parent()->Find("Tutorial")->GetComponent<popjoust::TutoCanva>();
    ASSERT_NE(tuto, nullptr);
    game->SetState(Game::States::Playing);
    popjoust::Character* player = game->map->playerCharacter.Alive();
    EXPECT_TRUE(player->tutoStop);
    EXPECT_TRUE(tuto->tuto->activeSelf());
    // 2.9 and then 0.2 seconds bracket the three-second hold: still held after 174 frames, free
    // after 186.
    Seconds(2.9);
    EXPECT_TRUE(player->tutoStop);
    Seconds(0.2);
    EXPECT_FALSE(player->tutoStop);
    EXPECT_FALSE(tuto->tuto->activeSelf());
    // Leaving Playing early hides it at once.
    game->SetState(Game::States::Home);
    Frames(1);
    game->SetState(Game::States::Playing);
    EXPECT_TRUE(tuto->tuto->activeSelf());
    game->SetState(Game::States::Lose);
    EXPECT_FALSE(tuto->tuto->activeSelf());
}

TEST_F(MenusTest, TutorialHandPulsesFromItsOwnSizeWhateverTheEntries) {
    Boot();
    auto* tuto =
        game->menuHome->object().parent()->Find("Tutorial")->GetComponent<popjoust::TutoCanva>();
    ASSERT_NE(tuto, nullptr);
    engine::SceneObject* hand = tuto->hand.Alive();
    ASSERT_NE(hand, nullptr);
    // Read before the first entry into Playing, while the hand is still at its own size.
    const float base = hand->transform().localScale().x;
    // Entries that leave the pulse at different points of its swing.
    for (double held : {0.2, 0.45, 0.7, 0.3, 0.95, 0.6}) {
        game->SetState(Game::States::Playing);
        float low = 1e9f, high = -1e9f;
        // Looks at each frame, since the extremes of the swing could fall between sparser samples.
        for (int f = 0; f < static_cast<int>(held * 60.0); ++f) {
            Frames(1);
            low = std::min(low, hand->transform().localScale().x);
            high = std::max(high, hand->transform().localScale().x);
        }
        // The pulse may add up to 0.25 to the base. An entry that started from the size the last
        // one stopped at would drift out of this band over the six rounds.
        EXPECT_GE(low, base - 1e-4f) << "held " << held;
        EXPECT_LE(high, base + 0.25f + 1e-4f) << "held " << held;
        game->SetState(Game::States::Lose);
        Frames(1);
    }
    // Kill returns how many tweens it ended. One after six entries means each entry replaced the
    // earlier pulse instead of adding to it.
    EXPECT_EQ(engine::Tween::Kill(hand), 1) << "pulses left running on the hand";
}

TEST_F(MenusTest, FingerShowsOnLevelOneOnlyUnlessAlwaysShown) {
    Boot();
    struct Case {
        int level;
        bool always;
        bool shown;
    } cases[] = {{1, false, true}, {2, false, false}, {2, true, true}, {7, true, true}};
    for (const Case& c : cases) {
        data().SetInt(popjoust::DataManager::LEVEL, c.level);
        engine::SceneObject* o = scene->CreateObject("Finger", game->menuHome->object().parent());
        auto* f = o->AddComponent<popjoust::Finger>();
        // Set before FingerStartConfig, which decides from this flag and the stored level whether
        // the object stays active.
        f->alwaysShow = c.always;
        f->FingerStartConfig();
        EXPECT_EQ(o->activeSelf(), c.shown) << c.level << " " << c.always;
    }
}

}  // namespace

TEST_F(MenusTest, SettingsButtonOpensTheServicesPanel) {
    Boot();
    // The panel belongs to the services hub and not to the home screen, so it is reached through
    // the hub's instance.
    orlune::SettingManager* settings = orlune::NovraManager::instance()->settingManager();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->content);
    EXPECT_FALSE(settings->content->activeInHierarchy());
    Seconds(0.5);
    Click(home().bSetting.Alive());
    EXPECT_TRUE(settings->content->activeInHierarchy());
}
