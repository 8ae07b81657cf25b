#pragma once
// The autoplay bot: plays level after level through the player's inputs and prints one line
// per finished level.
#include <cstdint>
#include <memory>

namespace engine {
class Scene;
}

namespace app {

class Autoplay {
  public:
    Autoplay(engine::Scene& scene, int levels);
    ~Autoplay();
    /// Decisions for the coming frame; false once the asked number of levels is done.
    bool Step();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
