#pragma once
// A fighter riding a vehicle, the player's or an enemy: a ball carries the physics, the
// fighter's node follows it and is turned by tweens, forces act along the node's axes.
#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "core/game.h"
#include "fighters/ui_joystick.h"
#include "fighters/vehicle.h"
#include "platform/physics/physics.h"
#include "platform/routines/routine.h"

namespace popjoust {

class BalloonManager;
class TalentScript;

/// An enemy rider's timed script.
enum class Difficulty : int32_t { Default = 0, Easy = 1, Normal = 2, Hard = 3, VeryHard = 4 };

class Character : public NovraBehaviour {
  public:
    /// Half-width of the runner lane, in the ball's parent frame (local z).
    static constexpr float LANE_HALF_WIDTH = 3.0f;
    /// The two physics layers whose collisions only the drone keeps.
    static constexpr int LAYER_FIGHTER_BALL = 8;
    static constexpr int LAYER_HOVER = 9;

    Character() { EnableTicks(engine::kTickUpdate | engine::kTickFixedUpdate); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    void OnTriggerEnter(const engine::Contact& c) override;

    /// Runner steering: a one-frame steering impulse and a yaw tween of the node.
    void RunnerSteer(int direction, float amount);
    /// Starts the runner drive.
    void RunnerForward() { speed = acceleration; }
    /// Arena drive along the forward axis (moveY in -1..1).
    void StartCombatMove(float moveY);
    /// Stops the arena drive, unless an attack is running.
    void StopCombatMove();
    void StartAttack();
    void EndAttack() { _isAttacking = false; }
    /// Knock-back along the backward axis (velocity change, mass ignored).
    void StepBack(float amount);
    /// Upward velocity change (divided by 1.5 in the arena).
    void Jump(float jumpStrength);
    void SetGravity(float a) { gravity = a; }
    void RemoveGravity() { gravity = 0.0f; }
    /// Extra gravity back to the current kind's.
    void ResetGravity();
    void StopMove() { canMove = false; }
    /// Torso half-turn (one at a time).
    void TurnBody();
    /// Torso back to facing forward.
    void CancelRotation();
    /// Drive strength times `multiplier` (talents), with the speed trail on the fighter.
    void SetTalentSpeed(float multiplier);
    /// The special button: the vehicle's ability (walker jump, spinner rush, spider switch).
    void SelectSpecialAbility();
    /// Spinner dash: drive x2.5 and gravity /2.5 for `SPINNER_DASH_TIME` seconds.
    void SpinnerRush();
    /// End of the dash: the kind's plain drive and gravity, still driving forward.
    void SpinnerStopRush();
    /// An arena wall hit during the dash: it ends at once with a knock-back.
    void SpinnerRushCancel();

    /// Seconds of a spinner dash, its drive and gravity factor, and a wall hit's knock-back.
    static constexpr float SPINNER_DASH_TIME = 0.75f;
    static constexpr float SPINNER_DASH_FACTOR = 2.5f;
    static constexpr float SPINNER_WALL_KNOCKBACK = 50.0f;
    /// The balloon float, fighter side: rises 6 units over 2 s without the extra gravity.
    void InflateBalloon();
    /// The last balloon broke.
    void Die();

    /// A left or right attack through the weapons, unless dead.
    void SelectPunch(bool isLeft);
    /// Starts the enemy's timed script (enemy, alive, not won, none running).
    void StartEnemyPattern();
    /// Stops the drive and the enemy's script.
    void CancelEnemyPattern();
    /// Whether the enemy's script is running.
    bool patternRunning() const;
    /// Arena drive stop that the attack motions also use.
    void JoystickStopMove();

    /// Shows vehicle variant `a` of the table and mounts the torso on it.
    void ChangeVehicle(int a);
    /// Stops this fighter's drive loop.
    void CancelAllSounds();
    /// Loads the current kind's stats, selects the variant, starts the player's drive loop.
    void SetUpVehicle();

    /// The fighter's ball ran into an obstacle of the track.
    void TouchObstacle(engine::Collider* obstacle);
    /// Sideways push off an obstacle that can be passed on one side.
    static constexpr float OBSTACLE_SLIDE = 40.0f;

    /// The joystick handler (player only).
    void OnJoystick(glm::vec2 move, UiJoystick::e_Action phase);

    bool runnerMode() const { return _runnerMode; }
    bool isDead() const { return _isDead; }
    bool isUsingGravity() const { return _isUsingGravity; }
    bool isAttacking() const { return _isAttacking; }
    bool isSpinnerRushing() const { return _isSpinnerRushing; }

    engine::Ref<engine::Rigidbody> sphere;
    float speed = 0.0f;
    float currentSpeed = 0.0f;
    float rotate = 0.0f;
    float currentRotate = 0.0f;
    float acceleration = 30.0f;
    float steering = 80.0f;
    float gravity = 10.0f;
    bool canMove = true;
    bool isPlayer = false;
    engine::Ref<engine::SceneObject> upperBody;
    engine::Ref<engine::SceneObject> bodyPart;
    engine::Ref<engine::SceneObject> legsPart;
    int _vehicleIndex = 0;
    Vehicle vehicle;
    VehicleType vehicleType = VehicleType::Default;
    std::vector<VehicleType> availableTypes;
    engine::Ref<VehicleScript> _vehicleScript;
    engine::Ref<BalloonManager> balloonManager;
    /// The fighter's talent; found on the same object when not set.
    engine::Ref<TalentScript> talentScript;
    engine::Ref<engine::SceneObject> bodyRotation;
    bool tutoStop = false;
    Difficulty difficulty = Difficulty::Default;

  private:
    void GetVehicleStats();
    void SwitchToCombat();
    void RunPreFightWeaponRules();
    void StopSphereMovement();
    void JoystickMove(float moveY);
    void OnStateChanged(Game::States s);
    void ClampToLane(engine::Rigidbody& b);
    void SlideOffObstacle(engine::Rigidbody& b);
    /// Water thrown up where the fighter fell in.
    void PlaySplash();

    bool _isAttacking = false;
    bool _isUsingGravity = true;
    bool _isDead = false;
    bool _isSpinnerRushing = false;
    bool _runnerMode = true;
    bool _cantRotate = false;
    int _laneHook = -1;
    engine::Ref<engine::Collider> _obstacle;
    engine::RoutineHandle _patternRoutine;
};

}  // namespace popjoust
