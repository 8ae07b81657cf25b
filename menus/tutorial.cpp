/*
 * Two tutorial overlays. One listens for game state changes and, on entering Playing, stops the
 * player's fighter, shows the overlay with a pulsing hand, and undoes both after the hold time.
 * The other moves a picture to the pointer and decides at start-up whether its own object is
 * visible, from the saved level.
 */
#include "menus/tutorial.h"

#include "core/data_manager.h"
#include "core/map.h"
#include "fighters/character.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/reflect/type_registry.h"
#include "platform/tween/tween.h"

namespace popjoust {

PJ_REGISTER(TutoCanva, NovraBehaviour) {
    t.Field("tuto", &TutoCanva::tuto).Field("hand", &TutoCanva::hand);
}
PJ_REGISTER(Finger, NovraBehaviour) {
    t.Field("animateFinger", &Finger::animateFinger)
        .Field("animateClick", &Finger::animateClick)
        .Field("alwaysShow", &Finger::alwaysShow)
        .Field("firstLvlOnly", &Finger::firstLvlOnly)
        .Field("finger", &Finger::finger)
        .Field("offset", &Finger::offset)
        .Field("clickAnimator", &Finger::clickAnimator);
}

void TutoCanva::Awake() {
    NovraBehaviour::Awake();
    // Hidden from the start, so the overlay appears only once a state change to Playing arrives.
    if (tuto) tuto->SetActive(false);
    if (Game* g = Game::instance())
        g->onStateChanged.Add(&object(), [this](Game::States s) { OnStateChange(s); });
}

void TutoCanva::OnStateChange(Game::States state) {
    if (state != Game::States::Playing) {
        if (tuto) tuto->SetActive(false);
        return;
    }
    Game* g = Game::instance();
    Map* m = g ? g->map.Alive() : nullptr;
    // Held as a reference rather than a pointer: the timer below must release this same fighter,
    // and only if it still exists by then.
    engine::Ref<Character> player = m ? m->playerCharacter : engine::Ref<Character>();
    if (Character* c = player.Alive()) c->tutoStop = true;
    if (tuto) tuto->SetActive(true);
    if (engine::SceneObject* h = hand.Alive()) {
        // One pulse at a time, always from the hand's own size: a pulse left running from the
        // last entry would otherwise start the next one from its enlarged scale, and the hand
        // would grow by a step and keep one more endless tween each level.
        if (_pulse.IsSet()) {
            _pulse.Kill();
            h->transform().SetLocalScale(_handScale);
        } else {
            // Read only when no pulse has been set, because later the hand may be caught mid-swing
            // at an enlarged scale.
            _handScale = h->transform().localScale();
        }
        // From a scale of 1 the hand grows to 1.25 in 0.5 s and returns in another 0.5 s,
        // repeating without end. Only x is read, so a uniform hand scale is assumed.
        _pulse = engine::Tween::ScaleUniform(h, _handScale.x + 0.25f, 0.5f)
                     .SetEase(engine::Ease::InOutSine)
                     .SetLoops(-1, engine::LoopType::Yoyo);
    }
    // Hides the overlay and lets the fighter go together, so the hint lasts exactly as long as the
    // hold.
    InvokeCallback(HOLD_SECONDS, [this, player] {
        if (Character* c = player.Alive()) c->tutoStop = false;
        if (tuto) tuto->SetActive(false);
    });
}

void Finger::Awake() {
    NovraBehaviour::Awake();
    if (animateFinger) {
        // The step is added to the current scale, not multiplied: 1 swings to 1.15 and back, 0.75
        // s each way.
        glm::vec3 s = object().transform().localScale();
        engine::Tween::Scale(&object(), s + glm::vec3(0.15f), 0.75f)
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Yoyo);
    }
    FingerStartConfig();
}

void Finger::FingerStartConfig() {
    if (alwaysShow) {
        object().SetActive(true);
        return;
    }
    // Without a data manager the level is unknown and the finger stays hidden.
    object().SetActive(dataManager() && dataManager()->GetLevel() == 1);
}

void Finger::Update() {
    // Puts pointer coordinates straight into the transform, which assumes a canvas laid out in
    // screen pixels; `offset` lines the fingertip up with the touch.
    if (engine::SceneObject* f = finger.Alive())
        f->transform().SetPosition(glm::vec3(engine::Input::mousePosition(), 0.0f) + offset);
    if (animateClick && engine::Input::GetMouseButtonDown(0))
        if (engine::Animator* a = clickAnimator.Alive()) a->SetTrigger("Click");
    if (engine::Input::GetKeyDown(engine::Key::Space))
        engine::log::Info("level {}", dataManager() ? dataManager()->GetLevel() : 0);
}

void Finger::DesActivateFinger() {
    object().SetActive(false);
}

}  // namespace popjoust
