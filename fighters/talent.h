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

class Character;

/// A fighter's talent slot; the home screen's Play button writes the player's choice here,
/// other fighters keep their designer-set value.
class TalentScript : public NovraBehaviour {
  public:
    /// Seconds after set-up before the backup balloon arrives.
    static constexpr float BACKUP_DELAY = 1.0f;

    /// Applies `playerTalent` once (called by the fighter's vehicle set-up).
    void SelectTalent();

    /// Weapon multiplier on.
    void Multiplier();
    /// One more balloon `BACKUP_DELAY` seconds later.
    void Backup();
    /// Drive and vehicle animations x1.5.
    void SpeedBoost();
    /// Own attack motions take half as long.
    void AttackBoost();
    /// The level's enemy fighter: attacks twice as long, half its drive.
    void Slowdown();
    /// Extra gravity halved (until the balloon float or the next set-up).
    void LunarGravity();
    /// Random new weapons for both fighters at the arena entry.
    void Random();
    /// The enemy gets the player's weapons at the arena entry.
    void Equalize();

    /// The talent handed over for this level.
    Talent playerTalent = Talent::Default;

  private:
    /// The level's enemy fighter; none in boss levels (and never this fighter itself).
    Character* Enemy() const;
};

}  // namespace popjoust
