#pragma once
// One of a fighter's small contact volumes (a hand or the vehicle body): routes pickups to
// their owner and ground and wall contacts to the vehicle and the fighter.
#include "core/novra_behaviour.h"

namespace popjoust {

class Character;
class BalloonManager;
class VehicleScript;

class ColliderCharacter : public NovraBehaviour {
  public:
    /// ID of the vehicle-body volume (0 to 3 are hands).
    static constexpr int BODY_ID = 4;

    /// Volumes inside a nested rider template find their fighter here when not set.
    void Start() override;

    void SetEnable(bool a) { _colliderEnabled = a; }
    bool colliderEnabled() const { return _colliderEnabled; }

    void OnTriggerEnter(const engine::Contact& c) override;
    void OnCollisionEnter(const engine::Contact& c) override;
    void OnCollisionExit(const engine::Contact& c) override;

    engine::Ref<Character> character;
    engine::Ref<BalloonManager> balloonManager;
    engine::Ref<VehicleScript> vehicleScript;
    int ID = 0;

  private:
    bool _colliderEnabled = true;
};

}  // namespace popjoust
