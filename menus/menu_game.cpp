/*
 * Runs the HUD shown during play. Awake builds the boss markers and binds the buttons once; each
 * OnEnable then adapts the HUD to the current level, map and player. The boss area has two faces,
 * the boss's icon when the map has a boss and the marker forecast otherwise. The balloon button
 * has its own cycle: the player's balloon manager asks for it, a press drains its gauge, and the
 * end of the drain hides it again.
 */
#include "menus/menu_game.h"

#include "combat/boss.h"
#include "combat/weapon_abilities.h"
#include "core/data_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "core/resources_manager.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/combat_controller.h"
#include "fighters/ui_joystick.h"
#include "menus/menu_common.h"
#include "menus/upgrade_hands.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "services/ads_manager.h"
#include "services/novra_manager.h"

namespace popjoust {

PJ_REGISTER(BossStep, NovraBehaviour) {
    t.Field("validated", &BossStep::validated).Field("largeStep", &BossStep::largeStep);
}

PJ_REGISTER(MenuGame, NovraBehaviour) {
    t.Field("bBack", &MenuGame::bBack)
        .Field("specialButton", &MenuGame::specialButton)
        .Field("switchButton", &MenuGame::switchButton)
        .Field("uiJoystick", &MenuGame::uiJoystick)
        .Field("balloonButton", &MenuGame::balloonButton)
        .Field("balloonFill", &MenuGame::balloonFill)
        .Field("UIBoss", &MenuGame::UIBoss)
        .Field("UIBossPrevision", &MenuGame::UIBossPrevision)
        .Field("bossFillBar", &MenuGame::bossFillBar)
        .Field("bossIcon", &MenuGame::bossIcon)
        .Field("bossIconPrevision", &MenuGame::bossIconPrevision)
        .Field("bossSteps", &MenuGame::bossSteps)
        .Field("bossStepTemplate", &MenuGame::bossStepTemplate)
        .Field("buttonAb", &MenuGame::buttonAb)
        .Field("upgradeHands", &MenuGame::upgradeHands)
        .Field("levelText", &MenuGame::levelText);
}

void BossStep::StepOn() {
    menus::SetShown(validated.Alive(), true);
}
void BossStep::StepOff() {
    menus::SetShown(validated.Alive(), false);
}
void BossStep::UseLargeStep() {
    if (auto* i = object().GetComponent<engine::Image>()) {
        i->SetSprite(largeStep);
        i->SetNativeSize();
    }
}

namespace {
// Looks the player up afresh through game and map and gives null when a link is missing, so
// callers test the result at each use instead of keeping a pointer between levels.
Character* PlayerFighter() {
    Game* g = Game::instance();
    Map* m = g ? g->map.Alive() : nullptr;
    return m ? m->playerCharacter.Alive() : nullptr;
}
}  // namespace

void MenuGame::Awake() {
    NovraBehaviour::Awake();
    // Awake runs when the scene is built, also for a HUD that starts hidden, so the markers
    // exist before the first showing lights them.
    SetStepsPrevision();
    if (auto* b = bBack.Alive())
        b->onClick.Add(&object(), [] {
            menus::AfterInterstitial([] {
                if (Game* g = Game::instance()) g->SetState(Game::States::Home);
            });
        });
    if (auto* b = switchButton.Alive())
        b->onClick.Add(&object(), [] {
            // The lambda captures nothing and finds the fighter at the moment of the press, so it
            // turns the one on the current map.
            if (Character* c = PlayerFighter()) c->TurnBody();
        });
    if (auto* b = specialButton.Alive()) b->onClick.Add(&object(), [this] { UseSpecialButton(); });
    if (auto* i = balloonButton.Alive())
        if (auto* b = i->object().GetComponent<engine::Button>())
            b->onClick.Add(&object(), [this] { UseBalloonButton(); });
}

void MenuGame::OnEnable() {
    menus::PlaySound("Me_MG_LevelBegin", false);
    // The balloon button starts each showing hidden; it comes back when the balloon manager raises
    // its event, bound further down.
    RemoveBalloonButton();
    int level = dataManager() ? dataManager()->GetLevel() : 1;
    // Without a data manager the level counts as 1 and the button stays hidden. Level 5 hides it
    // too; level 6 is the first to show it.
    if (auto* b = switchButton.Alive()) b->object().SetActive(level > 5);
    if (engine::Text* t = levelText.Alive())
        t->SetText(menus::Tr("LEVEL") + " " + std::to_string(level));
    Game* g = game();
    Map* m = g ? g->map.Alive() : nullptr;
    if (m && m->bossCharacter)
        ActivateBoss();
    else
        DeactivateBoss();
    if (Character* c = PlayerFighter()) {
        if (BalloonManager* bm = c->balloonManager.Alive())
            bm->onDisplayBalloonButton.Add(&object(), [this] { DisplayBalloonButton(); });
        if (UpgradeHands* u = upgradeHands.Alive())
            u->SetHandRef(c->object().GetComponent<WeaponAbilities>(),
                          c->vehicleType == VehicleType::Spider);
    }
}

void MenuGame::ActivateBoss() {
    menus::SetShown(UIBoss.Alive(), true);
    // The boss's own icon; a boss without one shows the catalogue's icon of the boss due.
    Game* g = game();
    Boss* boss = g && g->map ? g->map->bossCharacter.Alive() : nullptr;
    if (auto* i = bossIcon.Alive()) {
        if (boss && boss->bossIconSprite)
            i->SetSprite(boss->bossIconSprite);
        else if (resourcesManager())
            i->SetSprite(resourcesManager()->GetBossIcon<engine::Sprite>());
    }
    menus::SetShown(UIBossPrevision.Alive(), false);
}

void MenuGame::DeactivateBoss() {
    menus::SetShown(UIBoss.Alive(), false);
    menus::SetShown(UIBossPrevision.Alive(), true);
    if (auto* i = bossIconPrevision.Alive())
        if (resourcesManager()) i->SetSprite(resourcesManager()->GetBossIcon<engine::Sprite>());
    // The NextBoss counter is advanced by the win screen, so the forecast shows the wins since it
    // last restarted; a missing value lights no marker.
    SetPrevision(dataManager() ? dataManager()->GetInt("NextBoss", 0) : 0);
}

void MenuGame::SetStepsPrevision() {
    engine::SceneObject* parent = bossSteps.Alive();
    // The flag keeps a second call from adding another row. It is set only once parent and
    // template are both there, so a call made without them can be repeated.
    if (_stepsCreated || !parent || !bossStepTemplate) return;
    _stepsCreated = true;
    // Positions start at 70 and go up by 112 for each marker: 70, 182, 294 and so on.
    for (int i = 0; i < Game::STEP_BEFORE_BOSS; ++i) {
        engine::SceneObject* step = engine::Instantiate(*bossStepTemplate, parent);
        if (!step) continue;
        // Moves the new marker one place forward among its siblings. Where new children join at
        // the end, a child that was last before the loop stays last, and the markers keep their
        // order in front of it. SetPrevision depends on that order.
        step->SetSiblingIndex(step->siblingIndex() - 1);
        // The row is laid out here: the container has no layout of its own.
        if (auto* r = step->GetComponent<engine::RectTransform>())
            r->anchoredPosition = {70.0f + 112.0f * static_cast<float>(i), 0.0f};
    }
}

void MenuGame::SetPrevision(int BossStepValue) {
    engine::SceneObject* parent = bossSteps.Alive();
    if (!parent) return;
    for (engine::SceneObject* child : parent->children()) {
        if (!child->activeSelf()) continue;
        BossStep* step = child->GetComponent<BossStep>();
        if (!step) continue;
        // Sibling indices count from 0, so a value of 2 lights indices 0 and 1, and a value of 0
        // lights none. The index covers the container's other children as well, so one placed
        // before the markers would shift which of them light up.
        if (child->siblingIndex() <= BossStepValue - 1)
            step->StepOn();
        else
            step->StepOff();
    }
}

void MenuGame::DisplaySpecialButton() {
    if (auto* b = specialButton.Alive()) {
        b->object().SetActive(true);
        b->object().transform().SetLocalScale(glm::vec3(0.0f));
        // Grows the button from nothing to full size in half a second; OutBack overshoots slightly
        // before settling.
        engine::Tween::ScaleUniform(&b->object(), 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
    }
}

void MenuGame::UseSpecialButton() {
    Game* g = game();
    CombatController* console = g ? g->combatController.Alive() : nullptr;
    // The combat controller's player has priority. The map is asked only when there is no
    // controller; a controller whose player is gone gives null, and the press does nothing.
    Character* c = console ? console->playerCharacter.Alive() : PlayerFighter();
    if (c) c->SelectSpecialAbility();
}

void MenuGame::RemoveSpecialButton() {
    if (auto* b = specialButton.Alive()) b->object().SetActive(false);
}
void MenuGame::RemoveSwitchButton() {
    if (auto* b = switchButton.Alive()) b->object().SetActive(false);
}
void MenuGame::RemoveBalloonButton() {
    if (auto* b = balloonButton.Alive()) b->object().SetActive(false);
}

void MenuGame::DisplayBalloonButton() {
    // The button and its gauge are looked up when the delay ends, not when it starts, because
    // either may have gone in between. The gauge is refilled before the button appears, so it does
    // not show the empty state left by the last use.
    InvokeCallback(0.1f, [this] {
        if (auto* f = balloonFill.Alive()) f->SetFillAmount(1.0f);
        if (auto* b = balloonButton.Alive()) {
            b->object().SetActive(true);
            b->object().transform().SetLocalScale(glm::vec3(0.0f));
            engine::Tween::ScaleUniform(&b->object(), 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
        }
    });
}

void MenuGame::UseBalloonButton() {
    // The flag is raised before the fighter is touched and stays up for the whole drain, so a
    // second press cannot inflate twice or start a competing tween.
    if (_isUsingButton) return;
    menus::PlaySound("Ve_Com_BalloonUse", true);
    _isUsingButton = true;
    if (Character* c = PlayerFighter()) {
        if (BalloonManager* bm = c->balloonManager.Alive()) bm->InflateBalloon();
        c->InflateBalloon();
    }
    // Shared ending for both paths below. It is what lowers the flag, so each path has to reach it
    // or later presses would be ignored.
    auto done = [this] {
        menus::PlaySound("Ve_Com_BalloonExplode", true);
        RemoveBalloonButton();
        _isUsingButton = false;
    };
    engine::Image* fill = balloonFill.Alive();
    // Without a gauge image there is nothing to animate, so the use ends within the same call
    // instead of after 2 s.
    if (!fill) {
        done();
        return;
    }
    // Drains from whatever the gauge holds now, which is 1 after DisplayBalloonButton, down to 0.
    engine::Tween::To(
        &fill->object(), [fill] { return fill->fillAmount; },
        [fill](float v) { fill->SetFillAmount(v); }, 0.0f, 2.0f)
        .OnComplete(done);
}

}  // namespace popjoust
