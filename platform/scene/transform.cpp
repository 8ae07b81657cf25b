/*
 * Stores position, rotation and scale relative to the parent and derives world values on demand.
 * The world matrix is cached and rebuilt only when stale, while world rotation and scale are
 * computed by walking up the parents each time. World setters convert into the parent's space and
 * end in the local setters, which mark the subtree stale.
 */
#include "platform/scene/transform.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/math/portable.h"
#include "platform/scene/scene_object.h"

namespace engine {

glm::quat AngleAxis(float degrees, const glm::vec3& axis) {
    float len = glm::length(axis);
    if (len < 1e-8f) return glm::quat(1, 0, 0, 0);
    return portable::AngleAxis(glm::radians(degrees), axis / len);
}

// The rightmost factor acts first: Z, then X, then Y. QuatToEuler relies on this order.
glm::quat EulerToQuat(const glm::vec3& e) {
    return AngleAxis(e.y, {0, 1, 0}) * AngleAxis(e.x, {1, 0, 0}) * AngleAxis(e.z, {0, 0, 1});
}

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative remainder plus 360 can round to 360 itself; this folds it to 0 and keeps
    // results below 360.
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    return r;
}
}  // namespace

glm::vec3 QuatToEuler(const glm::quat& qIn) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]; R = Ry * Rx * Rz gives R(1,2) = -sin(x).
    float r12 = m[2][1];
    // Rounding can push the value just past 1, where arcsine is undefined.
    float sx = glm::clamp(-r12, -1.0f, 1.0f);
    float x = portable::Asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = portable::Atan2(m[2][0], m[2][2]);  // R(0,2), R(2,2)
        z = portable::Atan2(m[0][1], m[1][1]);  // R(1,0), R(1,1)
    } else {
        // Near x = 90 or -90 degrees, yaw and roll turn about the same axis, so the whole turn
        // goes to y.
        z = 0.0f;
        y = portable::Atan2(-m[0][2], m[0][0]);  // -R(2,0), R(0,0)
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Transform* Transform::parent() const {
    SceneObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

void Transform::MarkDirty() {
    if (dirty_) return;  // descendants are already stale
    dirty_ = true;
    for (SceneObject* c : owner_.children())
        c->transform().MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPos_ = p;
    // Clearing the flag first gets past MarkDirty's early return, so the children are visited even
    // if this node was already stale.
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
    localRot_ = glm::normalize(q);
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}

const glm::mat4& Transform::localToWorld() const {
    if (dirty_) {
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPos_) * glm::mat4_cast(localRot_) *
                          glm::scale(glm::mat4(1.0f), localScale_);
        // Refreshing the parent first keeps a clean node from sitting under a stale ancestor, the
        // rule MarkDirty's early return rests on.
        Transform* p = parent();
        world_ = p ? p->localToWorld() * local : local;
        dirty_ = false;
    }
    return world_;
}

glm::vec3 Transform::position() const {
    return glm::vec3(localToWorld()[3]);
}

glm::quat Transform::rotation() const {
    glm::quat q = localRot_;
    for (Transform* p = parent(); p; p = p->parent())
        q = p->localRot_ * q;
    return q;
}

// Per-axis product that ignores rotation, so it is only approximate when a rotated child sits
// under an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale_;
    for (Transform* p = parent(); p; p = p->parent())
        s *= p->localScale_;
    return s;
}

void Transform::SetPosition(const glm::vec3& p) {
    Transform* par = parent();
    SetLocalPosition(par ? par->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const glm::quat& q) {
    Transform* par = parent();
    SetLocalRotation(par ? glm::inverse(par->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    SetPosition(p);
    SetRotation(q);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorld() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(localToWorld()) * glm::vec4(p, 1.0f));
}

// Undoes rotation only, so the length of d is kept; InverseTransformPoint also undoes translation
// and scale.
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const {
    return glm::inverse(rotation()) * d;
}

void Transform::Translate(const glm::vec3& d, Space space) {
    if (space == Space::World)
        SetPosition(position() + d);
    else
        SetPosition(position() + TransformDirection(d));
}

void Transform::Rotate(const glm::vec3& e, Space space) {
    glm::quat r = EulerToQuat(e);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRot_ * r);
    else
        SetRotation(r * rotation());
}

void Transform::RotateAround(const glm::vec3& axis, float degrees, Space space) {
    glm::quat r = AngleAxis(degrees, axis);
    if (space == Space::Self)
        SetLocalRotation(localRot_ * r);
    else
        SetRotation(r * rotation());
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 f = target - position();
    if (glm::length(f) < 1e-6f) return;
    f = glm::normalize(f);
    // With up (0,1,0) and f (0,0,1) this gives right (1,0,0). Looking along worldUp makes the
    // product vanish, hence the fallback axis.
    glm::vec3 r = glm::cross(worldUp, f);
    if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
    r = glm::normalize(r);
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward (left-handed)
    SetRotation(glm::quat_cast(m));
}

}  // namespace engine
