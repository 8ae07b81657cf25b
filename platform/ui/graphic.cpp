/*
 * Registers the fields of images and labels for reflection, sizes images and lays out label text.
 * A label's layout is cached with a copy of the inputs it was made from: asking again with equal
 * inputs returns the stored result, and otherwise it is rebuilt in the same storage. Labels can
 * reserve that storage ahead of time, so a later layout of words no longer than that need not
 * allocate.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/canvas.h"

namespace engine {

PJ_REGISTER_ENUM(ImageShape, {{"Rectangle", ImageShape::Rectangle},
                              {"RoundedRectangle", ImageShape::RoundedRectangle},
                              {"Circle", ImageShape::Circle}});
PJ_REGISTER_ENUM(FillMethod, {{"None", FillMethod::None},
                              {"Horizontal", FillMethod::Horizontal},
                              {"Vertical", FillMethod::Vertical},
                              {"Radial360", FillMethod::Radial360}});
PJ_REGISTER_ENUM(TextAnchor, {{"UpperLeft", TextAnchor::UpperLeft},
                              {"UpperCenter", TextAnchor::UpperCenter},
                              {"UpperRight", TextAnchor::UpperRight},
                              {"MiddleLeft", TextAnchor::MiddleLeft},
                              {"MiddleCenter", TextAnchor::MiddleCenter},
                              {"MiddleRight", TextAnchor::MiddleRight},
                              {"LowerLeft", TextAnchor::LowerLeft},
                              {"LowerCenter", TextAnchor::LowerCenter},
                              {"LowerRight", TextAnchor::LowerRight}});
PJ_REGISTER(Graphic, void) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}
PJ_REGISTER(Image, Graphic) {
    t.Field("sprite", &Image::sprite)
        .Field("shape", &Image::shape)
        .Field("cornerRadius", &Image::cornerRadius)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("shadowColor", &Image::shadowColor)
        .Field("shadowOffset", &Image::shadowOffset)
        .Field("shadowSoftness", &Image::shadowSoftness);
}
PJ_REGISTER(Text, Graphic) {
    t.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("wrap", &Text::wrap)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("outlineColor", &Text::outlineColor)
        .Field("outlineWidth", &Text::outlineWidth)
        .Field("shadowColor", &Text::shadowColor)
        .Field("shadowOffset", &Text::shadowOffset);
}

void Image::SetFillAmount(float f) {
    fillAmount = std::clamp(f, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    auto* rt = object().GetComponent<RectTransform>();
    if (!rt) return;
    // A sprite of 100 pixels per unit is one canvas unit per pixel.
    glm::vec2 size = sprite->size() * (100.0f / sprite->pixelsPerUnit);
    // With both anchors at one point the parent's size adds no stretch, so the size delta set next
    // is the whole size.
    rt->anchorMax = rt->anchorMin;
    rt->SetSizeDelta(size);
}

namespace {
const std::shared_ptr<Font>& BodyFont() {
    static std::shared_ptr<Font> body;
    // Asked for on first use and then held, so the returned reference stays valid and LaidOut can
    // bind it without a copy.
    if (!body) body = Font::Default();
    return body;
}
}  // namespace

namespace {
// Grows to a power of two, so 100 bytes reserve 128 and slightly longer words still fit. Never
// shrinks.
void KeepKeyRoom(std::string& key, size_t bytes) {
    if (key.capacity() < bytes) key.reserve(std::bit_ceil(bytes));
}
}  // namespace

void Text::KeepLayoutRoom() {
    KeepKeyRoom(laidOutKey_.text, text.size());
    // The engine:: prefix is needed, since the member's name hides the free function.
    engine::KeepLayoutRoom(laidOut_, text.size());
}

void KeepTextLayoutRoom(Scene& scene) {
    std::vector<Text*> texts;
    for (SceneObject* root : scene.roots())
        root->GetComponentsInChildren(texts, true);
    for (Text* t : texts)
        t->KeepLayoutRoom();
}

// Goes through LaidOut's one cached layout: a rectangle of another size than the drawn one
// replaces it, and drawing then lays the text out again.
glm::vec2 Text::preferredSize() {
    return LaidOut(LocalRectOf(object()).size).size;
}

const TextLayoutResult& Text::LaidOut(glm::vec2 rectSize) {
    const std::shared_ptr<Font>& f = font ? font : BodyFont();
    LayoutKey& k = laidOutKey_;
    // Colours, outline and shadow are absent because they move no glyph. The words are compared
    // last, after the cheaper tests have had a chance to fail.
    if (k.valid && k.font == f && k.fontSize == fontSize && k.rectSize == rectSize &&
        k.alignment == alignment && k.wrap == wrap && k.lineSpacing == lineSpacing &&
        k.text == text)
        return laidOut_;
    // Runs before the key takes the new font: the old layout's glyph pointers can lead into the
    // old font, which the key holds until they are replaced.
    LayoutText(*f, text, fontSize, rectSize, alignment, wrap, lineSpacing, laidOut_);
    // Field by field: the key's text keeps its storage instead of a new copy each layout.
    KeepKeyRoom(k.text, text.size());
    k.text.assign(text);
    k.font = f;
    k.fontSize = fontSize;
    k.rectSize = rectSize;
    k.alignment = alignment;
    k.wrap = wrap;
    k.lineSpacing = lineSpacing;
    k.valid = true;
    return laidOut_;
}

}  // namespace engine
