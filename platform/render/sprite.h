#pragma once
// Sprites: a rectangle of a texture with a pivot, drawn by images and sprite renderers.
// "Sprites/Eye" loads Sprites/Eye.png as a sprite covering the whole picture.
#include <glm/glm.hpp>

#include <memory>

#include "platform/render/texture.h"

namespace engine {

/// A picture: a rectangle of a texture with its pivot.
class Sprite : public Asset {
  public:
    /// A sprite over `rect` (x, y, width, height in pixels, origin bottom-left) of `texture`.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, glm::vec4 rect,
                                          glm::vec2 pivot = glm::vec2(0.5f),
                                          float pixelsPerUnit = 100.0f);
    /// Magenta stand-in for a missing sprite.
    static const std::shared_ptr<Sprite>& Placeholder();

    /// Texture coordinates of the rectangle: (u0, v0, u1, v1).
    glm::vec4 uvRect() const;
    /// Size in pixels.
    glm::vec2 size() const { return {rect.z, rect.w}; }

    std::shared_ptr<Texture> texture;
    glm::vec4 rect{0, 0, 1, 1};
    glm::vec2 pivot{0.5f};
    float pixelsPerUnit = 100.0f;
};

/// Loads a sprite asset; a missing one is logged once and the placeholder returned.
std::shared_ptr<Sprite> LoadSpriteOrPlaceholder(std::string_view path);

/// Sprite fields ("@Sprites/Eye"): a missing file becomes the placeholder, reported once.
template <>
struct Codec<std::shared_ptr<Sprite>> {
    static bool Read(const Json& j, std::shared_ptr<Sprite>& out, LoadContext& ctx,
                     std::string_view key);
    static Json Write(const std::shared_ptr<Sprite>& v) { return WriteAssetRef(v); }
};

}  // namespace engine
