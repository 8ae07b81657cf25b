#pragma once
// Base of every services component: the shared hub reference and the quit-aware destroy hook.
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace orlune {

class NovraManager;

class BaseManager : public engine::Component {
  public:
    /// The services hub, shared by every service.
    static NovraManager* novraManager();

    void OnApplicationQuit() override { isQuitting = true; }
    void OnDestroy() override {
        if (!isQuitting) OnDestroyNotQuitting();
    }
    /// Clean-up for a real destruction, not for the application's exit.
    virtual void OnDestroyNotQuitting() {}

  protected:
    static void SetNovraManager(NovraManager* hub);
    bool isQuitting = false;
};

}  // namespace orlune
