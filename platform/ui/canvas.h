#pragma once
// The interface's layout: a canvas fills the game view and is scaled from the 1248 x 2688
// reference; rect transforms place elements in their parent by anchors, pivot and size.
// Interface objects' transforms are in screen pixels (origin bottom-left) at the canvas
// level, so transform().position() of an element is its pivot on screen.
#include <glm/glm.hpp>

#include "platform/scene/component.h"

namespace engine {

class Canvas;
class SceneObject;

/// A rectangle by its lower-left corner and size.
struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    bool Contains(glm::vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
    }
    bool operator==(const Rect&) const = default;
};

/// Placement of an interface element in its parent's rectangle.
class RectTransform : public Component {
  public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    /// Size beyond the distance between the anchors (the size itself when they meet).
    glm::vec2 sizeDelta{100.0f, 100.0f};
    /// Pivot position from the anchors' reference point.
    glm::vec2 anchoredPosition{0.0f};

    /// Lower-left corner from the lower-left anchor.
    glm::vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    /// Upper-right corner from the upper-right anchor.
    glm::vec2 offsetMax() const { return anchoredPosition + sizeDelta * (1.0f - pivot); }
    /// Moves one corner and keeps the other (the anchors stay).
    void SetOffsetMin(glm::vec2 v);
    void SetOffsetMax(glm::vec2 v);
    /// Sets a field and places the transform at once.
    void SetAnchoredPosition(glm::vec2 p);
    void SetSizeDelta(glm::vec2 s);
    /// Rectangle in its own units, relative to its pivot (like the size it is drawn at).
    Rect rect() const;
    /// Size of the parent's rectangle (the canvas's when there is no rect parent).
    glm::vec2 parentSize() const;
    /// Writes the placement into the object's transform (reads moves made through it first).
    void SyncTransform();
    /// The same, given the parent's rectangle (a layout pass that goes down the tree); gives
    /// the node's own rectangle. A node whose fields, parent rectangle and transform are as
    /// at its last layout keeps that layout.
    const Rect& SyncTransformIn(const Rect& parentRect);

    void OnFieldsLoaded() override;
    void Awake() override;

    /// Layout of a node given its parent's rectangle (relative to the parent's pivot).
    static Rect RectIn(glm::vec2 parentSize, glm::vec2 anchorMin, glm::vec2 anchorMax,
                       glm::vec2 pivot, glm::vec2 sizeDelta);

  private:
    glm::vec2 ReferencePoint(const Rect& parentRect) const;
    /// What a layout was made from: the fields are public and written anywhere, so a copy
    /// of them tells whether the node changed.
    struct LayoutInputs {
        glm::vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rect parent;
        glm::vec3 localPosition;
        bool operator==(const LayoutInputs&) const = default;
    };
    LayoutInputs Inputs(const Rect& parentRect) const;
    glm::vec3 synced_{0.0f};
    bool haveSynced_ = false;
    LayoutInputs laidOutFrom_{};
    Rect rect_;
    bool laidOut_ = false;
};

/// Root of an interface (a root object): fills the game view, scaled from the reference
/// resolution.
class Canvas : public Component {
  public:
    glm::vec2 referenceResolution{1248.0f, 2688.0f};
    /// 0: scale by width, 1: by height, between: blend (logarithmic).
    float matchWidthOrHeight = 0.5f;
    /// Canvases draw in ascending order; higher ones are on top and hit first.
    int sortingOrder = 0;

    /// Screen pixels per canvas unit.
    float scaleFactor() const;
    /// The view in canvas units.
    glm::vec2 size() const;
    /// Places the canvas over the view and lays out every element under it.
    void Layout();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

/// Alpha, interactability and touch blocking of a whole subtree.
class CanvasGroup : public Component {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// Ignores the groups above it.
    bool ignoreParentGroups = false;
};

/// An object's rectangle in its own units relative to its origin (its pivot): rect
/// transforms by their layout, canvases over the view, other objects fill their parent.
Rect LocalRectOf(const SceneObject& o);
/// The same for an object under a parent whose rectangle is known (no walk up the tree).
Rect LocalRectIn(const SceneObject& o, const Rect& parentRect);
/// The canvas an object belongs to (itself or its nearest ancestor), or null.
Canvas* CanvasOf(const SceneObject& o);

}  // namespace engine
