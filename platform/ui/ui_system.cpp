/*
 * Lays out, draws and hit-tests the interface of one scene. Canvases join and leave a list, which
 * is sorted by sortingOrder for each layout, draw and raycast. Drawing walks each canvas's objects
 * from back to front, handing placement, group state and rectangle down to the children, and turns
 * images and texts into quads. Raycast walks the same trees in reverse, so what is drawn last is
 * hit first. Layout runs in the scene's Layout phase, drawing when the frame's overlays are
 * called.
 */
#include "platform/ui/ui_system.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "platform/input/gestures.h"
#include "platform/render/frame.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace engine {

UiSystem::UiSystem(Scene& scene) : scene_(scene) {
    hook_ = scene.AddPhaseHook(Phase::Layout, [this] { LayoutAll(); });
    Scene* s = &scene;
    // Captures the scene and looks the system up on each call, because this entry can outlive the
    // system and a captured pointer to it would dangle.
    RenderWorld::Of(scene).overlays.push_back([s](FrameData& f) {
        if (UiSystem* ui = s->FindService<UiSystem>()) ui->Draw(f.ui);
    });
    InstallTouchBlocker();
}

UiSystem::~UiSystem() {
    scene_.RemovePhaseHook(hook_);
}

// The list does not own its canvases, so one has to leave before it is destroyed. Joining twice
// keeps a single entry, so nothing is drawn twice.
void UiSystem::Join(Canvas* c) {
    if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}
void UiSystem::Leave(Canvas* c) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
}

void UiSystem::OrderCanvases(std::vector<Canvas*>& out) const {
    // A stable insertion sort: few canvases, and std::stable_sort allocates a buffer.
    out.assign(canvases_.begin(), canvases_.end());
    // Orders 2, 0, 1 become 0, 2, 1 and then 0, 1, 2. Equal orders are not swapped, so of two such
    // canvases the later joined is drawn on top.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->sortingOrder < out[j - 1]->sortingOrder; --j)
            std::swap(out[j], out[j - 1]);
}

void UiSystem::LayoutAll() {
    OrderCanvases(ordered_);
    for (Canvas* c : ordered_)
        c->Layout();
    InstallTouchBlocker();  // again, in case the gesture registry was cleared
}

void UiSystem::InstallTouchBlocker() {
    // A touch that starts on an element taking touches starts no pan (the joystick's).
    input::GestureRegistry::Get().SetTouchBlocker([](glm::vec2 p) {
        // Captures nothing and finds the current scene's system at the time of the touch, so it
        // can outlive the system that installed it.
        if (!Scene::HasCurrent()) return false;
        UiSystem* ui = Scene::Current().FindService<UiSystem>();
        return ui && ui->Raycast(p) != nullptr;
    });
}

// ---- traversal ---------------------------------------------------------------------------

namespace {

/// 2D placement: screen = linear * local + offset.
struct Affine {
    glm::mat2 linear{1.0f};
    glm::vec2 offset{0.0f};
    glm::vec2 Apply(glm::vec2 p) const { return linear * p + offset; }
    // Applies the child first, then this. With a parent of scale 2 and offset 10, a child's offset
    // of 5 lands at 2 * 5 + 10 = 20.
    Affine Then(const Affine& child) const {
        return {linear * child.linear, linear * child.offset + offset};
    }
    glm::vec2 scale() const { return {glm::length(linear[0]), glm::length(linear[1])}; }
};

Affine LocalAffine(const SceneObject& o, float extraScale) {
    const Transform& t = o.transform();
    glm::mat4 m = glm::mat4_cast(t.localRotation());
    glm::vec3 s = t.localScale() * extraScale;
    Affine a;
    // Keeps only x and y of the rotated axes, so a turn about x or y shows as foreshortening. The
    // extra scale acts about the object's origin and is not written to its transform.
    a.linear = glm::mat2(glm::vec2(m[0]) * s.x, glm::vec2(m[1]) * s.y);
    a.offset = glm::vec2(t.localPosition());
    return a;
}

struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocks = true;
};

// Alphas multiply, so 0.5 inside 0.5 gives 0.25, and a flag once off stays off further down. Only
// an enabled group with ignoreParentGroups starts afresh; a disabled one passes the parent's state
// through.
GroupState Apply(const GroupState& parent, const CanvasGroup* g) {
    if (!g || !g->enabled()) return parent;
    GroupState s = g->ignoreParentGroups ? GroupState{} : parent;
    s.alpha *= g->alpha;
    s.interactable = s.interactable && g->interactable;
    s.blocks = s.blocks && g->blocksRaycasts;
    return s;
}

template <class F>
void VisitDraw(SceneObject& o, const Affine& parent, const GroupState& group,
               const Rect& parentRect, F&& f) {
    if (!o.activeInHierarchy()) return;
    float extra = 1.0f;
    if (auto* sel = o.GetComponent<Selectable>()) {
        sel->UpdateVisual();
        extra = sel->feedbackScale();
    }
    Affine m = parent.Then(LocalAffine(o, extra));
    GroupState g = Apply(group, o.GetComponent<CanvasGroup>());
    const Rect r = LocalRectIn(o, parentRect);
    // The parent is drawn before its children, so they cover it, and later siblings cover earlier
    // ones.
    f(o, m, g, r);
    for (SceneObject* c : o.children())
        VisitDraw(*c, m, g, r, f);
}

SceneObject* VisitHit(SceneObject& o, const Affine& parent, const GroupState& group, glm::vec2 p) {
    if (!o.activeInHierarchy()) return nullptr;
    float extra = 1.0f;
    if (auto* sel = o.GetComponent<Selectable>()) extra = sel->feedbackScale();
    Affine m = parent.Then(LocalAffine(o, extra));
    GroupState g = Apply(group, o.GetComponent<CanvasGroup>());
    const auto& kids = o.children();
    // The reverse of the drawing order: the last child and its descendants come first, and the
    // object itself after all of them.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (SceneObject* hit = VisitHit(**it, m, g, p)) return hit;
    // Tested after the children, since a child group that ignores its parents may block even where
    // this one does not.
    if (!g.blocks) return nullptr;
    bool target = false;
    for (Component* c : o.components())
        if (auto* gr = ComponentCast<Graphic>(c)) target |= gr->enabled() && gr->raycastTarget;
    if (!target) return nullptr;
    float det = glm::determinant(m.linear);
    if (std::abs(det) < 1e-12f) return nullptr;  // scaled to nothing
    // Undoes Affine::Apply, so rotated elements are tested along their own axes. The test is
    // against the rectangle, whatever the image's shape or shown part.
    glm::vec2 local = glm::inverse(m.linear) * (p - m.offset);
    return LocalRectOf(o).Contains(local) ? &o : nullptr;
}

// ---- geometry ----------------------------------------------------------------------------

struct QuadBuilder {
    UiDrawList& out;

    /// A quad over local rectangle `r` (drawn through `m`, whose scale is `sc`); `shape` is
    /// the element's own rectangle, which the SDF and the fill are measured against. Colours
    /// come packed: a text packs its colours once for all its letters.
    void Add(const Texture* tex, const Affine& m, glm::vec2 sc, const Rect& r, const Rect& shape,
             glm::vec4 uv, uint32_t packed, UiKind kind, float radius, float softness,
             const Image* fill, uint32_t packed2 = 0, float outline = 0.0f,
             float textScale = 1.0f) {
        glm::vec2 center = shape.center();
        // Half size in screen units, as radius and softness are: a 200 by 100 shape at scale 2
        // gives (200, 100).
        glm::vec2 half = shape.size * 0.5f * sc;
        UiVertex v[4];
        const glm::vec2 corners[4] = {r.min, {r.max().x, r.min.y}, r.max(), {r.min.x, r.max().y}};
        const glm::vec2 uvs[4] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
        float method = 0, amount = 1, origin = 0, dir = 1;
        if (fill && fill->fillMethod != FillMethod::None) {
            method = static_cast<float>(fill->fillMethod);
            amount = std::clamp(fill->fillAmount, 0.0f, 1.0f);
            origin = static_cast<float>(fill->fillOrigin);
            dir = fill->fillClockwise ? 1.0f : -1.0f;
        }
        for (int i = 0; i < 4; ++i) {
            v[i].position = m.Apply(corners[i]);
            v[i].uv = uvs[i];
            v[i].color = packed;
            v[i].color2 = packed2;
            // Measured from the shape's centre, not the quad's, so a shadow quad wider than its
            // shape still gets distances to the shape.
            v[i].local = (corners[i] - center) * sc;
            v[i].rect = glm::vec4(half, radius, softness);
            v[i].params = glm::vec4(static_cast<float>(kind), method, amount, origin);
            v[i].params2 = glm::vec4(dir, outline, textScale, 128.0f / Font::kPadding);
        }
        out.AddQuad(tex, v);
    }
};

void DrawImage(QuadBuilder& qb, Image& img, const Affine& m, const GroupState& g, Rect r) {
    glm::vec4 color = img.color * img.stateTint;
    color.a *= g.alpha;
    glm::vec2 sc = m.scale();
    float px = std::min(sc.x, sc.y);
    UiKind kind = img.shape == ImageShape::RoundedRectangle ? UiKind::RoundedRect
                  : img.shape == ImageShape::Circle         ? UiKind::Ellipse
                                                            : UiKind::Textured;
    // At most half the shorter side: a radius of 32 on a 100 by 40 rectangle at scale 1 becomes
    // 20.
    float radius =
        img.shape == ImageShape::RoundedRectangle
            ? std::min(img.cornerRadius * px, std::min(r.size.x * sc.x, r.size.y * sc.y) * 0.5f)
            : 0.0f;
    if (img.shadowColor.a > 0 && g.alpha > 0) {
        glm::vec4 sc4 = img.shadowColor;
        sc4.a *= g.alpha * img.color.a;
        float soft = std::max(img.shadowSoftness, 0.0f);
        Rect shape{r.min + img.shadowOffset, r.size};
        // Grown by the softness on each side to leave room for the soft edge: 24 makes it 48 wider
        // and higher.
        Rect quad{shape.min - glm::vec2(soft), shape.size + glm::vec2(2 * soft)};
        UiKind sk = kind == UiKind::Textured ? UiKind::RoundedRect : kind;
        qb.Add(Texture::White().get(), m, sc, quad, shape, glm::vec4(0, 0, 1, 1), PackColor(sc4),
               sk, radius, soft * px, nullptr);
    }
    if (color.a <= 0) return;
    const Texture* tex = Texture::White().get();
    glm::vec4 uv(0, 0, 1, 1);
    if (img.sprite) {
        tex = img.sprite->texture ? img.sprite->texture.get() : Texture::Placeholder().get();
        uv = img.sprite->uvRect();
        if (img.preserveAspect && img.sprite->rect.w > 0 && r.size.y > 0) {
            // A 200 by 100 sprite wants 2. In a 300 by 100 rectangle, which has 3, the width
            // shrinks to 200, centred with 50 free on each side.
            float want = img.sprite->rect.z / img.sprite->rect.w;
            float have = r.size.x / r.size.y;
            glm::vec2 s = r.size;
            if (have > want)
                s.x = r.size.y * want;
            else
                s.y = r.size.x / want;
            r = {r.center() - s * 0.5f, s};
        }
    }
    qb.Add(tex, m, sc, r, r, uv, PackColor(color), kind, radius, 0.0f, &img);
}

void DrawText(QuadBuilder& qb, Text& text, const Affine& m, const GroupState& g, const Rect& r) {
    if (text.text.empty()) return;
    const TextLayoutResult& lay = text.LaidOut(r.size);
    glm::vec2 sc = m.scale();
    float px = std::min(sc.x, sc.y);
    // Screen pixels per pixel of the glyph field: a font size of 96 drawn at 0.5 gives 96 / 48 *
    // 0.5 = 1.
    float scale = text.fontSize / Font::kBaseSize * px;
    // The field's distance range is kPadding pixels, so the outline stops at nine tenths of that,
    // 5.4 when scale is 1.
    float outline = std::clamp(text.outlineWidth * px, 0.0f, Font::kPadding * scale * 0.9f);
    auto pass = [&](glm::vec2 offset, glm::vec4 color, glm::vec4 color2, float ow) {
        color.a *= g.alpha;
        color2.a *= g.alpha;
        if (color.a <= 0 && (ow <= 0 || color2.a <= 0)) return;
        const uint32_t packed = PackColor(color), packed2 = PackColor(color2),
                       box = PackColor(glm::vec4(1, 0, 1, color.a));
        for (const PlacedGlyph& pg : lay.glyphs) {
            Rect q{r.min + pg.position + offset, pg.size};
            if (pg.glyph->box) {
                qb.Add(Texture::White().get(), m, sc, q, q, glm::vec4(0, 0, 1, 1), box,
                       UiKind::Textured, 0, 0, nullptr);
                continue;
            }
            qb.Add(pg.glyph->atlas, m, sc, q, q, pg.glyph->uv, packed, UiKind::Text, 0, 0, nullptr,
                   packed2, ow, scale);
        }
    };
    // Goes first to lie behind the letters, and uses its own colour for the outline too, so it
    // covers the outlined width.
    if (text.shadowColor.a > 0)
        pass(text.shadowOffset, text.shadowColor, text.shadowColor, outline);
    glm::vec4 color = text.color * text.stateTint;
    pass(glm::vec2(0.0f), color, text.outlineColor, text.outlineColor.a > 0 ? outline : 0.0f);
}

}  // namespace

void UiSystem::Draw(UiDrawList& out) {
    QuadBuilder qb{out};
    OrderCanvases(ordered_);
    for (Canvas* c : ordered_) {
        VisitDraw(c->object(), Affine{}, GroupState{}, Rect{},
                  [&](SceneObject& o, const Affine& m, const GroupState& g, const Rect& r) {
                      for (Component* comp : o.components()) {
                          // A disabled component is skipped by itself; the object's children are
                          // still visited.
                          if (!comp->enabled()) continue;
                          if (auto* img = ComponentCast<Image>(comp))
                              DrawImage(qb, *img, m, g, r);
                          else if (auto* txt = ComponentCast<Text>(comp))
                              DrawText(qb, *txt, m, g, r);
                      }
                  });
    }
}

bool UiSystem::ScreenCenterOf(const SceneObject& o, glm::vec2& out) {
    std::vector<const SceneObject*> chain;
    bool underCanvas = false;
    for (const SceneObject* n = &o; n; n = n->parent()) {
        chain.push_back(n);
        if (n->GetComponent<Canvas>()) {
            underCanvas = true;
            break;
        }
    }
    if (!underCanvas) return false;
    Affine m;
    // Composes from the nearest canvas down, as drawing does. Inactive objects are placed too,
    // since nothing here tests for them.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        float extra = 1.0f;
        if (auto* sel = (*it)->GetComponent<Selectable>()) extra = sel->feedbackScale();
        m = m.Then(LocalAffine(**it, extra));
    }
    out = m.Apply(LocalRectOf(o).center());
    return true;
}

SceneObject* UiSystem::Raycast(glm::vec2 screen) const {
    // A list apart from ordered_, so a raycast made during layout or drawing does not rewrite the
    // one being walked.
    std::vector<Canvas*>& order = hitOrder_;
    OrderCanvases(order);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (SceneObject* hit = VisitHit((*it)->object(), Affine{}, GroupState{}, screen))
            return hit;
    return nullptr;
}

}  // namespace engine
