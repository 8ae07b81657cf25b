#include "fighters/talent.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER_ENUM(Talent, {{"Default", Talent::Default},
                          {"Multiplier", Talent::Multiplier},
                          {"Backup", Talent::Backup},
                          {"SpeedBoost", Talent::SpeedBoost},
                          {"AttackBoost", Talent::AttackBoost},
                          {"Slowdown", Talent::Slowdown},
                          {"LunarGravity", Talent::LunarGravity},
                          {"Random", Talent::Random},
                          {"Equalize", Talent::Equalize}});
PJ_REGISTER(TalentScript, NovraBehaviour) {
    t.Field("playerTalent", &TalentScript::playerTalent);
}

}  // namespace popjoust
