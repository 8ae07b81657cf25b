#pragma once
// The bot's fingers: one drags the joystick, the other taps interface buttons and 3D buttons.
// Everything goes through the input queue, as touches from the window would.
#include <glm/glm.hpp>

namespace engine {
class Scene;
class SceneObject;
}  // namespace engine

namespace app {

class TouchDriver {
  public:
    explicit TouchDriver(engine::Scene& scene) : scene_(scene) {}

    /// Lifts the tapping finger put down last frame; call once before each frame.
    void BeginFrame();
    /// Holds the joystick finger `v` ring radii from where it touched down, in steps of 1/64
    /// that the joystick reads alike at any view size; a zero vector lifts it.
    void Stick(glm::vec2 v);
    /// Taps an interface element if a finger landing on its centre would hit it now.
    bool TapUi(engine::SceneObject* element);
    /// Taps a 3D object where the main camera shows it, if it is on screen.
    bool TapWorld(engine::SceneObject* object);
    /// Lifts both fingers.
    void Release();

    bool stickDown() const { return stickDown_; }

  private:
    bool Tap(glm::vec2 p);
    engine::Scene& scene_;
    bool tapDown_ = false;
    glm::vec2 tapPos_{0.0f};
    bool stickDown_ = false;
    glm::vec2 stickAnchor_{0.0f};
    glm::vec2 stickPos_{0.0f};
    int tremble_ = 0;
};

}  // namespace app
