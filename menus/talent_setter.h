#pragma once
// The home screen's talent panel: one button per talent, locked past the unlock position.
#include <memory>
#include <vector>

#include "core/novra_behaviour.h"
#include "fighters/talent.h"
#include "menus/unlock_records.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace popjoust {

class TalentSetter;

/// One talent of the panel.
class TalentButton : public NovraBehaviour {
  public:
    /// Binds the button's own click to SelectButton.
    void Start() override;

    void SetTalentSetter(TalentSetter* setter) { _talentSetter = setter; }
    /// Available look: name, description, icon; the button can be pressed.
    void SetDisplayTexts(const std::string& name, const std::string& description,
                         std::shared_ptr<engine::Sprite> sprite, Talent tal);
    /// Locked look: tinted icon, "Locked"; touches pass through.
    void SetLocked(std::shared_ptr<engine::Sprite> sprite);
    /// Asks the owner to select this button.
    void SelectButton();
    void SetSelected();
    void SetUnselected();

    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Image> boxImage;
    engine::Ref<engine::SceneObject> boxName;
    engine::Ref<engine::SceneObject> boxLocked;
    engine::Ref<engine::Text> displayName;
    engine::Ref<engine::Text> displayDescription;
    engine::Ref<TalentSetter> _talentSetter;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    Talent talent = Talent::Default;
    glm::vec4 selectedColor{1.0f, 0.78f, 0.2f, 1.0f};
    glm::vec4 unselectedColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 lockedColor{0.3f, 0.3f, 0.35f, 1.0f};
};

class TalentSetter : public NovraBehaviour {
  public:
    /// Binds the panel's open and close buttons; enables the panel button 0.1 s in.
    void Start() override;

    void SetPlayerTalentScript(TalentScript* talent) { playerTalentScript = talent; }
    void SetPlayerTalent(Talent newTalent) { _currentTalent = newTalent; }
    /// Writes the selected talent into the player's talent slot.
    void AttributePlayerTalent();
    void DisableTalents();
    /// Panel button shown and pressable; refreshes the unlock position.
    void EnableTalents();
    /// Opens / closes the panel.
    void DisplayTalents();
    void UndisplayTalents();
    /// Selects `talentButton` among the available buttons.
    void SetSelectedButton(TalentButton* talentButton);

    engine::Ref<engine::Button> bTalent;
    engine::Ref<engine::Button> bGoBack;
    engine::Ref<engine::SceneObject> talentDisplay;
    std::vector<std::shared_ptr<TalentUnlock>> talentUnlockList;
    std::vector<engine::Ref<TalentButton>> talentButtonList;
    int currentTalentIndex = 0;
    engine::Ref<TalentScript> playerTalentScript;
    Talent _currentTalent = Talent::Default;

  private:
    void SetDisplayTexts();
};

}  // namespace popjoust
