/*
 * Checks how queued key and pointer events turn into per-frame input state. A test queues events,
 * runs the scene for one frame and then reads the result through Input's static getters, because
 * queued events take effect when a frame runs. Input's state is shared by the process, so the
 * fixture resets it before and after a test.
 */
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/scene/scene.h"

namespace {

using engine::Input;
using engine::Key;
using engine::PointerAction;

class InputFrames : public ::testing::Test {
  protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    void Frame() { scene.Frame(1.0 / 60.0); }
    engine::Scene scene;
};

TEST_F(InputFrames, KeysAreDownForOneFrameAndHeldUntilReleased) {
    Input::QueueKey(Key::D, true);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(Key::D));
    EXPECT_TRUE(Input::GetKey(Key::D));
    EXPECT_FALSE(Input::GetKeyDown(Key::F));
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(Key::D));
    EXPECT_TRUE(Input::GetKey(Key::D));
    Input::QueueKey(Key::D, false);
    // Both changes land in the same frame, so one key's release must not hide another key's press.
    Input::QueueKey(Key::F, true);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(Key::D));
    EXPECT_FALSE(Input::GetKey(Key::D));
    EXPECT_TRUE(Input::GetKeyDown(Key::F));
}

TEST_F(InputFrames, EventsQueuedBetweenFramesShowInTheNextOne) {
    Frame();
    Input::QueueKey(Key::Space, true);
    EXPECT_FALSE(Input::GetKeyDown(Key::Space));  // still the previous frame
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(Key::Space));
}

TEST_F(InputFrames, TheMouseIsOneFingerAndTouchesArePointers) {
    Input::QueuePointer(0, PointerAction::Down, {10, 20});
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 20));
    Input::QueuePointer(0, PointerAction::Move, {15, 20});
    // Finger id 2 is not the next free number, which shows that GetTouch takes a position in the
    // list and not a finger id.
    Input::QueuePointer(2, PointerAction::Down, {100, 200});
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(5, 0));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    // The first press is no longer listed: the two events are this frame's move and second press.
    EXPECT_EQ(Input::pointerEvents().size(), 2u);
    Input::QueuePointer(0, PointerAction::Up, {15, 20});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 1);  // the ended touch is gone; the finger stays
    EXPECT_EQ(Input::GetTouch(0).phase, engine::TouchPhase::Stationary);
}

TEST_F(InputFrames, StrayReleasesAndRepeatedPressesAreIgnored) {
    Input::QueuePointer(4, PointerAction::Up, {1, 1});
    Input::QueuePointer(5, PointerAction::Down, {1, 1});
    // Finger 5 is already down, so of the three queued events one survives, and it makes the
    // single touch.
    Input::QueuePointer(5, PointerAction::Down, {2, 2});
    Frame();
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::pointerEvents().size(), 1u);
}

}  // namespace
