/*
 * Checks the mapping between world points and screen pixels, first against values worked out by
 * hand and then by a round trip. Screen points start at the bottom left with y going up, and their
 * z is the distance along the view direction in world units. That depth is what lets
 * ScreenToWorldPoint undo WorldToScreenPoint.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/scene/transform.h"

using engine::CameraProjection;

namespace {

// A camera at (0, 2, -10) looking along +z with a 60-degree vertical view on 600 x 1200.
CameraProjection Straight() {
    return CameraProjection::Perspective({0, 2, -10}, glm::quat(1, 0, 0, 0), 60.0f, 0.3f, 100.0f,
                                         {600, 1200});
}

struct Point {
    const char* what;
    glm::vec3 world;
    glm::vec3 screen;
};

TEST(WorldToScreen, KnownPoints) {
    const float t = std::tan(glm::radians(30.0f));  // half the view's height per unit of depth
    const float aspect = 0.5f;
    // At depth 10 half the view is 10 * t = 5.77 units high and, with the aspect of 0.5, 2.89
    // wide. Half of that to the left lands at 300 - 150 = 150 pixels. The last point doubles both
    // height and depth, so its pixel stays the same.
    const Point points[] = {
        {"straight ahead", {0, 2, 0}, {300, 600, 10}},
        {"top edge", {0, 2 + 10 * t, 0}, {300, 1200, 10}},
        {"bottom edge", {0, 2 - 10 * t, 0}, {300, 0, 10}},
        {"right edge", {10 * t * aspect, 2, 0}, {600, 600, 10}},
        {"left quarter", {-5 * t * aspect, 2, 0}, {150, 600, 10}},
        {"farther, same ray", {0, 2 + 20 * t, 10}, {300, 1200, 20}},
    };
    CameraProjection cam = Straight();
    for (const Point& p : points) {
        glm::vec3 s = cam.WorldToScreenPoint(p.world);
        EXPECT_NEAR(s.x, p.screen.x, 0.01f) << p.what;
        EXPECT_NEAR(s.y, p.screen.y, 0.01f) << p.what;
        EXPECT_NEAR(s.z, p.screen.z, 1e-4f) << p.what;
    }
}

TEST(WorldToScreen, PointsBehindTheCameraHaveNegativeDepth) {
    EXPECT_LT(Straight().WorldToScreenPoint({0, 2, -20}).z, 0.0f);
}

TEST(WorldToScreen, FollowsTheCameraTurn) {
    // Turned 90 degrees to the right (+x), the point on +x is straight ahead.
    auto cam = CameraProjection::Perspective({0, 0, 0}, engine::EulerToQuat({0, 90, 0}), 60.0f,
                                             0.3f, 100.0f, {600, 1200});
    glm::vec3 s = cam.WorldToScreenPoint({5, 0, 0});
    EXPECT_NEAR(s.x, 300, 0.01f);
    EXPECT_NEAR(s.y, 600, 0.01f);
    EXPECT_NEAR(s.z, 5, 1e-4f);
    // Looking down 90 degrees: a point further along +z appears higher on the screen.
    auto down = CameraProjection::Perspective({0, 10, 0}, engine::EulerToQuat({90, 0, 0}), 60.0f,
                                              0.3f, 100.0f, {600, 1200});
    EXPECT_GT(down.WorldToScreenPoint({0, 0, 1}).y, 600.0f);
    // The depth follows the view, not the world's z axis: the camera is 10 units above this point.
    EXPECT_NEAR(down.WorldToScreenPoint({0, 0, 0}).z, 10.0f, 1e-4f);
}

TEST(ScreenToWorld, InvertsTheProjection) {
    auto cam = CameraProjection::Perspective({1, 3, -7}, engine::EulerToQuat({20, -35, 0}), 50.0f,
                                             0.3f, 200.0f, {576, 1248});
    for (glm::vec3 w : {glm::vec3(0, 0, 0), glm::vec3(4, 1, 9), glm::vec3(-3, 0.5f, 2)}) {
        glm::vec3 s = cam.WorldToScreenPoint(w);
        glm::vec3 back = cam.ScreenToWorldPoint(s);
        EXPECT_NEAR(glm::length(back - w), 0.0f, 1e-3f);
        engine::Ray r = cam.ScreenPointToRay(glm::vec2(s));
        // The dot product is a distance along the ray only if the direction has length 1, so this
        // checks that too.
        float along = glm::dot(w - r.origin, r.direction);
        EXPECT_NEAR(glm::length(r.GetPoint(along) - w), 0.0f, 1e-3f);
    }
}

}  // namespace
