#pragma once
// Three-step consent screen: accept all, the partners with their privacy pages, or a custom
// choice of analytics and personalised-ads consent. There is no way out without an answer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/template.h"
#include "platform/scene/ref.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "services/base_manager.h"

namespace orlune {

class GdprManager : public BaseManager {
  public:
    /// One partner row.
    struct Privacy {
        Privacy(std::string lab, std::string lin, bool display)
            : label(std::move(lab)), link(std::move(lin)), display(display) {}
        std::string label;
        /// The partner's privacy-policy address (from the settings asset).
        std::string link;
        bool display;
    };
    /// Settings asset: a JSON object from partner label to privacy-policy address.
    static constexpr const char* LINKS_ASSET = "Orlune/PrivacyLinks";
    /// The placeholder replaced with the product name in `texts`.
    static constexpr const char* GAME_PLACEHOLDER = "[GAME]";

    GdprManager();
    int ExecutionOrder() const override { return -15; }
    void Awake() override;
    void Start() override;

    /// Sets the switches from the stored answers, keeps `action` and shows step 1.
    void Show(std::function<void()> action);
    /// The step shown (1 to 3), 0 when hidden.
    int currentStep() const;

    engine::Ref<engine::SceneObject> canvas;
    std::shared_ptr<engine::TemplateAsset> pfBPrivacy;
    engine::Ref<engine::SceneObject> gridPrivacies;
    engine::Ref<engine::SceneObject> step1, step2, step3;
    engine::Ref<engine::Button> bS1Accept, bS1No, bS2Accept, bS2Next, bS3Accept, bS3Back;
    engine::Ref<engine::Toggle> togAnalytics, togAds;
    /// Labels whose "[GAME]" becomes the product name.
    std::vector<engine::Ref<engine::Text>> texts;

    /// Opens a partner's page (the system browser unless replaced: tests, tools).
    static inline std::function<void(const std::string&)> openUrl;

    /// The partner list, in display order.
    std::vector<Privacy> privacies;

  private:
    void ReadLinks();
    void ReplaceGameName();
    void BuildPartnerButtons();
    void ShowStep(const engine::Ref<engine::SceneObject>& step);
    void ShowStep2() { ShowStep(step2); }
    void ShowStep3() { ShowStep(step3); }
    void HideAllSteps();
    void Accept();
    void Finish();

    std::function<void()> _action;
};

}  // namespace orlune
