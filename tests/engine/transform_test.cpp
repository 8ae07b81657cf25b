#include <gtest/gtest.h>

#include "platform/scene/scene.h"

using engine::EulerToQuat;
using engine::QuatToEuler;

namespace {
void ExpectVec(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Transform, EulerOrderIsZThenXThenY) {
    // Left-handed, Y up: +90 about Y turns forward (+Z) to the right (+X).
    ExpectVec(EulerToQuat({0, 90, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});
    // +90 about X tips forward down: (0,0,1) -> (0,-1,0).
    ExpectVec(EulerToQuat({90, 0, 0}) * glm::vec3(0, 0, 1), {0, -1, 0});
    // Z applies first, then X, then Y: up under (0,90,90) -> Rz up=(-1,0,0) -> Ry -> (0,0,1).
    ExpectVec(EulerToQuat({0, 90, 90}) * glm::vec3(0, 1, 0), {0, 0, 1});
}

TEST(Transform, EulerRoundTripsForATableOfAngles) {
    const glm::vec3 cases[] = {{0, 0, 0},     {10, 20, 30}, {80, 170, 350},
                               {300, 45, 10}, {0, 359, 0},  {45, 0, 200}};
    for (glm::vec3 e : cases) {
        glm::vec3 back = QuatToEuler(EulerToQuat(e));
        glm::quat a = EulerToQuat(e), b = EulerToQuat(back);
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
    }
}

TEST(Transform, WorldAndLocalThroughParents) {
    engine::Scene s;
    auto* p = s.CreateObject("p");
    p->transform().SetLocalPosition({0, 1, 0});
    p->transform().SetLocalEulerAngles({0, 90, 0});
    p->transform().SetLocalScale({2, 2, 2});
    auto* c = s.CreateObject("c", p);
    c->transform().SetLocalPosition({0, 0, 1});
    ExpectVec(c->transform().position(), {2, 1, 0});
    ExpectVec(c->transform().forward(), {1, 0, 0});
    c->transform().SetPosition({0, 1, 4});
    ExpectVec(c->transform().localPosition(), {-2, 0, 0});
    ExpectVec(p->transform().InverseTransformPoint({0, 1, 4}), {-2, 0, 0});
    // Moving the parent moves the cached world of the child.
    p->transform().SetLocalPosition({0, 0, 0});
    ExpectVec(c->transform().position(), {0, 0, 4});
}
