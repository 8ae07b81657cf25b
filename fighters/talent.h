#pragma once
// Passive bonuses chosen on the home screen before a level.
#include <cstdint>

#include "core/novra_behaviour.h"

namespace popjoust {

/// The bonuses; `Default` is no talent.
enum class Talent : int32_t {
    Default = 0,
    Multiplier = 1,
    Backup = 2,
    SpeedBoost = 3,
    AttackBoost = 4,
    Slowdown = 5,
    LunarGravity = 6,
    Random = 7,
    Equalize = 8
};

/// The player fighter's talent slot; the home screen's Play button writes the choice here.
class TalentScript : public NovraBehaviour {
  public:
    /// The talent handed over for this level.
    Talent playerTalent = Talent::Default;
};

}  // namespace popjoust
