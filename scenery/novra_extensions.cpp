#include "scenery/novra_extensions.h"

#include <fmt/format.h>

#include "platform/random/random.h"

namespace popjoust {

std::string NovraFloatExtensions::ToStringTime(float that) {
    int s = static_cast<int>(that);
    return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

namespace {
glm::vec3 InUnitSphere(int dims) {
    for (;;) {
        glm::vec3 p(engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f),
                    dims == 3 ? engine::Random::Range(-1.0f, 1.0f) : 0.0f);
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}
glm::vec3 Between(int dims, float minR, float maxR) {
    glm::vec3 p = InUnitSphere(dims);
    float len = glm::length(p);
    glm::vec3 n = len <= 0.00001f ? glm::vec3(0.0f) : p / len;
    return (maxR - minR) * p + minR * n;
}
}  // namespace

glm::vec2 NovraVectorExtensions::GetPointBetweenCircle(float minRadius, float maxRadius) {
    return glm::vec2(Between(2, minRadius, maxRadius));
}
glm::vec3 NovraVectorExtensions::GetPointBetweenSphere(float minRadius, float maxRadius) {
    return Between(3, minRadius, maxRadius);
}

engine::Transform& NovraTransformExtensions::ResetLocalTransform(engine::Transform& node) {
    node.SetLocalPosition(glm::vec3(0.0f));
    node.SetLocalRotation(glm::quat(1, 0, 0, 0));
    node.SetLocalScale(glm::vec3(1.0f));
    return node;
}

engine::Transform& NovraTransformExtensions::ResetWorldTransform(engine::Transform& node) {
    node.SetPosition(glm::vec3(0.0f));
    node.SetRotation(glm::quat(1, 0, 0, 0));
    node.SetLocalScale(glm::vec3(1.0f));
    return node;
}

}  // namespace popjoust
