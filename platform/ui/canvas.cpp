/*
 * Turns anchors, pivots and sizes into rectangles and transform positions for interface elements.
 * A full layout runs top-down: Canvas::Layout centres and scales the canvas, then SyncTree hands
 * each parent's rectangle to its children, where SyncTransformIn places a RectTransform. Setters
 * and field loading start from a single element instead and get the parent's rectangle from
 * LocalRectOf, which climbs the ancestors. Both routes share the state kept in the RectTransform:
 * the last synced position, which tells a move made through the transform from a changed field,
 * and the inputs of the last layout.
 */
#include "platform/ui/canvas.h"

#include <cmath>

#include "platform/device/device.h"
#include "platform/math/portable.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_system.h"

namespace engine {

// The synced position and the cached rectangle are left out because they are derived;
// OnFieldsLoaded rebuilds them.
PJ_REGISTER(RectTransform, void) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("anchoredPosition", &RectTransform::anchoredPosition);
}
PJ_REGISTER(Canvas, void) {
    t.Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("sortingOrder", &Canvas::sortingOrder);
}
PJ_REGISTER(CanvasGroup, void) {
    t.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

// ---- layout ------------------------------------------------------------------------------

namespace {
// Size of a canvas with the default settings, for elements placed outside any canvas.
glm::vec2 DefaultCanvasSize() {
    glm::vec2 px(static_cast<float>(device::ScreenWidth()),
                 static_cast<float>(device::ScreenHeight()));
    // Has to match the default of Canvas::referenceResolution, as the square root below matches
    // scaleFactor at its default blend of 0.5. A 2496 x 2688 screen gives s = 1.414 and a size of
    // about 1765 x 1901.
    glm::vec2 ref(1248.0f, 2688.0f);
    float s = std::sqrt(std::max(px.x, 1.0f) / ref.x * std::max(px.y, 1.0f) / ref.y);
    return px / s;
}
}  // namespace

Canvas* CanvasOf(const SceneObject& o) {
    for (const SceneObject* n = &o; n; n = n->parent())
        if (Canvas* c = n->GetComponent<Canvas>()) return c;
    return nullptr;
}

Rect LocalRectOf(const SceneObject& o) {
    // The canvas test comes first, so a RectTransform on the same object has no say in its
    // rectangle.
    if (const Canvas* c = o.GetComponent<Canvas>()) {
        glm::vec2 s = c->size();
        return {-s * 0.5f, s};
    }
    if (const RectTransform* rt = o.GetComponent<RectTransform>()) return rt->rect();
    if (const SceneObject* p = o.parent()) {
        Rect r = LocalRectOf(*p);
        // Same area, measured from this object's origin: a parent minimum of (-50, -50) and a
        // local position of (10, 0) give (-60, -50). Rotation and scale are not considered.
        r.min -= glm::vec2(o.transform().localPosition());
        return r;
    }
    glm::vec2 ref = DefaultCanvasSize();
    return {-ref * 0.5f, ref};
}

Rect LocalRectIn(const SceneObject& o, const Rect& parentRect) {
    if (const Canvas* c = o.GetComponent<Canvas>()) {
        glm::vec2 s = c->size();
        return {-s * 0.5f, s};
    }
    if (const RectTransform* rt = o.GetComponent<RectTransform>())
        return RectTransform::RectIn(parentRect.size, rt->anchorMin, rt->anchorMax, rt->pivot,
                                     rt->sizeDelta);
    Rect r = parentRect;
    r.min -= glm::vec2(o.transform().localPosition());
    return r;
}

Rect RectTransform::RectIn(glm::vec2 parentSize, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pivot,
                           glm::vec2 sizeDelta) {
    // Stretched anchors make sizeDelta a margin: in a parent 400 wide, anchors 0 and 1 with a
    // sizeDelta of -20 give 380, and a pivot of 0.5 puts the minimum at -190.
    glm::vec2 size = parentSize * (aMax - aMin) + sizeDelta;
    return {-size * pivot, size};
}

glm::vec2 RectTransform::parentSize() const {
    const SceneObject* p = object().parent();
    if (!p) return DefaultCanvasSize();
    return LocalRectOf(*p).size;
}

Rect RectTransform::rect() const {
    return RectIn(parentSize(), anchorMin, anchorMax, pivot, sizeDelta);
}

glm::vec2 RectTransform::ReferencePoint(const Rect& pr) const {
    glm::vec2 lo = pr.min + pr.size * anchorMin, hi = pr.min + pr.size * anchorMax;
    return lo + (hi - lo) * pivot;
}

void RectTransform::SyncTransform() {
    const SceneObject* p = object().parent();
    SyncTransformIn(p ? LocalRectOf(*p) : Rect{-DefaultCanvasSize() * 0.5f, DefaultCanvasSize()});
}

RectTransform::LayoutInputs RectTransform::Inputs(const Rect& parentRect) const {
    return {anchorMin,
            anchorMax,
            pivot,
            sizeDelta,
            anchoredPosition,
            parentRect,
            transform().localPosition()};
}

const Rect& RectTransform::SyncTransformIn(const Rect& parentRect) {
    // The inputs include the local position, so a move made through the transform also breaks the
    // match and is taken in below.
    if (laidOut_ && Inputs(parentRect) == laidOutFrom_) return rect_;
    if (!object().GetComponent<Canvas>()) {  // a canvas places itself
        glm::vec2 ref = ReferencePoint(parentRect);
        glm::vec3 lp = transform().localPosition();
        // A move made through the transform (a tween, a screen position) becomes the new
        // anchored position; otherwise the anchored position places the transform.
        if (haveSynced_ && lp != synced_) anchoredPosition = glm::vec2(lp) - ref;
        // If both the transform and anchoredPosition changed since the last sync, the transform
        // has won by here. Only x and y are laid out; z keeps its value.
        glm::vec3 want(ref + anchoredPosition, lp.z);
        if (want != lp) transform().SetLocalPosition(want);
        synced_ = want;
        haveSynced_ = true;
    }
    rect_ = RectIn(parentRect.size, anchorMin, anchorMax, pivot, sizeDelta);
    // Read again because the steps above may have changed anchoredPosition and the local position;
    // the earlier values would fail the next comparison and force another layout.
    laidOutFrom_ = Inputs(parentRect);
    laidOut_ = true;
    return rect_;
}

void RectTransform::SetOffsetMin(glm::vec2 v) {
    // The pivot share of the shift holds the upper-right corner still. With pivot 0.5, size 100
    // and position 0, moving the minimum from -50 to -30 gives size 80 and position 10, so the
    // maximum stays 50.
    glm::vec2 d = v - offsetMin();
    sizeDelta -= d;
    anchoredPosition += d * (1.0f - pivot);
    SyncTransform();
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    // Mirror case: moving the maximum from 50 to 70 gives size 120 and position 10, so the minimum
    // stays -50.
    glm::vec2 d = v - offsetMax();
    sizeDelta += d;
    anchoredPosition += d * pivot;
    SyncTransform();
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
    SyncTransform();  // take in any move made through the transform first
    anchoredPosition = p;
    SyncTransform();
}

void RectTransform::SetSizeDelta(glm::vec2 s) {
    sizeDelta = s;
    SyncTransform();
}

void RectTransform::OnFieldsLoaded() {
    // Lets the loaded anchoredPosition place the transform; otherwise a position differing from
    // the last synced one would count as a move and overwrite it.
    haveSynced_ = false;
    laidOut_ = false;
    SyncTransform();
}

void RectTransform::Awake() {
    if (!haveSynced_) SyncTransform();
}

// ---- canvas ------------------------------------------------------------------------------

float Canvas::scaleFactor() const {
    float w = static_cast<float>(device::ScreenWidth()),
          h = static_cast<float>(device::ScreenHeight());
    // The lower bounds of 1 keep a zero screen or reference size out of the logarithm and the
    // division.
    float lw = portable::Log(std::max(w, 1.0f) / std::max(referenceResolution.x, 1.0f));
    float lh = portable::Log(std::max(h, 1.0f) / std::max(referenceResolution.y, 1.0f));
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending logarithms makes opposite ratios cancel: twice the reference width and half its
    // height give 1 at a blend of 0.5, where a plain average would give 1.25.
    return portable::Exp(lw + (lh - lw) * m);
}

glm::vec2 Canvas::size() const {
    glm::vec2 px(static_cast<float>(device::ScreenWidth()),
                 static_cast<float>(device::ScreenHeight()));
    return px / scaleFactor();
}

namespace {
// Down the tree with each parent's rectangle in hand; hidden subtrees wait until shown.
void SyncTree(SceneObject& o, const Rect& parentRect) {
    if (!o.activeInHierarchy()) return;
    Rect r;
    if (const Canvas* c = o.GetComponent<Canvas>()) {
        // A nested canvas is not moved here, and its children are laid out against the view
        // instead of parentRect.
        const glm::vec2 s = c->size();
        r = {-s * 0.5f, s};
    } else if (RectTransform* rt = o.GetComponent<RectTransform>()) {
        r = rt->SyncTransformIn(parentRect);
    } else {
        r = parentRect;
        r.min -= glm::vec2(o.transform().localPosition());
    }
    for (SceneObject* c : o.children())
        SyncTree(*c, r);
}
}  // namespace

void Canvas::Layout() {
    float s = scaleFactor();
    // The canvas rectangle is centred on its origin, so the origin goes to mid-screen; size()
    // times the scale is the screen size, which puts the lower-left corner at pixel (0, 0).
    glm::vec3 pos(static_cast<float>(device::ScreenWidth()) * 0.5f,
                  static_cast<float>(device::ScreenHeight()) * 0.5f, 0.0f);
    Transform& t = transform();
    if (t.localPosition() != pos) t.SetLocalPosition(pos);
    if (t.localScale() != glm::vec3(s, s, 1.0f)) t.SetLocalScale(glm::vec3(s, s, 1.0f));
    if (t.localRotation() != glm::quat(1, 0, 0, 0)) t.SetLocalRotation(glm::quat(1, 0, 0, 0));
    const glm::vec2 own = size();
    const Rect r{-own * 0.5f, own};
    for (SceneObject* c : object().children())
        SyncTree(*c, r);
}

void Canvas::Awake() {
    // A scene with an interface needs something to turn touches into clicks.
    if (!scene().FindComponent<EventSystem>(true)) object().AddComponent<EventSystem>();
    Layout();
}

void Canvas::OnEnable() {
    UiSystem::Of(scene()).Join(this);
}
void Canvas::OnDisable() {
    UiSystem::Of(scene()).Leave(this);
}

}  // namespace engine
