// The interface keeps each node's layout until its fields, its parent's rectangle or its
// transform change: after every kind of change made to the shipped screens (fields written
// directly, a move through the transform, a new parent, a new text, another screen size, a
// change made while hidden), the kept layout must equal one made from scratch.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "platform/device/device.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"

namespace {

using engine::Rect;
using engine::RectTransform;
using engine::SceneObject;

// Each test changes something on the booted home or lose screen, runs a frame and then calls
// ExpectLaidOutFromScratch, which works out every shown node again from its anchors and compares.
// The frame matters: written fields reach the transforms only when the scene runs.
class LayoutCache : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        Boot();
        canvas = scene->FindObject("Canvas");
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override {
        // The screen size is shared by the whole process, so it is put back here, where it also
        // happens after a test that stopped halfway on a failed assertion.
        engine::device::SetScreenSize(screen.x, screen.y);
        GameFixture::TearDown();
    }

    // Every shown node's placement against the layout rule, from the canvas down.
    void ExpectLaidOutFromScratch() {
        SCOPED_TRACE("layout from scratch");
        // Counts the nodes compared in this pass only; Check adds to it as it descends.
        checked = 0;
        const glm::vec2 size = canvas->GetComponent<engine::Canvas>()->size();
        // The canvas has its origin in the middle, so its rectangle starts at minus half its size:
        // 1000 wide runs from -500 to 500.
        for (SceneObject* c : canvas->children())
            Check(*c, Rect{-size * 0.5f, size});
        // Guards against a pass that proves nothing because the screen was hidden or empty.
        EXPECT_GT(checked, 20);
    }
    void Check(SceneObject& o, const Rect& parent) {
        // Hidden nodes are skipped with everything below them, so a change made to one is checked
        // only once it is shown.
        if (!o.activeInHierarchy()) return;
        Rect own = parent;
        if (const RectTransform* rt = o.GetComponent<RectTransform>()) {
            ++checked;
            const glm::vec2 lo = parent.min + parent.size * rt->anchorMin;
            const glm::vec2 hi = parent.min + parent.size * rt->anchorMax;
            // The pivot picks a point between the two anchor points and the offset is added to it.
            // With a parent from -400 to 400, anchors 0 and 1, pivot 0.5 and an offset of 40, that
            // gives -400 + 800 * 0.5 + 40 = 40.
            const glm::vec2 want = lo + (hi - lo) * rt->pivot + rt->anchoredPosition;
            // This rectangle is in the node's own space, which is what its children measure their
            // anchors against.
            own = RectTransform::RectIn(parent.size, rt->anchorMin, rt->anchorMax, rt->pivot,
                                        rt->sizeDelta);
            const glm::vec2 at(o.transform().localPosition());
            EXPECT_NEAR(at.x, want.x, 1e-3f) << o.Path();
            EXPECT_NEAR(at.y, want.y, 1e-3f) << o.Path();
            const Rect r = engine::LocalRectOf(o);
            // Compared exactly, unlike the position above, because the kept rectangle should come
            // from the same calculation on the same inputs.
            EXPECT_EQ(r.min, own.min) << o.Path();
            EXPECT_EQ(r.size, own.size) << o.Path();
        } else {
            // A plain node has no rectangle of its own, so its children use the parent's, shifted
            // into the node's space. A parent edge at -100 seen from a node at 30 lies at -130.
            own.min -= glm::vec2(o.transform().localPosition());
        }
        for (SceneObject* c : o.children())
            Check(*c, own);
    }
    // The path must name a node that has a RectTransform, since the result is dereferenced. Hidden
    // nodes can be reached too.
    RectTransform& Rt(const char* path) {
        SceneObject* o = canvas->Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->GetComponent<RectTransform>();
    }
    glm::vec3 World(const char* path) { return canvas->Find(path)->transform().position(); }

    SceneObject* canvas = nullptr;
    int checked = 0;
    // Read when the fixture is built, before a test can change the size, so TearDown has the right
    // value to restore.
    const glm::ivec2 screen{engine::device::ScreenWidth(), engine::device::ScreenHeight()};
};

TEST_F(LayoutCache, FieldsWrittenDirectlyMoveAndResizeTheNodeAndItsChildren) {
    Frames(2);
    ExpectLaidOutFromScratch();
    RectTransform& play = Rt("MenuHome/Play");
    const glm::vec3 label = World("MenuHome/Play/Label");
    play.anchoredPosition += glm::vec2(40, -25);
    Frames(1);
    ExpectLaidOutFromScratch();
    // Offsets are in canvas units and World gives scaled ones, so the expected 40 is multiplied by
    // the canvas scale. The label was not touched itself and moves only with its button.
    EXPECT_NEAR(World("MenuHome/Play/Label").x - label.x, 40 * canvas->transform().localScale().x,
                1e-2f);

    const Rect before = engine::LocalRectOf(*canvas->Find("MenuHome/Play/Label"));
    play.sizeDelta += glm::vec2(120, 60);
    Frames(1);
    ExpectLaidOutFromScratch();
    const Rect after = engine::LocalRectOf(*canvas->Find("MenuHome/Play/Label"));
    EXPECT_NE(after.size, before.size);  // the label stretches with its button

    // Children anchored to their parent's edges follow its new size.
    RectTransform& panel = Rt("MenuHome/Showroom/Panel");
    const glm::vec3 next = World("MenuHome/Showroom/Panel/Next");
    panel.sizeDelta.x += 200;
    Frames(1);
    ExpectLaidOutFromScratch();
    // The panel grows by 200 about its middle, so the edge that holds Next moves by half of that,
    // 100.
    EXPECT_NEAR(World("MenuHome/Showroom/Panel/Next").x - next.x,
                100 * canvas->transform().localScale().x, 1e-2f);

    // Both anchors on one point end the stretching, so the size now comes from sizeDelta alone,
    // and the pivot moves to a corner.
    play.anchorMin = play.anchorMax = glm::vec2(0.2f, 0.3f);
    play.pivot = glm::vec2(0, 1);
    Frames(1);
    ExpectLaidOutFromScratch();
}

TEST_F(LayoutCache, AMoveThroughTheTransformBecomesTheAnchoredPosition) {
    Frames(2);
    RectTransform& title = Rt("MenuHome/Title");
    const glm::vec2 anchored = title.anchoredPosition;
    glm::vec3 p = title.transform().localPosition();
    // Here the transform is written and not the field. The layout has to take the shift of (15,
    // 30) into anchoredPosition, or the next pass would put the title back.
    title.transform().SetLocalPosition(p + glm::vec3(15, 30, 0));
    Frames(1);
    EXPECT_EQ(title.anchoredPosition, anchored + glm::vec2(15, 30));
    ExpectLaidOutFromScratch();
    // More frames show that the shift is taken in once and not added again on each pass.
    Frames(3);  // and stays there
    EXPECT_EQ(title.anchoredPosition, anchored + glm::vec2(15, 30));
    ExpectLaidOutFromScratch();
}

TEST_F(LayoutCache, ANodeTakesItsNewParentsRectangle) {
    Frames(2);
    SceneObject* label = canvas->Find("MenuHome/Play/Label");
    const Rect under = engine::LocalRectOf(*label);
    // None of the label's own fields change, so only the new parent can make its kept rectangle
    // out of date.
    label->SetParent(canvas->Find("MenuHome/Settings"), false);
    Frames(1);
    ExpectLaidOutFromScratch();
    EXPECT_NE(engine::LocalRectOf(*label).size, under.size);
    label->SetParent(canvas->Find("MenuHome/Play"), false);
    Frames(1);
    ExpectLaidOutFromScratch();
    // Back under the first parent the size must match exactly, with nothing left over from the
    // stay in Settings.
    EXPECT_EQ(engine::LocalRectOf(*label).size, under.size);
}

TEST_F(LayoutCache, ANewTextIsLaidOutAgainAndAnUnchangedOneIsKept) {
    Frames(2);
    SceneObject* o = canvas->Find("MenuHome/Title");
    auto* text = o->GetComponent<engine::Text>();
    ASSERT_NE(text, nullptr);
    const glm::vec2 size = engine::LocalRectOf(*o).size;
    const size_t glyphs = text->LaidOut(size).glyphs.size();
    // The address of the glyph buffer tells a kept layout from a repeated one, which would have
    // the same contents. It is compared only before the text changes.
    const engine::PlacedGlyph* first = text->LaidOut(size).glyphs.data();
    Frames(2);
    EXPECT_EQ(text->LaidOut(size).glyphs.data(), first);  // kept, not laid out again
    text->text += " AND MORE";
    Frames(1);
    EXPECT_GT(text->LaidOut(size).glyphs.size(), glyphs);
    // A new rectangle lays the same words out again.
    Rt("MenuHome/Title").sizeDelta.x -= 400.0f;
    Frames(1);
    // Read again after the frame, as LaidOut works for the size it is given and the old one no
    // longer applies.
    const glm::vec2 narrow = engine::LocalRectOf(*o).size;
    EXPECT_LT(narrow.x, size.x);
    // Every glyph's right edge must fit the narrower width, with one unit to spare, so the words
    // have wrapped anew.
    const engine::TextLayoutResult& lay = text->LaidOut(narrow);
    for (const engine::PlacedGlyph& g : lay.glyphs)
        EXPECT_LE(g.position.x + g.size.x, narrow.x + 1.0f);
    ExpectLaidOutFromScratch();
}

TEST_F(LayoutCache, AnotherScreenSizeLaysEverythingOutAgain) {
    Frames(2);
    const glm::vec3 play = World("MenuHome/Play");
    // Only the width doubles, which changes the shape of the screen as well as its size.
    engine::device::SetScreenSize(screen.x * 2, screen.y);
    Frames(1);
    ExpectLaidOutFromScratch();
    EXPECT_NE(World("MenuHome/Play"), play);
    engine::device::SetScreenSize(screen.x, screen.y);
    Frames(1);
    ExpectLaidOutFromScratch();
    // Going back must restore the old place, so nothing may build up from one resize to the next.
    EXPECT_NEAR(glm::distance(World("MenuHome/Play"), play), 0, 1e-2f);
}

TEST_F(LayoutCache, AChangeMadeWhileHiddenShowsWithTheScreen) {
    Frames(2);
    SceneObject* lose = canvas->Find("MenuLose");
    // The test means something only if the screen starts hidden.
    ASSERT_FALSE(lose->activeInHierarchy());
    RectTransform& retry = Rt("MenuLose/Retry");
    retry.anchoredPosition += glm::vec2(0, 90);
    retry.sizeDelta = glm::vec2(500, 180);
    lose->SetActive(true);
    Frames(1);
    ExpectLaidOutFromScratch();
    // Hidden, changed and shown again with no frame in between, so the layout cannot rely on a
    // frame having seen the screen hidden.
    lose->SetActive(false);
    retry.anchoredPosition -= glm::vec2(0, 90);
    lose->SetActive(true);
    Frames(1);
    ExpectLaidOutFromScratch();
}

}  // namespace
