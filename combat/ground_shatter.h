#pragma once
// The stun volume carried by the ground-shatter and spinner-rush effects: for its first
// 0.75 s it stuns the fighters of the other side that enter it.
#include "core/novra_behaviour.h"

namespace popjoust {

class GroundShatter : public NovraBehaviour {
  public:
    /// Seconds the volume stuns after it appears.
    static constexpr float ACTIVE_TIME = 0.75f;

    /// Opens the stun window.
    void Start() override { OnSpawn(); }
    /// Stuns a fighter of the other side entering the volume while the window is open.
    void OnTriggerEnter(const engine::Contact& c) override;

    /// Opens the stun window for `ACTIVE_TIME` seconds.
    void OnSpawn();
    /// Sets the side that made the effect.
    void SetPlayer(bool a) { _isPlayer = a; }

    /// The side that made the effect; only fighters of the other side are stunned.
    bool _isPlayer = false;
    /// The volume stuns only while true.
    bool _enabled = false;
};

}  // namespace popjoust
