#pragma once
// Base of every services component: the shared hub and cross-promotion references and the
// quit-aware destroy hook.
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace orlune {

class Ads;
class NovraManager;

class BaseManager : public engine::Component {
  public:
    /// The services hub, shared by every service.
    static NovraManager* novraManager();
    /// The cross-promotion box, shared by every service (null until it is created).
    static Ads* crossPromo();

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

}  // namespace orlune
