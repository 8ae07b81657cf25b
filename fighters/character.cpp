/*
 * Moves a fighter as a physics ball that the visible model follows: fixed steps push the ball with
 * forces, and each frame copies its position to the model and eases the speeds towards their
 * targets. For the player, the joystick steers sideways in runner mode, and after the barrier
 * trigger has switched to combat it drives forward and back. ChangeVehicle must come before
 * SetUpVehicle, since it sets the type and index from which the latter loads the figures. Talent
 * and spinner dash then scale those figures. The flags canMove and _isDead stop all driving
 * forces, while _isUsingGravity governs only the extra downward pull.
 */
#include "fighters/character.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

#include "combat/boss.h"
#include "combat/vfx_manager.h"
#include "combat/weapon_abilities.h"
#include "core/cam.h"
#include "core/game_sound.h"
#include "core/map.h"
#include "fighters/balloons.h"
#include "fighters/combat_controller.h"
#include "fighters/talent.h"
#include "menus/menu_game.h"
#include "menus/menu_lose.h"
#include "menus/upgrade_hands.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "platform/tween/tween.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"

namespace popjoust {

PJ_REGISTER(Character, NovraBehaviour) {
    t.Field("sphere", &Character::sphere)
        .Field("speed", &Character::speed)
        .Field("acceleration", &Character::acceleration)
        .Field("steering", &Character::steering)
        .Field("gravity", &Character::gravity)
        .Field("canMove", &Character::canMove)
        .Field("isPlayer", &Character::isPlayer)
        .Field("upperBody", &Character::upperBody)
        .Field("bodyPart", &Character::bodyPart)
        .Field("legsPart", &Character::legsPart)
        .Field("vehicleType", &Character::vehicleType)
        .Field("availableTypes", &Character::availableTypes)
        .Field("balloonManager", &Character::balloonManager)
        .Field("talentScript", &Character::talentScript)
        .Field("bodyRotation", &Character::bodyRotation)
        .Field("tutoStop", &Character::tutoStop)
        .Field("difficulty", &Character::difficulty);
}

void Character::Awake() {
    NovraBehaviour::Awake();
    _vehicleScript = object().GetComponent<VehicleScript>();
}

void Character::Start() {
    // The lane holds after each physics step too, not only when the forces are added.
    _laneHook = scene().AddPhaseHook(engine::Phase::FixedStep, [this] {
        // Looked up on every step, because the ball can be destroyed while the hook is still
        // registered.
        engine::Rigidbody* b = sphere.Alive();
        if (b && !_isDead && canMove) ClampToLane(*b);
    });
    if (isPlayer) {
        if (Cam* c = cam()) c->SetSkinCam(&object());
        if (Game* g = game()) {
            g->onStateChanged.Add(this, [this](Game::States s) { OnStateChanged(s); });
            // Play may be pressed in the frame the level was built, before this Start.
            if (g->state() == Game::States::Playing) OnStateChanged(Game::States::Playing);
        }
        if (auto* stick = scene().FindComponent<UiJoystick>(true))
            stick->onMove.Add(this,
                              [this](glm::vec2 m, UiJoystick::e_Action a) { OnJoystick(m, a); });
        // The player's vehicle is set up on entering Playing instead, so what follows is for
        // enemies only.
        return;
    }
    // Added to the constraints already set, not put in their place. The player's ball gets the
    // same freeze on arriving in the arena.
    if (sphere) sphere->constraints |= engine::kFreezePositionX;
    auto it = std::find(availableTypes.begin(), availableTypes.end(), vehicleType);
    // The position in availableTypes is used as an index into the vehicle table, so both lists
    // must keep the same order: the third type picks the third vehicle.
    int index = it == availableTypes.end() ? -1 : static_cast<int>(it - availableTypes.begin());
    if (index < 0) {
        engine::log::Error("{}: vehicle type {} is not among its available types", object().Path(),
                           static_cast<int>(vehicleType));
        index = 0;
    }
    ChangeVehicle(index);
    SetUpVehicle();
}

void Character::OnStateChanged(Game::States s) {
    if (s != Game::States::Playing) return;
    if (Cam* c = cam()) c->SetRunnerCam(&object());
    // acceleration is read when the second is over, by which time SetUpVehicle below has loaded it
    // and the talent has had its turn to change it.
    InvokeCallback(1.0f, [this] { speed = acceleration; });
    SetUpVehicle();
}

void Character::Update() {
    if (tutoStop) return;
    if (engine::Rigidbody* b = sphere.Alive()) transform().SetPosition(b->transform().position());
    float dt = static_cast<float>(engine::Time::deltaTime());
    // The ease stays within 0 and 1, so a long frame lands on the target instead of overshooting.
    // At 60 frames a second t is 0.2, which the curve turns into 0.104: about a tenth of the gap
    // is closed per frame.
    float t = std::clamp(dt * 12.0f, 0.0f, 1.0f);
    t = 3.0f * t * t - 2.0f * t * t * t;
    currentSpeed = speed * t + currentSpeed * (1.0f - t);
    currentRotate += (rotate - currentRotate) * std::clamp(dt * 4.0f, 0.0f, 1.0f);
    // Steering lasts for one frame: unless the stick sets it again, currentRotate fades back to
    // zero.
    rotate = 0.0f;
}

void Character::FixedUpdate() {
    engine::Rigidbody* b = sphere.Alive();
    if (_isDead || !canMove || !b) return;
    glm::quat q = transform().rotation();
    // The model faces along its local +X, which makes local -Z its right-hand side.
    glm::vec3 forward = q * glm::vec3(1.0f, 0.0f, 0.0f);
    glm::vec3 right = q * glm::vec3(0.0f, 0.0f, -1.0f);
    b->AddForce(currentSpeed * forward, engine::ForceMode::Acceleration);
    b->AddForce(currentRotate * right, engine::ForceMode::Acceleration);
    ClampToLane(*b);
    if (_runnerMode) SlideOffObstacle(*b);
    // Comes on top of the physics world's own gravity; clearing _isUsingGravity removes only this
    // part.
    if (_isUsingGravity) b->AddForce({0.0f, -gravity, 0.0f}, engine::ForceMode::Acceleration);
}

void Character::OnDestroy() {
    // The hook captures this object, so it must not outlive it. The value -1 stands for no hook.
    if (_laneHook >= 0) scene().RemovePhaseHook(_laneHook);
    _laneHook = -1;
    NovraBehaviour::OnDestroy();
}

// Corrects the position only and leaves the velocity alone. The transform is written only when the
// ball is really outside the lane.
void Character::ClampToLane(engine::Rigidbody& b) {
    glm::vec3 local = b.transform().localPosition();
    float z = std::clamp(local.z, -LANE_HALF_WIDTH, LANE_HALF_WIDTH);
    if (z != local.z) b.transform().SetLocalPosition({local.x, local.y, z});
}

void Character::TouchObstacle(engine::Collider* obstacle) {
    // The slide ends when the ball is clear of the block (SlideOffObstacle), not with the
    // contact's end: contact reports flicker at a corner.
    _obstacle = obstacle;
}

void Character::SlideOffObstacle(engine::Rigidbody& b) {
    // Pressed against a block, the rider slides off towards the side with room for the ball
    // instead of stopping dead; a wall across the lane leaves no side (only the float passes).
    auto* box = dynamic_cast<engine::BoxCollider*>(_obstacle.Alive());
    // Only a box has the edges needed below, so other shapes cause no slide.
    if (!box) return;
    constexpr float kBall = 1.0f;
    // Size and centre are taken as world units along the world axes, which holds for blocks that
    // are neither scaled nor turned.
    glm::vec3 centre = box->transform().position() + box->center;
    float x0 = centre.x - box->size.x * 0.5f, x1 = centre.x + box->size.x * 0.5f;
    glm::vec3 at = b.transform().position();
    // The extra 0.2 keeps the slide going a little past contact. For a block from x -1 to 1 it
    // ends once the ball is beyond -2.2 or 2.2.
    if (at.x < x0 - kBall - 0.2f || at.x > x1 + kBall + 0.2f ||
        std::abs(at.z - centre.z) > box->size.z * 0.5f + kBall + 0.2f) {
        _obstacle = nullptr;
        return;
    }
    engine::SceneObject* rig = b.object().parent();
    // World x runs across the lane here, with the rig's own x as the middle.
    float mid = rig ? rig->transform().position().x : 0.0f;
    float x = at.x;
    // A side counts only if the whole ball fits between block and lane edge. Were the half width
    // 4, a block from -3.5 to 0 would leave 0.5 on the left and 4 on the right, so only the right
    // is open.
    bool left = x0 - (mid - LANE_HALF_WIDTH) >= kBall;
    bool right = (mid + LANE_HALF_WIDTH) - x1 >= kBall;
    if (!left && !right) return;
    // With room on both sides the nearer edge wins; dead centre goes right.
    float dir = left && right ? (x - x0 < x1 - x ? -1.0f : 1.0f) : (left ? -1.0f : 1.0f);
    // Steering into the block (the sideways force and the turned drive) does not pin the
    // rider to it.
    glm::quat q = transform().rotation();
    // The sideways share of the two forces FixedUpdate has just added, needed to cancel them
    // below.
    float steer = (currentSpeed * (q * glm::vec3(1.0f, 0.0f, 0.0f)) +
                   currentRotate * (q * glm::vec3(0.0f, 0.0f, -1.0f)))
                      .x;
    // Only steering against the slide is cancelled: with dir 1 and steer -5 the push grows by 5,
    // leaving a net OBSTACLE_SLIDE. Steering along with the slide is kept and speeds it up.
    float push = dir * OBSTACLE_SLIDE - (steer * dir < 0.0f ? steer : 0.0f);
    b.AddForce({push, 0.0f, 0.0f}, engine::ForceMode::Acceleration);
}

void Character::PlaySplash() {
    static const char* kSplash = "Vfx/Splash";
    auto splash = engine::AssetDb::Get().Load<engine::TemplateAsset>(kSplash);
    if (!splash) {
        engine::log::Warn("effect {} not found", kSplash);
        return;
    }
    glm::vec3 at = sphere ? sphere->transform().position() : transform().position();
    Game* g = game();
    Map* m = g ? g->map.Alive() : nullptr;
    // Made a child of the level so that it goes away with it; without a map it has no parent.
    if (engine::SceneObject* s = engine::Instantiate(*splash, m ? &m->object() : nullptr))
        s->transform().SetPosition({at.x, -0.4f, at.z});
    PlayGameSound("Ve_Com_BalloonExplode", 1.0f, 0.55f);
}

void Character::OnTriggerEnter(const engine::Contact& c) {
    if (!isPlayer) return;
    if (c.CompareTag("BarrierCollider")) {
        if (Game* g = game(); g && g->map) g->map->SpawnBarrier();
        SwitchToCombat();
    }
    if (c.CompareTag("Water")) {
        // Every volume of the fighter that reaches the water reports it: one fall counts once.
        Game* g = game();
        if (!g) return;
        // The Lose state itself marks a fall as counted, so it has to be read before SetState
        // below.
        const bool counted = g->state() == Game::States::Lose;
        if (!counted) {
            // Set before the state changes, so that whatever reacts to Lose already finds it.
            if (MenuLose* lose = g->menuLose.Alive()) lose->fellInWater = true;
            PlaySplash();
            // The view stays at the surface over the splash instead of sinking with the fighter.
            if (Cam* cm = cam(); cm && cm->camRunner) cm->camRunner->Follow(nullptr);
        }
        g->SetState(Game::States::Lose);
        if (!counted) AddCustomEvent(1);
    }
}

// The turn is more than looks: FixedUpdate takes its directions from this rotation, so the forward
// drive veers with the model.
void Character::RunnerSteer(int direction, float amount) {
    rotate = steering * static_cast<float>(direction) * amount;
    engine::Tween::LocalRotate(&object(), {0.0f, static_cast<float>(direction * 30) * amount, 0.0f},
                               0.5f);
}

void Character::StartCombatMove(float moveY) {
    if (_vehicleScript) _vehicleScript->SetMoveAnim(true, moveY);
    // The sign of moveY gives the direction and its size the share of full speed: -0.5 backs up at
    // half.
    speed = acceleration * moveY;
}

void Character::StopCombatMove() {
    // An attack controls the speed itself, so a released stick must not zero it.
    if (_isAttacking) return;
    speed = 0.0f;
    if (_vehicleScript) {
        _vehicleScript->SetMoveAnim(false, 0.0f);
        // Each side has its own key, so stopping one fighter's loop leaves the other's playing.
        _vehicleScript->StopMoveAnim(isPlayer ? kPlayerSoundKey : kEnemySoundKey);
    }
}

void Character::JoystickMove(float moveY) {
    StartCombatMove(moveY);
    // The console's stick tilts the other way than CombatController::MoveJoystick would.
    if (Game* g = game())
        if (CombatController* cc = g->combatController.Alive())
            if (engine::SceneObject* stick = cc->joystickObj.Alive())
                engine::Tween::LocalRotate(stick, {moveY * 30.0f, 0.0f, 0.0f}, 0.5f);
}

void Character::JoystickStopMove() {
    StopCombatMove();
    // The enemy's attacks pass here too; the console's stick is the player's only.
    if (!isPlayer) return;
    if (Game* g = game())
        if (CombatController* cc = g->combatController.Alive()) cc->JoystickResetPos();
}

void Character::StartAttack() {
    // Must come before the flag is set, because StopCombatMove does nothing during an attack.
    JoystickStopMove();
    _isAttacking = true;
}

void Character::StepBack(float amount) {
    glm::vec3 forward = transform().rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    // Changes the velocity at once, whatever the mass. A negative amount would push forward.
    if (sphere) sphere->AddForce(-amount * forward, engine::ForceMode::VelocityChange);
}

void Character::Jump(float jumpStrength) {
    // Lets FixedUpdate apply its forces again, so the fighter can be driven in the air.
    canMove = true;
    // Jumps are lower in combat: a strength of 15 becomes 10.
    if (!_runnerMode) jumpStrength /= 1.5f;
    if (sphere) sphere->AddForce({0.0f, jumpStrength, 0.0f}, engine::ForceMode::VelocityChange);
}

void Character::ResetGravity() {
    gravity = _vehicleScript ? _vehicleScript->GetVehicleStats(vehicleType).GRAVITY : 0.0f;
}

void Character::TurnBody() {
    engine::SceneObject* pivot = bodyRotation.Alive();
    // Turns are relative to the current angle. A second one starting at 90 degrees of the first
    // would end at 270 instead of a clean half turn, so requests during the 0.1 s are ignored.
    if (_cantRotate || !pivot) return;
    _cantRotate = true;
    engine::Tween::Kill(pivot);
    glm::vec3 e = pivot->transform().localEulerAngles();
    engine::Tween::To(
        pivot, [pivot] { return pivot->transform().localEulerAngles(); },
        [pivot](glm::vec3 v) { pivot->transform().SetLocalEulerAngles(v); },
        glm::vec3(e.x, e.y + 180.0f, e.z), 0.1f)
        .SetEase(engine::Ease::Linear)
        .OnComplete([this] { _cantRotate = false; });
    PlayGameSound("Wea_Swo_Swing", 0.5f, engine::Random::Range(1.5f, 2.0f));
}

void Character::CancelRotation() {
    engine::SceneObject* pivot = bodyRotation.Alive();
    if (!pivot) return;
    engine::Tween::Kill(pivot);
    engine::Tween::LocalRotate(pivot, glm::vec3(0.0f), 0.25f).SetEase(engine::Ease::Linear);
}

// Multiplies whatever is there, so repeated calls add up unless GetVehicleStats reloads the plain
// figure in between. The smoke trail is optional: without effects or ball the speed still changes.
void Character::SetTalentSpeed(float multiplier) {
    acceleration *= multiplier;
    Game* g = game();
    VfxManager* fx = g ? g->vfxManager.Alive() : nullptr;
    engine::Rigidbody* b = sphere.Alive();
    if (fx && b)
        fx->PlayVfxCustomParent(fx->GetTemplate("SpeedSmokeTrail"),
                                b->transform().position() - glm::vec3(0.0f, 0.3f, 0.0f),
                                glm::quat(1, 0, 0, 0), &object(), 1.0f);
}

void Character::SelectSpecialAbility() {
    if (_vehicleScript) _vehicleScript->SelectAbility();
}

void Character::SpinnerRush() {
    canMove = true;
    _isSpinnerRushing = true;
    acceleration *= SPINNER_DASH_FACTOR;
    // Set directly, so the dash starts without any stick input. Gravity is divided by the same
    // factor for a flatter flight.
    speed = acceleration;
    gravity /= SPINNER_DASH_FACTOR;
    // Runs also after a wall hit ended the dash: it only restores the plain figures again.
    InvokeCallback(SPINNER_DASH_TIME, [this] { SpinnerStopRush(); });
}

void Character::SpinnerStopRush() {
    _isSpinnerRushing = false;
    // The figures are read from the table again instead of being divided back, which is why a
    // second call does no harm.
    VehicleStats s = _vehicleScript ? _vehicleScript->GetVehicleStats(vehicleType) : VehicleStats{};
    acceleration = s.MOVE_SPEED;
    gravity = s.GRAVITY;
    speed = acceleration;
}

void Character::SpinnerRushCancel() {
    // Touching a wall outside a dash must not throw the fighter back.
    if (!_isSpinnerRushing) return;
    SpinnerStopRush();
    StepBack(SPINNER_WALL_KNOCKBACK);
}

void Character::InflateBalloon() {
    engine::Rigidbody* b = sphere.Alive();
    // Off during the rise, or the extra pull would work against the tween.
    _isUsingGravity = false;
    if (_vehicleScript) _vehicleScript->HasInflated();
    if (!b) return;
    float endY = b->transform().position().y + 6.0f;
    engine::Tween::To(
        b, [b] { return b->transform().position().y; },
        [b](float y) {
            // Only the height belongs to the tween. x and z are read anew at each step, so the
            // fighter keeps driving forward while it rises.
            glm::vec3 p = b->transform().position();
            b->MovePosition({p.x, y, p.z});
            // The rise carries the ball: world gravity must not pile up a fall meanwhile.
            glm::vec3 v = b->velocity();
            if (v.y < 0.0f) b->SetVelocity({v.x, 0.0f, v.z});
        },
        endY, 2.0f)
        .OnComplete([this] { _isUsingGravity = true; });
}

void Character::Die() {
    // Set first, as it stops the forces and the lane hook from the next step on.
    _isDead = true;
    CancelEnemyPattern();
    if (WeaponAbilities* w = object().GetComponent<WeaponAbilities>()) w->AllReset();
    if (Game* g = game(); g && g->map) g->map->EndGame(this);
}

void Character::ChangeVehicle(int a) {
    // Looked up here as well, so the method also works before Awake has run.
    if (!_vehicleScript) _vehicleScript = object().GetComponent<VehicleScript>();
    VehicleScript* vs = _vehicleScript.Alive();
    if (!vs || vs->vehicle.empty()) {
        engine::log::Error("{}: no vehicle table", object().Path());
        return;
    }
    if (a < 0 || a >= static_cast<int>(vs->vehicle.size())) {
        engine::log::Warn("{}: vehicle index {} out of range, using the first vehicle",
                          object().Path(), a);
        a = 0;
    }
    // The old parts must be hidden before the references are replaced below, or they would stay
    // visible beside the new vehicle.
    if (bodyPart) bodyPart->SetActive(false);
    if (legsPart) legsPart->SetActive(false);
    _vehicleIndex = a;
    vehicle = vs->vehicle[static_cast<size_t>(a)];
    // The table entry decides the type, and GetVehicleStats later loads the figures by it.
    vehicleType = vehicle.vehicleType;
    bodyPart = vehicle.upperBody;
    legsPart = vehicle.lowerBody;
    auto popIn = [](engine::SceneObject* part) {
        if (!part) return;
        part->SetActive(true);
        part->transform().SetLocalScale(glm::vec3(0.0f));
        engine::Tween::ScaleUniform(part, 1.0f, 0.3f).SetEase(engine::Ease::OutBack);
    };
    popIn(bodyPart.Alive());
    if (engine::SceneObject* torso = upperBody.Alive(); torso && vehicle.upperBodyPos) {
        // Keeps its place in the world when it changes parent, then glides to the new mount in 0.3
        // s.
        torso->SetParent(vehicle.upperBodyPos.Alive(), true);
        engine::Tween::LocalMove(torso, glm::vec3(0.0f), 0.3f).SetEase(engine::Ease::OutBack);
        engine::Tween::LocalRotate(torso, glm::vec3(0.0f), 0.3f).SetEase(engine::Ease::OutBack);
    }
    popIn(legsPart.Alive());
    // Only SetUpVehicle gives the four arms: browsing the showroom past the spider does not.
    if (WeaponAbilities* w = object().GetComponent<WeaponAbilities>())
        w->DisplayAdditionnalWeapons(vehicleType == VehicleType::Spider);
}

void Character::GetVehicleStats() {
    if (!_vehicleScript) _vehicleScript = object().GetComponentInChildren<VehicleScript>();
    if (!_vehicleScript) return;
    VehicleStats s = _vehicleScript->GetVehicleStats(vehicleType);
    acceleration = s.MOVE_SPEED;
    steering = s.SIDEMOVE_SPEED;
    gravity = s.GRAVITY;
    // True switches contact off, so only a drone's ball touches the hover layer. The setting
    // belongs to the pair of layers, not to this fighter.
    engine::Physics::IgnoreLayerCollision(LAYER_FIGHTER_BALL, LAYER_HOVER,
                                          vehicleType != VehicleType::Drone);
}

void Character::SetUpVehicle() {
    GetVehicleStats();
    if (!_vehicleScript) return;
    _vehicleScript->SetVehicleStats(_vehicleIndex);
    if (isPlayer) _vehicleScript->StartMoveAnim(kPlayerSoundKey);
    Game* g = game();
    MenuGame* hud = g ? g->menuGame.Alive() : nullptr;
    switch (vehicleType) {
        case VehicleType::Spider:
            // The spider gets its arms and then falls through, as it needs the special button just
            // like the walker and the spinner.
            if (WeaponAbilities* w = object().GetComponent<WeaponAbilities>()) w->SetSpider();
            [[fallthrough]];
        case VehicleType::Walker:
        case VehicleType::Spinner:
            if (hud) hud->DisplaySpecialButton();
            break;
        case VehicleType::Default:
        case VehicleType::Drone:
            if (hud) hud->RemoveSpecialButton();
            break;
    }
    if (!talentScript) talentScript = object().GetComponent<TalentScript>();
    // Last on purpose: a talent may scale acceleration, and GetVehicleStats would overwrite that.
    // A speed of 10 with a multiplier of 1.2 stays 12 only in this order.
    if (TalentScript* t = talentScript.Alive()) t->SelectTalent();
}

void Character::CancelAllSounds() {
    if (_vehicleScript) _vehicleScript->StopMoveAnim(isPlayer ? kPlayerSoundKey : kEnemySoundKey);
}

void Character::OnJoystick(glm::vec2 move, UiJoystick::e_Action phase) {
    switch (phase) {
        case UiJoystick::e_Action::EXECUTING:
            // A stick at -0.5 gives direction -1 and amount 0.3: rotate becomes -0.3 times
            // steering and the model turns to -9 degrees. At exactly 0 the direction is -1, but
            // the amount of 0 cancels it.
            if (_runnerMode)
                RunnerSteer(move.x > 0.0f ? 1 : -1, std::abs(move.x) * 3.0f / 5.0f);
            else
                JoystickMove(move.y);
            break;
        case UiJoystick::e_Action::ENDED:
            if (_runnerMode) {
                rotate = 0.0f;
                engine::Tween::LocalRotate(&object(), glm::vec3(0.0f), 0.5f);
            } else {
                JoystickStopMove();
            }
            break;
        case UiJoystick::e_Action::BEGAN:
            break;
    }
}

void Character::SwitchToCombat() {
    // Leaving runner mode is final here, so a second barrier report changes nothing.
    if (!isPlayer || !_runnerMode) return;
    // Done at once, because a balloon still swelling would otherwise raise the button event again
    // when it bursts.
    if (balloonManager) balloonManager->CannotActivateButton();
    _runnerMode = false;
    // Stays off until the glide in StopSphereMovement ends a second later, keeping driving forces
    // and lane clamp away from the tween.
    canMove = false;
    if (Cam* c = cam()) c->SetCombatCam(&object());
    Game* g = game();
    MenuGame* hud = g ? g->menuGame.Alive() : nullptr;
    if (hud) {
        hud->RemoveBalloonButton();
        hud->RemoveSpecialButton();
        hud->RemoveSwitchButton();
    }
    CancelRotation();
    if (UpgradeHands* gauges = hud ? hud->upgradeHands.Alive() : nullptr) gauges->UndisplayHands();
    // Drops the runner's speed and silences the vehicle loop, so that the fighter does not charge
    // off when movement returns.
    JoystickStopMove();
    if (CombatController* console = g ? g->combatController.Alive() : nullptr)
        console->SpawnController();
    RunPreFightWeaponRules();
    StopSphereMovement();
    engine::Tween::LocalRotate(&object(), glm::vec3(0.0f), 0.5f);
    PlayGameSound("Me_MG_ArenaEnter", 0.5f, 1.0f);
}

void Character::RunPreFightWeaponRules() {
    WeaponAbilities* mine = object().GetComponent<WeaponAbilities>();
    if (!mine) return;
    mine->BackupWeapon();
    mine->CheckAttackSpeed();
    Game* g = game();
    Map* map = g ? g->map.Alive() : nullptr;
    // The opponent is a character or else a boss, which keeps its abilities in a field of its own.
    // Only the attack speed check is run for it; the other rules concern the player.
    WeaponAbilities* theirs = nullptr;
    if (Character* enemy = map ? map->enemyCharacter.Alive() : nullptr)
        theirs = enemy->object().GetComponent<WeaponAbilities>();
    else if (Boss* boss = map ? map->bossCharacter.Alive() : nullptr)
        theirs = boss->weaponAbilities.Alive();
    if (theirs) theirs->CheckAttackSpeed();
    mine->CheckWeaponSpawn();
    mine->RemoveDoubleShield();
}

void Character::StopSphereMovement() {
    engine::Rigidbody* b = sphere.Alive();
    if (!b) return;
    engine::Tween::Kill(&b->object());
    // Ends a balloon float still lifting the ball, which would fight the glide. Its completion
    // would have restored gravity, so the one below does that instead.
    engine::Tween::Kill(b);
    // Cleared before the body turns kinematic, so no runner speed is left when physics takes over
    // again.
    b->SetVelocity(glm::vec3(0.0f));
    b->isKinematic = true;
    _isUsingGravity = false;
    glm::vec3 p = b->transform().position();
    // Brings the ball to the centre line and 4 units on: from z 100 it ends at (0, 1.04, 104).
    engine::Tween::Move(&b->object(), {0.0f, 1.04f, p.z + 4.0f}, 1.0f).OnComplete([this] {
        if (engine::Rigidbody* body = sphere.Alive()) {
            body->isKinematic = false;
            // Frozen only after arrival, when x is 0, which holds the fighter on the centre line
            // for the fight.
            body->constraints |= engine::kFreezePositionX;
        }
        canMove = true;
        _isUsingGravity = true;
    });
}

}  // namespace popjoust
