#pragma once
// Interface graphics: images (a sprite, a rounded rectangle or a circle, optionally filled
// partly) and texts. Both fill their object's rect transform.
#include <glm/glm.hpp>

#include <memory>
#include <string>

#include "platform/render/sprite.h"
#include "platform/scene/component.h"
#include "platform/ui/font.h"

namespace engine {

struct UiDrawList;

/// Base of what the interface draws and touches hit.
class Graphic : public Component {
  public:
    glm::vec4 color{1.0f};
    /// Touches can hit it (and what handles them above it).
    bool raycastTarget = true;

    /// Colour multiplied with what it draws.
    void SetColor(glm::vec4 c) { color = c; }
    /// Tint of the control that uses it as its look (press feedback), multiplied at draw time.
    glm::vec4 stateTint{1.0f};
};

enum class ImageShape { Rectangle, RoundedRectangle, Circle };
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

/// A picture or a shape filling the element's rectangle.
class Image : public Graphic {
  public:
    /// Picture drawn in the rectangle (tinted by the colour); none draws the colour alone.
    std::shared_ptr<Sprite> sprite;
    ImageShape shape = ImageShape::Rectangle;
    /// Corner radius of rounded rectangles, in canvas units.
    float cornerRadius = 32.0f;
    /// Shown part: `fillAmount` of the image from `fillOrigin` (horizontal: 0 left, 1 right;
    /// vertical: 0 bottom, 1 top; radial: 0 bottom, 1 right, 2 top, 3 left).
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool fillClockwise = true;
    /// Keeps the sprite's proportions inside the rectangle.
    bool preserveAspect = false;
    /// Soft drop shadow under the shape (alpha 0: none).
    glm::vec4 shadowColor{0, 0, 0, 0};
    glm::vec2 shadowOffset{0.0f, -12.0f};
    float shadowSoftness = 24.0f;

    /// Shown share, clamped to 0..1.
    void SetFillAmount(float f);
    /// Changes the picture.
    void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
    /// Sizes the rectangle to the sprite's pixels.
    void SetNativeSize();
};

/// Text::KeepLayoutRoom for every label in the scene, hidden ones included.
void KeepTextLayoutRoom(Scene& scene);

/// A label in the element's rectangle.
class Text : public Graphic {
  public:
    std::string text;
    /// None: the body font.
    std::shared_ptr<Font> font;
    /// Em size in canvas units.
    float fontSize = 48.0f;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    float lineSpacing = 1.0f;
    /// Outline around the letters (width in canvas units; 0: none).
    glm::vec4 outlineColor{0.106f, 0.165f, 0.29f, 1.0f};
    float outlineWidth = 0.0f;
    /// Copy of the text drawn behind it (alpha 0: none).
    glm::vec4 shadowColor{0, 0, 0, 0};
    glm::vec2 shadowOffset{4.0f, -4.0f};

    Text() { raycastTarget = false; }
    /// Changes the words (UTF-8).
    void SetText(std::string t) { text = std::move(t); }
    /// Size of the laid-out text in its current rectangle, in canvas units.
    glm::vec2 preferredSize();
    /// The text laid out in a rectangle of `rectSize`; kept until the words, the font, a
    /// setting or the size change.
    const TextLayoutResult& LaidOut(glm::vec2 rectSize);
    /// Room to lay out its words, or as many bytes and 16 at least, so that a label first
    /// shown during play, or given its words there, lays out without allocating. Lays
    /// nothing out.
    void KeepLayoutRoom();

  private:
    struct LayoutKey {
        std::string text;
        std::shared_ptr<Font> font;  // held, so the glyphs laid out stay valid
        float fontSize = 0;
        glm::vec2 rectSize{0.0f};
        TextAnchor alignment = TextAnchor::MiddleCenter;
        bool wrap = true;
        float lineSpacing = 0;
        bool valid = false;
    };
    LayoutKey laidOutKey_;
    TextLayoutResult laidOut_;
};

}  // namespace engine
