/*
 * Registers the light and environment fields under their serialized names and keeps both kinds of
 * component findable by scene. Enabling a component joins it to a list in its own scene's
 * RenderWorld, and disabling takes it out again. The static lookups read the front of that list in
 * the current scene, so no separate "active" flag has to be kept in step.
 */
#include "platform/render/light.h"

#include "platform/reflect/type_registry.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"

namespace engine {

PJ_REGISTER_ENUM(LightShadows, {{"None", LightShadows::None},
                                {"Hard", LightShadows::Hard},
                                {"Soft", LightShadows::Soft}});
PJ_REGISTER(Light, void) {
    t.Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("shadowBias", &Light::shadowBias);
}
// The values live in the Environment base, so `&RenderSettings::fog` has the type `bool
// Environment::*`.
PJ_REGISTER(RenderSettings, void) {
    t.Field("skyTopColor", &RenderSettings::skyTopColor)
        .Field("skyHorizonColor", &RenderSettings::skyHorizonColor)
        .Field("ambientSkyColor", &RenderSettings::ambientSkyColor)
        .Field("ambientGroundColor", &RenderSettings::ambientGroundColor)
        .Field("ambientIntensity", &RenderSettings::ambientIntensity)
        .Field("fog", &RenderSettings::fog)
        .Field("fogColor", &RenderSettings::fogColor)
        .Field("fogStart", &RenderSettings::fogStart)
        .Field("fogEnd", &RenderSettings::fogEnd)
        .Field("shadowDistance", &RenderSettings::shadowDistance)
        .Field("shadowResolution", &RenderSettings::shadowResolution);
}

glm::vec3 Light::direction() const {
    return transform().forward();
}

// Null both without a current scene and when its list is empty, so callers have to check.
Light* Light::main() {
    if (!Scene::HasCurrent()) return nullptr;
    auto& l = RenderWorld::Of(Scene::Current()).lights;
    return l.empty() ? nullptr : l.front();
}

void Light::OnEnable() {
    RenderWorld::Join(RenderWorld::Of(scene()).lights, this);
}
void Light::OnDisable() {
    RenderWorld::Leave(RenderWorld::Of(scene()).lights, this);
}

// Hands out a reference, not a copy: it points into the front component when there is one, so it
// must not be kept beyond that component's life.
const Environment& RenderSettings::Active() {
    static const Environment defaults;
    if (!Scene::HasCurrent()) return defaults;
    auto& s = RenderWorld::Of(Scene::Current()).settings;
    return s.empty() ? defaults : *s.front();
}

void RenderSettings::OnEnable() {
    RenderWorld::Join(RenderWorld::Of(scene()).settings, this);
}
void RenderSettings::OnDisable() {
    RenderWorld::Leave(RenderWorld::Of(scene()).settings, this);
}

}  // namespace engine
