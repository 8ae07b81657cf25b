/*
 * Runs the home screen's talent panel and its buttons. Opening the panel hides the play button and
 * the vehicle, then fills the buttons from the unlock records by matching list position. A click
 * goes from the button to its owner, which restyles the available buttons and keeps the chosen
 * talent. That choice reaches the player only when AttributePlayerTalent is called, after a talent
 * script has been set. The unlock position is cached by EnableTalents and decides both what is
 * locked and what can be selected.
 */
#include "menus/talent_setter.h"

#include "core/data_manager.h"
#include "core/game.h"
#include "menus/menu_common.h"
#include "menus/menu_home.h"
#include "menus/vehicle_setter.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"

namespace popjoust {

PJ_REGISTER(TalentButton, NovraBehaviour) {
    t.Field("icon", &TalentButton::icon)
        .Field("boxImage", &TalentButton::boxImage)
        .Field("boxName", &TalentButton::boxName)
        .Field("boxLocked", &TalentButton::boxLocked)
        .Field("displayName", &TalentButton::displayName)
        .Field("displayDescription", &TalentButton::displayDescription)
        .Field("canvasGroup", &TalentButton::canvasGroup)
        .Field("selectedColor", &TalentButton::selectedColor)
        .Field("unselectedColor", &TalentButton::unselectedColor)
        .Field("lockedColor", &TalentButton::lockedColor);
}

PJ_REGISTER(TalentSetter, NovraBehaviour) {
    t.Field("bTalent", &TalentSetter::bTalent)
        .Field("bGoBack", &TalentSetter::bGoBack)
        .Field("talentDisplay", &TalentSetter::talentDisplay)
        .Field("talentUnlockList", &TalentSetter::talentUnlockList)
        .Field("talentButtonList", &TalentSetter::talentButtonList);
}

void TalentButton::Start() {
    if (auto* b = object().GetComponent<engine::Button>())
        b->onClick.Add(&object(), [this] { SelectButton(); });
}

void TalentButton::SetDisplayTexts(const std::string& name, const std::string& description,
                                   std::shared_ptr<engine::Sprite> sprite, Talent tal) {
    // Undoes what SetLocked did, since the same button can go from locked to available between two
    // openings of the panel.
    if (auto* g = canvasGroup.Alive()) g->blocksRaycasts = true;
    menus::SetShown(boxName.Alive(), true);
    menus::SetShown(boxLocked.Alive(), false);
    if (auto* t = displayName.Alive()) t->SetText(menus::Tr(name));
    if (auto* t = displayDescription.Alive()) t->SetText(menus::Tr(description));
    if (auto* i = icon.Alive()) {
        i->SetSprite(std::move(sprite));
        // White leaves the sprite's own colours, clearing the locked tint.
        i->SetColor(glm::vec4(1.0f));
    }
    // SetSelectedButton reads this field, so the button must be filled before it is selected.
    talent = tal;
}

void TalentButton::SetLocked(std::shared_ptr<engine::Sprite> sprite) {
    // With raycasts off the button gets no click, which keeps a locked talent from being chosen by
    // touch.
    if (auto* g = canvasGroup.Alive()) g->blocksRaycasts = false;
    menus::SetShown(boxName.Alive(), false);
    menus::SetShown(boxLocked.Alive(), true);
    if (auto* i = icon.Alive()) {
        i->SetSprite(std::move(sprite));
        i->SetColor(lockedColor);
    }
    if (auto* t = displayDescription.Alive()) t->SetText(menus::Tr("Locked"));
}

void TalentButton::SelectButton() {
    // The owner is handed over when the panel fills its buttons; until then a click only plays the
    // sound.
    if (TalentSetter* s = _talentSetter.Alive()) s->SetSelectedButton(this);
    menus::PlaySound("Me_Common_Click", true);
}

void TalentButton::SetSelected() {
    if (auto* g = canvasGroup.Alive()) g->alpha = 1.0f;
    // OutBack swells slightly past 1.1 before settling, so the chosen button pops while the others
    // shrink to 0.9 without overshoot.
    engine::Tween::ScaleUniform(&object(), 1.1f, 0.3f).SetEase(engine::Ease::OutBack);
    if (auto* b = boxImage.Alive()) b->SetColor(selectedColor);
}

void TalentButton::SetUnselected() {
    if (auto* g = canvasGroup.Alive()) g->alpha = 0.7f;
    engine::Tween::ScaleUniform(&object(), 0.9f, 0.3f);
    if (auto* b = boxImage.Alive()) b->SetColor(unselectedColor);
}

void TalentSetter::Start() {
    if (auto* b = bTalent.Alive()) b->onClick.Add(&object(), [this] { DisplayTalents(); });
    if (auto* b = bGoBack.Alive()) b->onClick.Add(&object(), [this] { UndisplayTalents(); });
    // Until this runs, currentTalentIndex keeps its initial value rather than the saved one.
    InvokeCallback(0.1f, [this] { EnableTalents(); });
}

// Copies the choice once; a later selection does not reach the script until this is called again.
void TalentSetter::AttributePlayerTalent() {
    if (TalentScript* s = playerTalentScript.Alive()) s->playerTalent = _currentTalent;
}

void TalentSetter::DisableTalents() {
    if (auto* b = bTalent.Alive()) b->SetInteractable(false);
}

void TalentSetter::EnableTalents() {
    if (auto* b = bTalent.Alive()) {
        b->object().SetActive(true);
        b->SetInteractable(true);
    }
    // Without a data manager the position falls back to 0, which leaves just the first talent
    // available.
    currentTalentIndex = dataManager() ? dataManager()->GetTalentIndex() : 0;
}

// Uses the cached unlock position, so a talent won since the last EnableTalents still shows as
// locked.
void TalentSetter::DisplayTalents() {
    menus::PlaySound("Me_Common_Confirmation", true);
    if (auto* b = bTalent.Alive()) b->object().SetActive(false);
    if (auto* b = bGoBack.Alive()) b->object().SetActive(true);
    if (MenuHome* home = game() ? game()->menuHome.Alive() : nullptr) {
        home->UndisplayPlayButton();
        if (VehicleSetter* v = home->vehicleSetter.Alive()) v->UndisplayVehicle();
    }
    menus::SetShown(talentDisplay.Alive(), true);
    SetDisplayTexts();
}

// Mirrors DisplayTalents step by step; whatever one hides the other must bring back.
void TalentSetter::UndisplayTalents() {
    menus::PlaySound("Me_Common_Confirmation", true);
    if (auto* b = bTalent.Alive()) b->object().SetActive(true);
    if (auto* b = bGoBack.Alive()) b->object().SetActive(false);
    if (MenuHome* home = game() ? game()->menuHome.Alive() : nullptr) {
        home->DisplayPlayButton();
        if (VehicleSetter* v = home->vehicleSetter.Alive()) v->DisplayVehicle();
    }
    menus::SetShown(talentDisplay.Alive(), false);
}

void TalentSetter::SetDisplayTexts() {
    // Records and buttons pair up by index, so the shorter list sets the limit: 6 records with 4
    // buttons fill 4.
    size_t n = std::min(talentUnlockList.size(), talentButtonList.size());
    for (size_t i = 0; i < n; ++i) {
        TalentButton* b = talentButtonList[i].Alive();
        const TalentUnlock* r = talentUnlockList[i].get();
        if (!b || !r) continue;
        b->SetTalentSetter(this);
        // The position itself is included: at 2, buttons 0, 1 and 2 are available and 3 onwards
        // are locked.
        if (static_cast<int>(i) > currentTalentIndex)
            b->SetLocked(r->sprite);
        else
            b->SetDisplayTexts(r->talentName, r->talentDescription, r->sprite, r->talent);
    }
    // With no talent chosen yet, the first button is selected. This comes after the loop because
    // selecting copies the talent that the loop stores in the button.
    if (_currentTalent == Talent::Default && !talentButtonList.empty())
        SetSelectedButton(talentButtonList[0].Alive());
}

// Passing null, or a button past the unlock position, dims the available buttons and leaves the
// current talent as it was.
void TalentSetter::SetSelectedButton(TalentButton* talentButton) {
    // A damaged unlock position never reaches past the buttons that exist.
    int last = std::min(currentTalentIndex, static_cast<int>(talentButtonList.size()) - 1);
    // With position 7 and 5 buttons the last index is 4; with no buttons it is -1 and the loop
    // does not run. Locked buttons are left untouched.
    for (int i = 0; i <= last; ++i) {
        TalentButton* b = talentButtonList[static_cast<size_t>(i)].Alive();
        if (!b) continue;
        if (b == talentButton) {
            b->SetSelected();
            _currentTalent = b->talent;
        } else {
            b->SetUnselected();
        }
    }
}

}  // namespace popjoust
