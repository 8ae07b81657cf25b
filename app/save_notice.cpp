/*
 * A component polls the preference store each frame, logs each notice it takes and shows its words
 * on a banner that hides again after a fixed time. The banner is built at the first notice and
 * reused afterwards, so a run without notices never creates it.
 */
#include "app/save_notice.h"

#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "platform/time/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"

namespace app {
namespace {

constexpr double kShownSeconds = 5.0;

// A new notice needs its own case: the empty fallback would still raise a banner, with no words on
// it.
const char* Words(engine::PrefsNotice n) {
    switch (n) {
        case engine::PrefsNotice::DamagedFileSetAside:
            return "Your saved progress was damaged and had to be reset.";
        case engine::PrefsNotice::CannotSave:
            return "Your progress cannot be saved right now.";
    }
    return "";
}

class SaveNotice : public engine::Component {
  public:
    void Awake() override { EnableTicks(engine::kTickUpdate); }
    void Update() override {
        // Read once per frame, so a banner shown in this pass cannot also expire in it.
        const double now = engine::Time::realtimeSinceStartup();
        // When several notices arrive in one frame each is logged, but only the last one's words
        // stay on the banner.
        for (engine::PrefsNotice n : engine::Prefs::Get().TakeNotices()) {
            engine::log::Warn("told the player: {}", Words(n));
            Show(Words(n), now);
        }
        // Shown at 12.0 s, the banner goes in the first frame at 17.0 s or later.
        if (banner_ && now >= hideAt_) banner_->SetActive(false);
    }

  private:
    void Show(const char* words, double now) {
        if (!banner_) Build();
        // A second notice replaces the first one's words and shows for its own time.
        text_->SetText(words);
        banner_->SetActive(true);
        hideAt_ = now + kShownSeconds;
    }
    // Sets banner_ and text_ together, so Show needs to test only banner_. The canvas outlives
    // scene loads, which keeps both pointers usable for later notices.
    void Build() {
        engine::Scene& scene = object().scene();
        banner_ = scene.CreateObject("SaveNoticeCanvas");
        scene.DontDestroyOnLoad(banner_);
        banner_->AddComponent<engine::Canvas>()->sortingOrder = 1000;
        engine::SceneObject* panel = scene.CreateObject("Panel", banner_);
        auto* rect = panel->AddComponent<engine::RectTransform>();
        // Anchored along the top edge and stretched across it: 96 units narrower than the canvas,
        // 240 high, starting 160 below the top.
        rect->anchorMin = {0.0f, 1.0f};
        rect->anchorMax = {1.0f, 1.0f};
        rect->pivot = {0.5f, 1.0f};
        rect->sizeDelta = {-96.0f, 240.0f};
        rect->anchoredPosition = {0.0f, -160.0f};
        auto* back = panel->AddComponent<engine::Image>();
        back->shape = engine::ImageShape::RoundedRectangle;
        back->color = {0.106f, 0.165f, 0.29f, 0.92f};
        // Information only: touches go through to the buttons beneath.
        back->raycastTarget = false;
        engine::SceneObject* label = scene.CreateObject("Text", panel);
        auto* lrect = label->AddComponent<engine::RectTransform>();
        lrect->anchorMin = {0.0f, 0.0f};
        lrect->anchorMax = {1.0f, 1.0f};
        // Leaves a margin inside the panel: its 240 units of height give the text 208.
        lrect->sizeDelta = {-64.0f, -32.0f};
        text_ = label->AddComponent<engine::Text>();
        text_->fontSize = 52.0f;
        text_->color = {1.0f, 1.0f, 1.0f, 1.0f};
    }

    engine::SceneObject* banner_ = nullptr;
    engine::Text* text_ = nullptr;
    double hideAt_ = 0;
};

}  // namespace

// The watcher sits on a root of its own, so deactivating the banner does not stop its updates.
void InstallSaveNotice(engine::Scene& scene) {
    engine::SceneObject* root = scene.CreateObject("SaveNotice");
    scene.DontDestroyOnLoad(root);
    root->AddComponent<SaveNotice>();
}

}  // namespace app
