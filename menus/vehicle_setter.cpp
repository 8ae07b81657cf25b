/*
 * Lets the player browse a list of vehicles, keeps the chosen index in the data manager and mounts
 * the choice on the current character. An arrow press goes through Step to SetTexts, which fills
 * in the texts and hands on to SetLock for the lock badge and the play button. KeepBody and
 * SetCharacter join that path at SetTexts, so they also start the 0.5 s pause in browsing.
 */
#include "menus/vehicle_setter.h"

#include "core/data_manager.h"
#include "core/game.h"
#include "core/resources_manager.h"
#include "fighters/character.h"
#include "menus/menu_common.h"
#include "menus/menu_home.h"
#include "platform/reflect/type_registry.h"

namespace popjoust {

PJ_REGISTER(VehicleSetter, NovraBehaviour) {
    t.Field("vehicleDisplay", &VehicleSetter::vehicleDisplay)
        .Field("bPlay", &VehicleSetter::bPlay)
        .Field("bLock", &VehicleSetter::bLock)
        .Field("bPrev", &VehicleSetter::bPrev)
        .Field("bNext", &VehicleSetter::bNext)
        .Field("displayDescription", &VehicleSetter::displayDescription)
        .Field("displayName", &VehicleSetter::displayName)
        .Field("unlockableVehicles", &VehicleSetter::unlockableVehicles);
}

void VehicleSetter::Start() {
    if (engine::Button* b = bPrev.Alive()) b->onClick.Add(&object(), [this] { PreviousSkin(); });
    if (engine::Button* b = bNext.Alive()) b->onClick.Add(&object(), [this] { NextSkin(); });
}

void VehicleSetter::KeepBody(Character* chara) {
    playerCharacter = chara;
    _currentVehicleIndex = dataManager() ? dataManager()->GetInt(CURRENT_VEHICLE_INDEX, 0) : 0;
    // A damaged stored choice shows and mounts the starting vehicle; the stored value stays.
    int n = static_cast<int>(unlockableVehicles.size());
    // With 5 vehicles a stored 7 or -1 becomes 0, while 4 is kept.
    int shown = _currentVehicleIndex >= 0 && _currentVehicleIndex < n ? _currentVehicleIndex : 0;
    _currentVehicleIndex = shown;
    if (chara) chara->ChangeVehicle(shown);
    SetTexts();
}

void VehicleSetter::SetCharacter(Character* chara) {
    playerCharacter = chara;
    _currentVehicleIndex = 0;
    SetTexts();
}

void VehicleSetter::PreviousSkin() {
    Step(-1);
}
void VehicleSetter::NextSkin() {
    Step(1);
}

void VehicleSetter::Step(int delta) {
    if (_buttonLocked) return;
    int n = static_cast<int>(unlockableVehicles.size());
    if (n == 0) return;
    menus::PlaySound("Me_Common_Click", true);
    // In C++ % keeps the sign of the left side, so n is added before the second %: with n = 4,
    // stepping back from 0 gives -1, then 3.
    _currentVehicleIndex = ((_currentVehicleIndex + delta) % n + n) % n;
    // Stored and mounted before SetLock judges the entry, so this covers locked vehicles too.
    if (dataManager()) dataManager()->SetInt(CURRENT_VEHICLE_INDEX, _currentVehicleIndex);
    if (Character* c = playerCharacter.Alive()) c->ChangeVehicle(_currentVehicleIndex);
    SetTexts();
}

void VehicleSetter::SetTexts() {
    // Cleared again by the callback in SetLock, so SetLock must run even with no vehicle to show.
    _buttonLocked = true;
    menus::SetShown(vehicleDisplay.Alive(), true);
    int n = static_cast<int>(unlockableVehicles.size());
    const VehicleUnlock* v =
        n > 0 ? unlockableVehicles[static_cast<size_t>(menus::ClampIndex(_currentVehicleIndex, n))]
                    .get()
              : nullptr;
    // An empty list or a null entry leaves the old texts in place.
    if (v) {
        if (engine::Text* t = displayDescription.Alive())
            t->SetText(menus::Tr(v->skillDescription));
        if (engine::Text* t = displayName.Alive()) t->SetText(menus::Tr(v->skillName));
    }
    SetLock();
}

void VehicleSetter::SetLock() {
    MenuHome* home = game() ? game()->menuHome.Alive() : nullptr;
    bool leftToUnlock = resourcesManager() && resourcesManager()->GetVehicleToLoad() != nullptr;
    int unlocked = dataManager() ? dataManager()->GetVehicleIndex() : 0;
    // Entries up to and including the data manager's index are open: at 2, entry 3 is locked and 2
    // is not. With no vehicle left to load, nothing is locked.
    bool locked = leftToUnlock && _currentVehicleIndex > unlocked;
    if (home) {
        if (locked)
            home->UndisplayPlayButton();
        else
            home->DisplayPlayButton();
    }
    if (engine::Button* b = bLock.Alive()) b->object().SetActive(locked);
    InvokeCallback(0.5f, [this] { _buttonLocked = false; });
}

void VehicleSetter::DisplayVehicle() {
    menus::SetShown(vehicleDisplay.Alive(), true);
}
void VehicleSetter::UndisplayVehicle() {
    menus::SetShown(vehicleDisplay.Alive(), false);
}

}  // namespace popjoust
