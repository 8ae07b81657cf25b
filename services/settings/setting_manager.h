#pragma once
// The settings panel: effect, music and vibration switches, language button, privacy and close
// buttons, and the version label whose double tap opens the ad SDK's diagnostics screen.
#include <glm/glm.hpp>

#include <string>

#include "platform/scene/ref.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "services/base_manager.h"

namespace orlune {

class SettingManager : public BaseManager {
  public:
    static constexpr glm::vec4 COLOR_ON{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr glm::vec4 COLOR_OFF{0.7f, 0.7f, 0.7f, 1.0f};
    /// Longest game-time gap between the two taps of a double tap on the version label.
    static constexpr double DOUBLE_TAP_WINDOW = 0.3;

    int ExecutionOrder() const override { return -10; }
    void Awake() override;
    void Start() override;

    /// Shows the panel.
    void Show();
    /// "v" + app version + "  sdk" + library version, plus " (" + sample + ")" when there is one.
    static std::string VersionText(const std::string& appVersion, const std::string& sample);

    engine::Ref<engine::SceneObject> content;
    engine::Ref<engine::Button> bClose, bCloseBlackBG, bRestorePurchase, bDataPrivacy;
    engine::Ref<engine::Button> bSoundEffect, bSoundMusic, bVibration;
    engine::Ref<engine::SceneObject> panelBts;
    engine::Ref<engine::Button> bLang;
    engine::Ref<engine::Text> tVersion;
    engine::Ref<engine::Button> bVersion;

  private:
    void Hide();
    void RefreshColors();
    void OnLanguage();
    void OnVersionTap();
    void SetLangFlag();

    double _versionLastClick = 0;
};

}  // namespace orlune
