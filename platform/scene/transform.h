#pragma once
// Transform: local and world placement of a scene object. Left-handed, Y up, degrees;
// Euler angles compose Z, then X, then Y (rotation = Ry * Rx * Rz).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class SceneObject;

/// Quaternion from Euler degrees in the engine's Z, X, Y order.
glm::quat EulerToQuat(const glm::vec3& degrees);
/// Euler degrees in [0, 360) of a rotation, inverse of EulerToQuat.
glm::vec3 QuatToEuler(const glm::quat& q);
/// Rotation of `degrees` about `axis` (normalised inside).
glm::quat AngleAxis(float degrees, const glm::vec3& axis);

enum class Space { Self, World };

class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& object() const { return owner_; }
    Transform* parent() const;

    const glm::vec3& localPosition() const { return localPos_; }
    const glm::quat& localRotation() const { return localRot_; }
    const glm::vec3& localScale() const { return localScale_; }
    glm::vec3 localEulerAngles() const { return QuatToEuler(localRot_); }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalEulerAngles(const glm::vec3& e) { SetLocalRotation(EulerToQuat(e)); }
    void SetLocalScale(const glm::vec3& s);

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    /// World scale, exact only without skew.
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    void SetEulerAngles(const glm::vec3& e) { SetRotation(EulerToQuat(e)); }
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    const glm::mat4& localToWorld() const;
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;

    void Translate(const glm::vec3& d, Space space = Space::Self);
    void Rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void RotateAround(const glm::vec3& axis, float degrees, Space space = Space::Self);
    void LookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    /// Marks this node and its descendants' cached world matrices stale.
    void MarkDirty();

  private:
    SceneObject& owner_;
    glm::vec3 localPos_{0.0f};
    glm::quat localRot_{1, 0, 0, 0};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable bool dirty_ = true;
};

}  // namespace engine
