#pragma once
// The autoplay bot: plays level after level through the player's inputs and prints one line
// per finished level.
#include <cstdint>
#include <memory>

#include "app/options.h"

namespace engine {
class Scene;
}

namespace app {

struct BotSettings {
    BotProfile profile = BotProfile::Good;
    /// Seeds the bot's own generator; the game's random stream is never drawn from.
    uint64_t seed = 1;
    /// The bot may pick another vehicle in the showroom once one is unlocked.
    bool chooseVehicle = true;
};

class Autoplay {
  public:
    using Settings = BotSettings;

    Autoplay(engine::Scene& scene, int levels, Settings settings = {});
    ~Autoplay();
    /// Decisions for the coming frame; false once the asked number of levels is done.
    bool Step();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
