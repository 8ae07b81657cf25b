/*
 * Checks where UI rectangles land on screen for given anchors, pivot, size and position. Tests
 * build elements through the fixture, run the canvas layout and compare screen rectangles read
 * back from the transforms. The origin is the lower-left corner with y pointing up, and at the
 * fixture's 1248 x 2688 view one layout unit is one pixel. Rect fields that are assigned directly
 * reach the screen at the next layout, so the order of edits and Layout calls matters.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using uitest::UiScene;

struct LayoutCase {
    const char* what;
    // The size is added to the span between the anchors, so a negative size insets a stretched
    // element, and it is the plain size where the anchors coincide.
    glm::vec2 anchorMin, anchorMax, pivot, size, pos;
    glm::vec2 min, max;  // on a 1248 x 2688 view
};

// Expected corners are worked out by hand. The bottom panel spans the full width less 96, so 1152;
// its pivot sits at x = 624, giving 624 - 576 = 48 and 624 + 576 = 1200, while its height runs
// from 48 to 1048.
const LayoutCase kCases[] = {
    {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {200, 100}, {0, 0}, {524, 1294}, {724, 1394}},
    {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20}, {110, 70}},
    {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -20}, {1138, 2618}, {1238, 2668}},
    {"stretched with an inset",
     {0, 0},
     {1, 1},
     {.5f, .5f},
     {-40, -60},
     {0, 0},
     {20, 30},
     {1228, 2658}},
    {"bottom panel", {0, 0}, {1, 0}, {.5f, 0}, {-96, 1000}, {0, 48}, {48, 48}, {1200, 1048}},
    {"pivot at its top-left",
     {.5f, .5f},
     {.5f, .5f},
     {0, 1},
     {100, 100},
     {0, 0},
     {624, 1244},
     {724, 1344}},
    {"half the width, moved down",
     {.25f, .5f},
     {.75f, .5f},
     {.5f, .5f},
     {0, 100},
     {0, -100},
     {312, 1194},
     {936, 1294}},
};

class Layout : public UiScene, public ::testing::WithParamInterface<float> {};

TEST_P(Layout, AnchorsPivotSizeAndPositionPlaceTheRect) {
    // The canvas scales the reference layout to the view: half the view, half the pixels.
    const float s = GetParam();
    // The scales divide both sides evenly (at 0.25 the view is 312 x 672), so the casts lose
    // nothing and the view keeps its shape.
    engine::device::SetScreenSize(static_cast<int>(1248 * s), static_cast<int>(2688 * s));
    canvas->Layout();
    for (const LayoutCase& c : kCases) {
        auto* o = Element(c.what, c.anchorMin, c.anchorMax, c.pivot, c.size, c.pos);
        canvas->Layout();
        engine::Rect r = ScreenRect(o);
        EXPECT_NEAR(r.min.x, c.min.x * s, 0.01f) << c.what;
        EXPECT_NEAR(r.min.y, c.min.y * s, 0.01f) << c.what;
        EXPECT_NEAR(r.max().x, c.max.x * s, 0.01f) << c.what;
        EXPECT_NEAR(r.max().y, c.max.y * s, 0.01f) << c.what;
        // The transform's position is the pivot on screen.
        glm::vec2 pivot = r.min + r.size * c.pivot;
        EXPECT_NEAR(o->transform().position().x, pivot.x, 0.01f) << c.what;
        EXPECT_NEAR(o->transform().position().y, pivot.y, 0.01f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(ViewScales, Layout, ::testing::Values(1.0f, 0.5f, 0.25f));

TEST_F(UiScene, ChildrenLayOutInTheirParentAndFollowItsScale) {
    auto* parent = Element("Parent", {0, 0}, {0, 0}, {0, 0}, {400, 200}, {100, 100});
    // The inset stretches over the 400 x 200 parent less 20 each way, leaving a margin of 10 on
    // every side: 110 to 490 across and 110 to 290 up.
    auto* inset = Element("Inset", {0, 0}, {1, 1}, {.5f, .5f}, {-20, -20}, {0, 0}, parent);
    auto* corner = Element("Corner", {1, 1}, {1, 1}, {1, 1}, {50, 50}, {0, 0}, parent);
    canvas->Layout();
    engine::Rect r = ScreenRect(inset);
    EXPECT_EQ(r.min, glm::vec2(110, 110));
    EXPECT_EQ(r.max(), glm::vec2(490, 290));
    EXPECT_EQ(ScreenRect(corner).max(), glm::vec2(500, 300));
    // Scaling the parent about its pivot (its lower-left corner) scales the children with it.
    parent->transform().SetLocalScale({2, 2, 1});
    canvas->Layout();
    // The pivot stays at (100, 100) while the parent's 400 x 200 doubles: 100 + 800 = 900 and 100
    // + 400 = 500. The inset's margin of 10 becomes 20 in the same way.
    EXPECT_EQ(ScreenRect(corner).max(), glm::vec2(900, 500));
    EXPECT_EQ(ScreenRect(inset).min, glm::vec2(120, 120));
}

TEST_F(UiScene, MovesThroughTheTransformBecomeTheAnchoredPosition) {
    auto* o = Element("Gauge", {0, 0}, {0, 0}, {.5f, .5f}, {100, 100}, {0, 0});
    auto* rt = o->GetComponent<engine::RectTransform>();
    canvas->Layout();
    o->transform().SetPosition({300, 400, 0});  // a screen position (what gauges do)
    // The layout must take in the moved transform and not put the element back at its old anchored
    // position of (0, 0). With both anchors at the lower-left corner, the screen position and the
    // anchored position are the same numbers.
    canvas->Layout();
    EXPECT_EQ(rt->anchoredPosition, glm::vec2(300, 400));
    EXPECT_EQ(glm::vec2(o->transform().position()), glm::vec2(300, 400));
    // The setter moves the transform at once, so no layout is needed before the next check.
    rt->SetAnchoredPosition({50, 60});
    EXPECT_EQ(glm::vec2(o->transform().position()), glm::vec2(50, 60));
}

TEST_F(UiScene, HiddenElementsArePlacedOnceShown) {
    // Layout skips hidden subtrees; what changed meanwhile shows at the next layout.
    auto* menu = Element("Menu", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
    auto* item = Element("Item", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, menu);
    canvas->Layout();
    menu->SetActive(false);
    // These are plain field writes on a hidden subtree, so the layout below passes them by and the
    // one after SetActive(true) has to pick them up.
    item->GetComponent<engine::RectTransform>()->anchoredPosition = {300, 400};
    menu->GetComponent<engine::RectTransform>()->sizeDelta = {-200, -200};
    canvas->Layout();
    menu->SetActive(true);
    canvas->Layout();
    // The menu shrinks by 200 about its centre, so its corner moves to (100, 100), and the item
    // adds its own (300, 400) to that.
    EXPECT_EQ(ScreenRect(item).min, glm::vec2(400, 500));
    EXPECT_EQ(ScreenRect(menu).min, glm::vec2(100, 100));
}

TEST_F(UiScene, AnchoredElementsStayAnchoredWhenTheViewChanges) {
    auto* corner = Element("Corner", {1, 1}, {1, 1}, {1, 1}, {100, 100}, {-10, -10});
    auto* panel = Element("Panel", {0, 0}, {1, 0}, {.5f, 0}, {-96, 500}, {0, 48});
    canvas->Layout();
    engine::device::SetScreenSize(624, 1400);  // narrower than the phone shape
    canvas->Layout();
    // The factor is read from the canvas, so the test holds the margins to scale without fixing
    // how the canvas derives the factor from the new shape.
    float s = canvas->scaleFactor();
    engine::Rect c = ScreenRect(corner);
    EXPECT_NEAR(c.max().x, 624 - 10 * s, 0.01f);
    EXPECT_NEAR(c.max().y, 1400 - 10 * s, 0.01f);
    engine::Rect p = ScreenRect(panel);
    // The panel is 96 units narrower than the view and centred, which leaves 48 scaled units on
    // both sides.
    EXPECT_NEAR(p.min.x, 48 * s, 0.01f);
    EXPECT_NEAR(p.max().x, 624 - 48 * s, 0.01f);
}

TEST_F(UiScene, OffsetsMoveOneEdgeAndKeepTheOther) {
    auto* o = Element("Bar", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
    auto* rt = o->GetComponent<engine::RectTransform>();
    // Moving one edge changes both size and position: with a centred pivot this offset equals a
    // size of (-30, -40) and a position of (15, 20).
    rt->SetOffsetMin({30, 40});
    canvas->Layout();
    engine::Rect r = ScreenRect(o);
    EXPECT_EQ(r.min, glm::vec2(30, 40));
    EXPECT_EQ(r.max(), glm::vec2(1248, 2688));
    rt->SetOffsetMax({-8, -16});
    canvas->Layout();
    r = ScreenRect(o);
    EXPECT_EQ(r.min, glm::vec2(30, 40));
    EXPECT_EQ(r.max(), glm::vec2(1240, 2672));
}

TEST_F(UiScene, NativeSizeIsTheSpritesPixels) {
    auto* o = Element("Icon", {0.2f, 0.2f}, {0.8f, 0.8f}, {.5f, .5f}, {0, 0}, {0, 0});
    auto* img = o->AddComponent<engine::Image>();
    img->sprite = engine::Sprite::Create(std::make_shared<engine::Texture>(64, 32), {0, 0, 64, 32});
    img->SetNativeSize();
    // The anchors are 0.6 of the canvas apart, so the size field alone is not the element's size;
    // the resulting rectangle must still be 64 x 32.
    EXPECT_EQ(o->GetComponent<engine::RectTransform>()->rect().size, glm::vec2(64, 32));
}

}  // namespace
