#include "fighters/talent.h"

#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER_ENUM(Talent, {{"Default", Talent::Default},
                          {"Speed", Talent::Speed},
                          {"Strength", Talent::Strength},
                          {"Armor", Talent::Armor},
                          {"Balloon", Talent::Balloon},
                          {"Magnet", Talent::Magnet}});
PJ_REGISTER(TalentScript, NovraBehaviour) {
    t.Field("playerTalent", &TalentScript::playerTalent);
}

}  // namespace popjoust
