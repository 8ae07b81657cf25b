#pragma once
// The interface of a scene: its canvases, laid out every frame (Phase::Layout), drawn on top
// of the 3D view, and hit front to back by touches.
#include <glm/glm.hpp>

#include <vector>

#include "platform/scene/scene.h"

namespace engine {

class Canvas;
struct UiDrawList;

/// Canvases of a scene: layout, drawing, hit testing.
class UiSystem : public SceneService {
  public:
    explicit UiSystem(Scene& scene);
    ~UiSystem() override;
    /// The scene's interface (made on first use).
    static UiSystem& Of(Scene& s) { return s.Service<UiSystem>(); }

    /// Enabled canvases join and leave.
    void Join(Canvas* c);
    void Leave(Canvas* c);

    /// Lays out every canvas (runs in Phase::Layout).
    void LayoutAll();
    /// Appends the geometry of every canvas.
    void Draw(UiDrawList& out);
    /// Front-most element under a screen point that takes touches, or null.
    SceneObject* Raycast(glm::vec2 screen) const;
    /// Where the centre of an element's rectangle is drawn on screen (its canvas's placement
    /// and every scale and rotation on the way included); false when it is under no canvas.
    static bool ScreenCenterOf(const SceneObject& o, glm::vec2& out);

  private:
    static void InstallTouchBlocker();
    void OrderCanvases(std::vector<Canvas*>& out) const;
    Scene& scene_;
    std::vector<Canvas*> canvases_;
    std::vector<Canvas*> ordered_;           // drawing order, storage kept across frames
    mutable std::vector<Canvas*> hitOrder_;  // the same for hit tests
    int hook_ = 0;
};

}  // namespace engine
