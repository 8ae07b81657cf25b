#pragma once
// Materials: how a surface is shaded. Files "Materials/Steel.mat.json" hold the registered
// fields, e.g. {"shading": "Smooth", "color": "#FF4655", "glossiness": 0.7}; a material field in
// a template is "@Materials/Steel" or such an object inline.
#include <glm/glm.hpp>

#include <memory>
#include <string_view>

#include "platform/render/texture.h"

namespace engine {

/// Lighting model: faceted low-poly look, smooth with a glossy highlight, or no lighting.
enum class Shading { Flat, Smooth, Unlit };
/// Opaque surfaces write depth; transparent and additive ones are blended back to front.
enum class BlendMode { Opaque, Transparent, Additive };

/// Surface look: lighting model, colour, main texture with offset and scale, blending.
class Material : public Asset {
  public:
    Shading shading = Shading::Flat;
    BlendMode blend = BlendMode::Opaque;
    glm::vec4 color{1.0f};
    /// Main texture ("_MainTex"), multiplied with the colour; none draws the colour alone.
    std::shared_ptr<Texture> mainTexture;
    glm::vec2 mainTextureScale{1.0f};
    glm::vec2 mainTextureOffset{0.0f};
    /// Highlight strength and tightness of the smooth model.
    float glossiness = 0.6f;
    float shininess = 48.0f;
    /// Light the surface gives off by itself.
    glm::vec3 emission{0.0f};
    /// Draws both faces (leaves, flags, planes seen from below).
    bool doubleSided = false;

    /// An independent copy (per-renderer instances).
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }
    bool transparent() const { return blend != BlendMode::Opaque; }

    /// Texture properties by name; "_MainTex" is the main texture, others are unknown.
    bool HasTexture(std::string_view name) const;
    glm::vec2 GetTextureOffset(std::string_view name) const;
    void SetTextureOffset(std::string_view name, glm::vec2 offset);
    glm::vec2 GetTextureScale(std::string_view name) const;
    void SetTextureScale(std::string_view name, glm::vec2 scale);

    /// Reads a material from its JSON fields; `file` names it in messages.
    static std::shared_ptr<Material> FromJson(const Json& j, const std::string& file);
    /// Magenta stand-in for a missing material.
    static const std::shared_ptr<Material>& Placeholder();
    /// Plain white flat material (renderers without materials).
    static const std::shared_ptr<Material>& Default();
};

/// Material fields: "@Materials/Grass", or the material's fields inline.
template <>
struct Codec<std::shared_ptr<Material>> {
    static bool Read(const Json& j, std::shared_ptr<Material>& out, LoadContext& ctx,
                     std::string_view key);
    static Json Write(const std::shared_ptr<Material>& v);
};

}  // namespace engine
