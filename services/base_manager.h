#pragma once
// Base of every services component: the shared hub and cross-promotion references and the
// quit-aware destroy hook.
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace orlune {

class Ads;
class NovraDataManager;
class NovraManager;

class BaseManager : public engine::Component {
  public:
    /// The services hub, shared by every service.
    static NovraManager* novraManager();
    /// The cross-promotion box, shared by every service (null until it is created).
    static Ads* crossPromo();
    /// The hub's stored player data, or null without a hub.
    static NovraDataManager* hubData();

    void OnApplicationQuit() override { isQuitting = true; }
    void OnDestroy() override {
        if (!isQuitting) OnDestroyNotQuitting();
    }
    /// Clean-up for a real destruction, not for the application's exit.
    virtual void OnDestroyNotQuitting() {}

  protected:
    static void SetNovraManager(NovraManager* hub);
    static void SetCrossPromo(Ads* box);
    bool isQuitting = false;
};

/// Runs `fn` on clicks of the button `b`, when it is there, for as long as `owner` lives.
template <class B, class Fn>
void WireClick(engine::Component* owner, const engine::Ref<B>& b, Fn fn) {
    if (B* button = b.Alive()) button->onClick.Add(owner, fn);
}

}  // namespace orlune
