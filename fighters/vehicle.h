#pragma once
// The vehicle table of a fighter: every variant it can ride, their stats, parts and
// animators, the current variant's drive look and its looping drive sound.
#include <string>
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/anim/animator.h"

namespace popjoust {

class Character;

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
    /// Ground contact of the vehicle body (the walker landing comes with the abilities).
    void IsOnGround(bool a);
    /// The balloon float was used: the fighter's extra gravity goes back to the vehicle's.
    void HasInflated();

    /// Current variant (index into `vehicle`), clamped to the table.
    const Vehicle* current() const;

    std::vector<Vehicle> vehicle;
    engine::Ref<Character> _character;
    int _currentVehicle = 0;
    bool _isOnGround = true;
    bool _hasInflated = false;
    bool _isUsingAbility = false;
    bool _canTouchGround = false;
    bool _isJumping = false;
    bool _startedMove = false;
};

}  // namespace popjoust
