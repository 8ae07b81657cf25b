/*
 * Checks the helper functions for UI rectangles, sprites and meshes against small hand-computed
 * results. Each test builds just the objects its helper needs, calls it directly and compares
 * fields, with no frames run in between.
 */
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "scenery/novra_extensions.h"

namespace {

using popjoust::NovraRectTransformExtensions;

// One row per edge: the setter to call, the inset passed to it, and both offsets expected
// afterwards. Checking both shows that the setter leaves the other edges alone.
struct EdgeCase {
    const char* what;
    void (*apply)(engine::RectTransform&, float);
    float value;
    glm::vec2 offsetMin, offsetMax;
};

// Insets are given as positive distances inwards. Left and bottom go into offsetMin unchanged,
// while right and top are negated into offsetMax, so SetRight(12) gives -12.
TEST(NovraRectTransformExtensions, EachEdgeSetsItsOffset) {
    const EdgeCase cases[] = {
        {"left", NovraRectTransformExtensions::SetLeft, 12, {12, 0}, {0, 0}},
        {"right", NovraRectTransformExtensions::SetRight, 12, {0, 0}, {-12, 0}},
        {"top", NovraRectTransformExtensions::SetTop, 30, {0, 0}, {0, -30}},
        {"bottom", NovraRectTransformExtensions::SetBottom, 30, {0, 30}, {0, 0}},
    };
    engine::device::SetScreenSize(1248, 2688);
    for (const EdgeCase& c : cases) {
        engine::Scene s;
        auto* canvas = s.CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        auto* rt = s.CreateObject("Panel", canvas)->AddComponent<engine::RectTransform>();
        // With the anchors on the parent's corners and no size delta, both offsets start at zero,
        // so a nonzero component after the call comes from the setter.
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
        c.apply(*rt, c.value);
        EXPECT_EQ(rt->offsetMin(), c.offsetMin) << c.what;
        EXPECT_EQ(rt->offsetMax(), c.offsetMax) << c.what;
    }
}

TEST(NovraSpriteExtensions, DuplicateCopiesTheWholePicture) {
    auto tex = std::make_shared<engine::Texture>(8, 4);
    tex->pixels()[0] = 200;
    // The sprite shows a 3 by 2 part of the 8 by 4 texture with a corner pivot, so a copy that
    // kept the part's rect or pivot would fail below.
    auto part = engine::Sprite::Create(tex, {2, 1, 3, 2}, {0, 1}, 50);
    auto copy = popjoust::NovraSpriteExtensions::Duplicate(*part);
    ASSERT_NE(copy->texture, tex);
    EXPECT_EQ(copy->texture->pixels(), tex->pixels());
    EXPECT_EQ(copy->rect, glm::vec4(0, 0, 8, 4));
    EXPECT_EQ(copy->pivot, glm::vec2(0.5f));
    tex->pixels()[0] = 7;  // the copy does not follow the original
    EXPECT_EQ(copy->texture->pixels()[0], 200);
}

TEST(NovraMeshFilterExtensions, RealSizeIsTheBoundsTimesTheWorldScale) {
    engine::Scene s;
    auto* parent = s.CreateObject("Parent");
    parent->transform().SetLocalScale({2, 1, 1});
    auto* o = s.CreateObject("Crate", parent);
    o->transform().SetLocalScale({1, 3, 0.5f});
    auto* f = o->AddComponent<engine::MeshFilter>();
    f->shape = engine::PrimitiveShape::Box;
    f->size = {1, 2, 4};
    // Bounds times the scale of the object and its parent: x is 1 * 1 * 2 = 2, y is 2 * 3 * 1 = 6
    // and z is 4 * 0.5 * 1 = 2.
    glm::vec3 size = popjoust::NovraMeshFilterExtensions::GetRealSize(*f);
    EXPECT_NEAR(size.x, 2, 1e-5f);
    EXPECT_NEAR(size.y, 6, 1e-5f);
    EXPECT_NEAR(size.z, 2, 1e-5f);
}

}  // namespace
