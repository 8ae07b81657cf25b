#pragma once
// The services hub: one persistent node that reaches every service and relays
// the game's start and finish events.
#include <string>

#include "services/base_manager.h"

namespace orlune {

class NovraManager : public BaseManager {
  public:
    static constexpr const char* VERSION = "0.1.0";
    /// The one live hub, or null.
    static NovraManager* instance();

    int ExecutionOrder() const override { return -20; }
    void Awake() override;
    void OnDestroy() override;

    /// True in development builds (debug switches allowed).
    static bool IsTestBuild();

    /// The level starts (state machine, on entering Playing); ignored while a game runs.
    void OnGameStarted(int level);
    /// The level ends; ignored unless a game runs.
    void OnGameFinished(bool levelComplete, float score = 0.0f);

    bool HasGameStarted = false;
};

/// Instantiates the hub template "NovraManager" once per run, before the first scene.
class NovraBootstrapper {
  public:
    /// Returns false when the template is missing (logged).
    static bool ExecuteNovraManager();
};

}  // namespace orlune
