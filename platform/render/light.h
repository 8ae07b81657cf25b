#pragma once
// Lighting of a scene: one directional light (the sun, along its object's forward) with a
// shadow map, and the scene's environment: hemispheric ambient, sky gradient and fog.
#include <glm/glm.hpp>

#include "platform/scene/component.h"

namespace engine {

enum class LightShadows { None, Hard, Soft };

/// Directional light (the sun) along its object's forward.
class Light : public Component {
  public:
    glm::vec4 color{1.0f, 0.97f, 0.9f, 1.0f};
    float intensity = 0.75f;
    LightShadows shadows = LightShadows::Soft;
    /// How much light a shadow takes away (0: none, 1: all the direct light).
    float shadowStrength = 0.75f;
    /// Depth bias against self-shadowing, in shadow-map texels.
    float shadowBias = 1.5f;

    /// Direction the light travels (its object's forward).
    glm::vec3 direction() const;
    /// The light that lights and shadows the scene: the first enabled one, or null.
    static Light* main();

    void OnEnable() override;
    void OnDisable() override;
};

/// Environment values: sky, ambient, fog and shadow range.
struct Environment {
    glm::vec4 skyTopColor{0.431f, 0.776f, 1.0f, 1.0f};     // #6EC6FF
    glm::vec4 skyHorizonColor{0.89f, 0.965f, 1.0f, 1.0f};  // #E3F6FF
    glm::vec4 ambientSkyColor{0.72f, 0.84f, 0.95f, 1.0f};
    glm::vec4 ambientGroundColor{0.62f, 0.6f, 0.55f, 1.0f};
    float ambientIntensity = 0.62f;
    bool fog = true;
    glm::vec4 fogColor{0.89f, 0.965f, 1.0f, 1.0f};
    float fogStart = 40.0f;
    float fogEnd = 160.0f;
    /// Shadows are drawn up to this distance from the camera.
    float shadowDistance = 45.0f;
    /// Shadow map size in texels (1,024: sharp enough over the 45 m shadowed slice, a quarter
    /// of the fill and memory of 2,048 on a software rasteriser).
    int shadowResolution = 1024;
};

/// Environment of the scene; the first enabled one counts, defaults without one.
class RenderSettings : public Component, public Environment {
  public:
    /// The active environment of the current scene, or the defaults.
    static const Environment& Active();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
