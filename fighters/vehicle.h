#pragma once
// The vehicle table of a fighter: every variant it can ride, their stats, parts and
// animators, the current variant's drive look and its looping drive sound.
#include <string>
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/anim/animator.h"

namespace popjoust {

class Character;
class WeaponAbilities;

/// Kinds of vehicle.
enum class VehicleType : int32_t { Default = 0, Drone = 1, Walker = 2, Spider = 3, Spinner = 4 };

/// Movement stats of one vehicle kind.
struct VehicleStats {
    float MOVE_SPEED = 0.0f;      ///< drive strength (acceleration along the forward axis)
    float SIDEMOVE_SPEED = 0.0f;  ///< steering strength
    float GRAVITY = 0.0f;         ///< extra downward acceleration
    float JUMP_STRENGTH = 0.0f;   ///< upward velocity change of the walker jump
};

/// One variant of a fighter's vehicle table (copied by value).
struct Vehicle {
    VehicleType vehicleType = VehicleType::Default;
    VehicleStats vehicleStats;
    engine::Ref<engine::SceneObject> upperBody;  ///< upper part; tilted when there is no animator
    engine::Ref<engine::SceneObject> lowerBody;  ///< lower part
    engine::Ref<engine::SceneObject> upperBodyPos;  ///< mount point of the fighter's torso
    engine::Ref<engine::Animator> animator;  ///< "Moving" (and "Jump" on the walker), or none
};

/// Sound keys of the two sides' drive loops.
inline constexpr const char* kPlayerSoundKey = "Player";
inline constexpr const char* kEnemySoundKey = "Enemy";

class VehicleScript : public NovraBehaviour {
  public:
    /// Finds the fighter on the same object.
    void Start() override;

    /// Stats of the first variant of this kind; all zero when none matches.
    VehicleStats GetVehicleStats(VehicleType vehicleType) const;
    /// Makes variant `a` current (read by the drive look and sounds).
    void SetVehicleStats(int a) { _currentVehicle = a; }
    /// Playback speed of the current variant's animator, if it has one.
    void SetAnimSpeed(float multiplier);
    /// Starts the drive look and loop of the current variant under sound key `player`.
    void StartMoveAnim(const std::string& player);
    /// Stops the current variant's drive loop under sound key `player`.
    void StopMoveAnim(const std::string& player);
    /// Arena drive look; starts one drive loop per stretch of movement.
    void SetMoveAnim(bool isMoving, float moveY);
    /// Stops the drive loop (level reset).
    void CancelAllSounds(const std::string& isPlayer) { StopMoveAnim(isPlayer); }
    /// Ground contact of the vehicle body; lands an armed walker jump first.
    void IsOnGround(bool a);
    /// The balloon float was used: the fighter's extra gravity goes back to the vehicle's.
    void HasInflated();

    /// The special button: starts the current kind's ability unless one is running.
    void SelectAbility();
    /// Walker: crouches (animation "Jump") and stops driving until the take-off event.
    void Jump();
    /// Walker take-off, called by the jump animation; arms the landing 0.2 s later.
    void StartJump();
    /// Walker landing: the ground shatter at the vehicle and the ability ready again.
    void JumpLanding();
    /// Spider: the other pair of arms becomes the active one.
    void SwitchArmGroup();
    /// Spinner: 1 s wind-up, then the fighter's dash; ready again 1 s after the dash began.
    void SpinnerRush();

    /// Seconds from the spinner's wind-up to its dash, and from the dash to ready.
    static constexpr float SPINNER_WINDUP = 1.0f;
    static constexpr float SPINNER_COOLDOWN = 1.0f;
    /// Seconds after take-off before a ground contact can land the walker.
    static constexpr float LANDING_ARM_DELAY = 0.2f;

    /// Current variant (index into `vehicle`), clamped to the table.
    const Vehicle* current() const;

    std::vector<Vehicle> vehicle;
    engine::Ref<Character> _character;
    engine::Ref<WeaponAbilities> _weaponAbilities;
    int _currentVehicle = 0;
    bool _isOnGround = true;
    bool _hasInflated = false;
    bool _isUsingAbility = false;
    bool _canTouchGround = false;
    bool _isJumping = false;
    bool _startedMove = false;
};

}  // namespace popjoust
