#pragma once
// Base of every game component: the registry of the game's singleton services,
// quit-aware destruction, show and hide, delayed callbacks and small utilities.
#include <functional>
#include <memory>
#include <string>

#include "platform/input/keyboard.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"

namespace orlune {
class NovraManager;
}

namespace popjoust {

class Game;
class DataManager;
class ResourcesManager;
class Player;
class Cam;

class NovraBehaviour : public engine::Component {
  public:
    static Game* game();
    static DataManager* dataManager();
    static ResourcesManager* resourcesManager();
    static orlune::NovraManager* novraManager();
    static Player* player();
    static Cam* cam();

    /// Creation hook: fills the hub slot when it is still empty. Overrides call it first.
    void Awake() override;
    /// Quit hook.
    void OnApplicationQuit() override { isQuitting = true; }
    /// Destruction hook: OnDestroyNotQuitting unless the application is quitting.
    void OnDestroy() override;
    /// Clean-up that must not run while the whole application shuts down.
    virtual void OnDestroyNotQuitting() {}

    /// Activates this component's scene object.
    virtual void Display();
    /// Deactivates it (its routines stop for good).
    virtual void Hide();

    /// Runs `action` once after `delay` seconds (real time when `unscaleTime`), never inside the
    /// call.
    /// The action lives in the routine's own (kept) frame: a call made during play allocates
    /// nothing, whatever it captures.
    template <class F>
    engine::RoutineHandle InvokeCallback(float delay, F action, bool unscaleTime = false) {
        return StartRoutine(Delayed(delay, unscaleTime, std::move(action)));
    }
    /// Runs `action` after `delay`, then every `repeatRate` seconds until stopped.
    template <class F>
    engine::RoutineHandle InvokeCallbackRepeating(float delay, float repeatRate, F action,
                                                  bool unscaleTime = false) {
        return StartRoutine(Repeating(delay, repeatRate, unscaleTime, std::move(action)));
    }

    /// Screen width in pixels / 1248 and height / 2688 (the reference resolution).
    static float ScreenScaleW();
    static float ScreenScaleH();

    /// Platform log, development builds only.
    static void DebugLog(const std::string& message, const engine::SceneObject* context = nullptr);
    static void DebugLogWarning(const std::string& message,
                                const engine::SceneObject* context = nullptr);
    static void DebugLogError(const std::string& message,
                              const engine::SceneObject* context = nullptr);
    /// True in development builds.
    static bool IsTestBuild();
    /// Counts the session analytics' numbered custom event `key` once (nothing without a hub).
    static void AddCustomEvent(int key);

    /// Opens the on-screen keyboard; `action` gets the text once the player confirms it.
    void OpenKeyboard(std::function<void(const std::string&)> action, const std::string& text,
                      engine::KeyboardType keyboardType, bool autocorrection, bool multiline,
                      bool secure, bool alert, const std::string& textPlaceholder,
                      int characterLimit);

  protected:
    static void SetGame(Game* g);
    static void SetDataManager(DataManager* d);
    static void SetResourcesManager(ResourcesManager* r);
    static void SetPlayer(Player* p);
    static void SetCam(Cam* c);

    bool isQuitting = false;
    std::shared_ptr<engine::TouchKeyboard> _keyboard;
    std::function<void(const std::string&)> _keyboardAction;

  private:
    static void SetNovraManager(orlune::NovraManager* hub);

    template <class F>
    static engine::Routine Delayed(float delay, bool unscaled, F action) {
        if (unscaled)
            co_await engine::WaitRealtime(delay);
        else
            co_await engine::Wait(delay);
        action();
    }
    template <class F>
    static engine::Routine Repeating(float delay, float rate, bool unscaled, F action) {
        if (unscaled)
            co_await engine::WaitRealtime(delay);
        else
            co_await engine::Wait(delay);
        for (;;) {
            action();
            if (unscaled)
                co_await engine::WaitRealtime(rate);
            else
                co_await engine::Wait(rate);
        }
    }
};

/// Marker of the player's fighter.
class Player : public NovraBehaviour {
  public:
    void Awake() override;
};

}  // namespace popjoust
