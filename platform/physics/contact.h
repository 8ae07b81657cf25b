#pragma once
// What one side of a contact learns about the other, for OnTriggerEnter/Exit and
// OnCollisionEnter/Exit.
#include <glm/glm.hpp>

#include <string>

#include "platform/scene/ref.h"

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;

/// One side's view of a contact: the partner and, for solid contacts, where they touch.
struct Contact {
    Ref<Collider> collider;            ///< the partner's collider
    Ref<SceneObject> object;           ///< the partner's object (the object of its collider)
    std::string tag;                   ///< the partner object's tag
    Ref<Rigidbody> rigidbody;          ///< the partner's body, if it has one
    glm::vec3 point{0.0f};             ///< a contact point in world space (solid contacts)
    glm::vec3 normal{0.0f};            ///< unit normal pointing from the partner towards this side
    glm::vec3 relativeVelocity{0.0f};  ///< this side's velocity minus the partner's, at enter

    /// Whether the partner object carries `t`.
    bool CompareTag(std::string_view t) const { return tag == t; }
};

}  // namespace engine
