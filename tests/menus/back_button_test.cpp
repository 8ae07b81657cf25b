// The phone's back button on the real game scene: a question on the home screen, the HUD's
// back button during play.
#include <gtest/gtest.h>

#include "menus/back_button.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "spine/game_fixture.h"

using States = popjoust::Game::States;

namespace {

// Key presses go through the input queue and are handled by ordinary frames, as on a device. The
// helpers look the component up in the scene and dereference it, so Boot has to come first.
class BackButtonTest : public GameFixture {
  protected:
    popjoust::BackButton& back() { return *scene->FindComponent<popjoust::BackButton>(true); }
    void PressBack() {
        // Down and up get a frame each, so the next call counts as a new press.
        engine::Input::QueueKey(engine::Key::Back, true);
        Frames(1);
        engine::Input::QueueKey(engine::Key::Back, false);
        Frames(1);
    }
    bool Asking() { return back().quitPanel->activeSelf(); }
};

TEST_F(BackButtonTest, OnTheHomeScreenItAsksAndASecondPressCloses) {
    Boot();
    ASSERT_EQ(game->state(), States::Home);
    ASSERT_FALSE(Asking());
    PressBack();
    EXPECT_TRUE(Asking());
    PressBack();
    EXPECT_FALSE(Asking());
    // Asks once more, so that the cancel button can be tried as the other way to close.
    PressBack();
    back().bCancel->Press();
    EXPECT_FALSE(Asking());
    EXPECT_FALSE(engine::device::QuitRequested());
}

TEST_F(BackButtonTest, QuitEndsTheLoop) {
    Boot();
    PressBack();
    back().bQuit->Press();
    EXPECT_TRUE(engine::device::QuitRequested());
    // The request is kept outside the scene and would otherwise still be set for later tests in
    // this process.
    engine::device::ResetQuitRequest();
}

TEST_F(BackButtonTest, DuringPlayItLeavesTheLevelLikeTheHudsBackButton) {
    Boot();
    game->SetState(States::Playing);
    Frames(2);
    PressBack();
    Frames(120);  // an interstitial may come first
    EXPECT_EQ(game->state(), States::Home);
    EXPECT_FALSE(Asking());
}

}  // namespace
