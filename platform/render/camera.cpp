/*
 * Registers the camera's fields for loading and does the maths between world space and game-view
 * pixels. A Camera gathers its transform, lens and screen size into a fresh CameraProjection on
 * each call, and that value does the converting in both directions. Enabled cameras put themselves
 * in the scene's RenderWorld list, which is where the main camera is looked up.
 */
#include "platform/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/device/device.h"
#include "platform/math/portable.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/vcam/virtual_camera.h"

namespace engine {

PJ_REGISTER_ENUM(CameraClear, {{"Sky", CameraClear::Sky},
                               {"SolidColor", CameraClear::SolidColor},
                               {"DepthOnly", CameraClear::DepthOnly},
                               {"Nothing", CameraClear::Nothing}});
PJ_REGISTER(Camera, void) {
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask);
}

CameraProjection CameraProjection::Perspective(glm::vec3 position, glm::quat rotation,
                                               float fovDegrees, float nearPlane, float farPlane,
                                               glm::vec2 viewport) {
    CameraProjection p;
    // The limits on viewport, planes and angle keep the divisions below away from zero: far always
    // ends up beyond near, and the tangent stays finite.
    p.viewport = glm::max(viewport, glm::vec2(1.0f));
    glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    p.view = glm::inverse(world);
    nearPlane = std::max(nearPlane, 1e-4f);
    farPlane = std::max(farPlane, nearPlane * 1.001f);
    float fov = glm::radians(glm::clamp(fovDegrees, 1.0f, 179.0f));
    // glm::perspectiveLH_NO with the portable tangent: touches are projected through it.
    const float tanHalf = portable::Tan(fov * 0.5f);
    // Column-major, so [2][3] = 1 copies view depth into clip w. Depth then runs from -1 at the
    // near plane to 1 at the far one. A 1600 by 900 view with a 90 degree field has tanHalf 1, so
    // the y scale is 1 and the x scale 0.5625.
    p.projection = glm::mat4(0.0f);
    p.projection[0][0] = 1.0f / (p.viewport.x / p.viewport.y * tanHalf);
    p.projection[1][1] = 1.0f / tanHalf;
    p.projection[2][2] = (farPlane + nearPlane) / (farPlane - nearPlane);
    p.projection[2][3] = 1.0f;
    p.projection[3][2] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    return p;
}

glm::vec3 CameraProjection::WorldToScreenPoint(glm::vec3 world) const {
    glm::vec4 v = view * glm::vec4(world, 1.0f);
    glm::vec4 c = projection * v;
    // Avoids dividing by zero for a point level with the eye. Points behind keep their negative w
    // and come out mirrored, so callers have to check that the returned z is positive.
    float w = std::abs(c.w) > 1e-7f ? c.w : 1e-7f;
    glm::vec2 ndc(c.x / w, c.y / w);
    return {(ndc.x * 0.5f + 0.5f) * viewport.x, (ndc.y * 0.5f + 0.5f) * viewport.y, v.z};
}

glm::vec3 CameraProjection::ScreenToWorldPoint(glm::vec3 screen) const {
    glm::vec2 ndc(screen.x / viewport.x * 2.0f - 1.0f, screen.y / viewport.y * 2.0f - 1.0f);
    // Undoes the projection by scaling with the wanted depth. In a 1600 by 900 view at 90 degrees,
    // pixel (1600, 900) at z 10 becomes about (17.8, 10, 10) in camera space.
    glm::vec3 local(ndc.x * screen.z / projection[0][0], ndc.y * screen.z / projection[1][1],
                    screen.z);
    return glm::vec3(glm::inverse(view) * glm::vec4(local, 1.0f));
}

Ray CameraProjection::ScreenPointToRay(glm::vec2 screen) const {
    glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    // Depth 1 serves only to get a second point on the ray; at depth 0 it would coincide with the
    // eye and leave no direction.
    glm::vec3 far = ScreenToWorldPoint(glm::vec3(screen, 1.0f));
    return {eye, glm::normalize(far - eye)};
}

Camera* Camera::main() {
    if (!Scene::HasCurrent()) return nullptr;
    Camera* first = nullptr;
    // The first tagged camera ends the search; `first` remembers the fallback.
    for (Camera* c : RenderWorld::Of(Scene::Current()).cameras) {
        if (c->object().CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

glm::vec2 Camera::pixelSize() const {
    return {static_cast<float>(device::ScreenWidth()), static_cast<float>(device::ScreenHeight())};
}

float Camera::aspect() const {
    glm::vec2 s = pixelSize();
    return s.x / s.y;
}

float Camera::effectiveFieldOfView() const {
    // The brain's lens counts only while the brain is enabled and has a live camera; otherwise the
    // camera's own field applies.
    const CameraBrain* brain = object().GetComponent<CameraBrain>();
    return brain && brain->enabled() && brain->liveCamera() ? brain->output().fieldOfView
                                                            : fieldOfView;
}

CameraProjection Camera::projection() const {
    return CameraProjection::Perspective(transform().position(), transform().rotation(),
                                         effectiveFieldOfView(), nearClipPlane, farClipPlane,
                                         pixelSize());
}

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
    glm::vec3 s = WorldToScreenPoint(world);
    glm::vec2 px = pixelSize();
    return {s.x / px.x, s.y / px.y, s.z};
}

void Camera::OnEnable() {
    // Has to be paired with the Leave in OnDisable, or main() could return a camera that is
    // disabled.
    RenderWorld::Join(RenderWorld::Of(scene()).cameras, this);
}
void Camera::OnDisable() {
    RenderWorld::Leave(RenderWorld::Of(scene()).cameras, this);
}

}  // namespace engine
