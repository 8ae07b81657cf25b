// A phone on the real game scene: the back button (a question on the home screen, the HUD's
// back button during play) and the safe area around notches and system bars.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "menus/back_button.h"
#include "menus/menu_game.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/ui/ui_system.h"

using States = popjoust::Game::States;

namespace {

class PhoneScreen : public GameFixture {
  protected:
    popjoust::BackButton& back() { return *scene->FindComponent<popjoust::BackButton>(true); }
    void PressBack() {
        engine::Input::QueueKey(engine::Key::Back, true);
        Frames(1);
        engine::Input::QueueKey(engine::Key::Back, false);
        Frames(1);
    }
    bool Asking() { return back().quitPanel->activeSelf(); }
};

TEST_F(PhoneScreen, OnTheHomeScreenItAsksAndASecondPressCloses) {
    Boot();
    ASSERT_EQ(game->state(), States::Home);
    ASSERT_FALSE(Asking());
    PressBack();
    EXPECT_TRUE(Asking());
    PressBack();
    EXPECT_FALSE(Asking());
    PressBack();
    back().bCancel->Press();
    EXPECT_FALSE(Asking());
    EXPECT_FALSE(engine::device::QuitRequested());
}

TEST_F(PhoneScreen, QuitEndsTheLoop) {
    Boot();
    PressBack();
    back().bQuit->Press();
    EXPECT_TRUE(engine::device::QuitRequested());
    engine::device::ResetQuitRequest();
}

TEST_F(PhoneScreen, DuringPlayItLeavesTheLevelLikeTheHudsBackButton) {
    Boot();
    game->SetState(States::Playing);
    Frames(2);
    PressBack();
    Frames(120);  // an interstitial may come first
    EXPECT_EQ(game->state(), States::Home);
    EXPECT_FALSE(Asking());
}

}  // namespace

namespace {

TEST_F(PhoneScreen, ScreensWithEdgeButtonsMoveInByTheSafeArea) {
    Boot();
    popjoust::MenuGame& hud = *game->menuGame;
    game->SetState(States::Playing);
    Frames(2);
    engine::SceneObject* backButton = &hud.bBack->object();
    glm::vec2 before;
    ASSERT_TRUE(engine::UiSystem::ScreenCenterOf(*backButton, before));
    // A notch of 100 pixels at the top and a 60-pixel bar at the bottom.
    engine::device::SetSafeAreaInsets({0.0f, 60.0f, 0.0f, 100.0f});
    Frames(2);
    glm::vec2 after;
    ASSERT_TRUE(engine::UiSystem::ScreenCenterOf(*backButton, after));
    EXPECT_NEAR(after.y, before.y - 100.0f, 1.0f) << "the top-left back button comes down";
    EXPECT_NEAR(after.x, before.x, 1.0f);
    engine::device::SetSafeAreaInsets(glm::vec4(0.0f));
    Frames(2);
    ASSERT_TRUE(engine::UiSystem::ScreenCenterOf(*backButton, after));
    EXPECT_NEAR(after.y, before.y, 1.0f);
}

}  // namespace
