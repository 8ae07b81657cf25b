// The window's event pump: the system's lifecycle events pause and resume the scene, and the
// back button reaches the game as a key. Events are queued as the system would send them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/render/backend.h"
#include "platform/scene/scene.h"
#include "platform/window/window.h"

namespace {

using engine::SystemEvent;

class Pausing : public engine::Component {
  public:
    void OnApplicationPause(bool paused) override { calls.push_back(paused); }
    std::vector<bool> calls;
};

class WindowEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        window = engine::Window::Open({}, error);
        ASSERT_NE(window, nullptr) << error;
        window->PumpEvents(scene);  // whatever opening the window queued
        ASSERT_FALSE(window->suspended());
        probe = scene.CreateObject("Probe")->AddComponent<Pausing>();
    }
    void Pump(std::initializer_list<SystemEvent> events) {
        for (SystemEvent e : events)
            window->QueueSystemEvent(e);
        window->PumpEvents(scene);
    }
    std::unique_ptr<engine::Window> window;
    engine::Scene scene;
    Pausing* probe = nullptr;
};

TEST_F(WindowEvents, BackgroundHiddenAndMinimisedSuspendUntilTheWayBack) {
    const struct {
        SystemEvent away, back;
    } cases[] = {
        {SystemEvent::WillEnterBackground, SystemEvent::DidEnterForeground},
        {SystemEvent::Minimized, SystemEvent::Restored},
        {SystemEvent::Hidden, SystemEvent::Shown},
    };
    for (const auto& c : cases) {
        probe->calls.clear();
        Pump({c.away});
        EXPECT_TRUE(window->suspended()) << static_cast<int>(c.away);
        EXPECT_TRUE(scene.paused());
        EXPECT_TRUE(engine::audio::IsSuspended());
        Pump({c.back});
        EXPECT_FALSE(window->suspended()) << static_cast<int>(c.back);
        EXPECT_FALSE(scene.paused());
        EXPECT_FALSE(engine::audio::IsSuspended());
        EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));
    }
}

TEST_F(WindowEvents, TwoWaysIntoTheBackgroundPauseOnce) {
    // Android minimises and backgrounds together: the game hears one pause and one resume.
    Pump({SystemEvent::WillEnterBackground, SystemEvent::Minimized});
    EXPECT_TRUE(window->suspended());
    Pump({SystemEvent::Restored, SystemEvent::DidEnterForeground});
    EXPECT_FALSE(window->suspended());
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));
}

TEST_F(WindowEvents, TheBackButtonIsAKeyOfItsOwn) {
    Pump({SystemEvent::BackButton});
    scene.Frame(1.0 / 60);
    // Down and up came in the same pump: the frame sees the press and the release.
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::Key::Back));
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::Key::Escape));
    scene.Frame(1.0 / 60);
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::Key::Back));
}

}  // namespace

namespace {

TEST(WindowInsets, BarsBesideTheViewAbsorbTheSystemInsets) {
    const struct {
        glm::ivec2 drawable;
        glm::ivec4 view;
        glm::vec4 system, expected;
    } cases[] = {
        // Full-screen phone: a notch on top and a gesture bar at the bottom reach the view.
        {{1080, 2340}, {0, 0, 1080, 2340}, {0, 60, 0, 120}, {0, 60, 0, 120}},
        // Bars of 100 pixels above and below the view: the notch is inside the top bar.
        {{1080, 2526}, {0, 100, 1080, 2326}, {0, 60, 0, 120}, {0, 0, 0, 20}},
        // Landscape-ish window with side bars: a left cutout lies in the left bar.
        {{2000, 1000}, {768, 0, 464, 1000}, {90, 0, 0, 0}, {0, 0, 0, 0}},
        // Insets larger than the view are held to it.
        {{100, 200}, {0, 0, 100, 200}, {80, 150, 80, 150}, {80, 150, 20, 50}},
        // Nonsense from the system (negative) reads as nothing.
        {{100, 200}, {0, 0, 100, 200}, {-5, -1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        glm::vec4 got = engine::Window::ViewInsets(c.drawable, c.view, c.system);
        EXPECT_EQ(got, c.expected)
            << c.drawable.x << "x" << c.drawable.y << " insets " << c.system.x << "," << c.system.y
            << "," << c.system.z << "," << c.system.w;
    }
}

TEST(WindowInsets, TheWindowPublishesTheViewInsetsAndKeepsThemOnResize) {
    std::string error;
    auto window = engine::Window::Open({}, error);
    ASSERT_NE(window, nullptr) << error;
    window->SetSize(576, 1248);  // the view fills the window: no bars
    window->SetSystemInsets({0, 30, 0, 70});
    EXPECT_EQ(engine::device::SafeAreaInsets(), glm::vec4(0, 30, 0, 70));
    window->SetSize(576, 1448);  // 100-pixel bars above and below now cover part of them
    const glm::ivec4 v = window->viewRect();
    const glm::ivec2 d = window->drawableSize();
    EXPECT_EQ(engine::device::SafeAreaInsets(), engine::Window::ViewInsets(d, v, {0, 30, 0, 70}));
    EXPECT_LT(engine::device::SafeAreaInsets().w, 70.0f);
    window->SetSystemInsets(glm::vec4(0.0f));
    EXPECT_EQ(engine::device::SafeAreaInsets(), glm::vec4(0.0f));
}

TEST(WindowSplash, TheSplashIsReportedOnceAndOnlyWhenAsked) {
    // The start-up milestone of the first frame hangs on this call.
    for (const bool asked : {true, false}) {
        engine::WindowOptions options;
        if (asked) options.splash = glm::vec3(0.1f, 0.2f, 0.3f);
        int shown = 0;
        options.onSplash = [&] { ++shown; };
        std::string error;
        auto window = engine::Window::Open(options, error);
        ASSERT_NE(window, nullptr) << error;
        EXPECT_EQ(shown, asked ? 1 : 0);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(window->backend().ReadPixels(rgba, w, h)) << "the backend is made after it";
    }
}

TEST(WindowPlan, TheViewPlannedBeforeTheWindowIsTheOneItOpensWith) {
    // The scene loads with the planned size while the window opens: they must agree.
    for (const glm::ivec2 size : {glm::ivec2(0, 0), glm::ivec2(400, 800), glm::ivec2(900, 700)}) {
        engine::WindowOptions options;
        options.width = size.x;
        options.height = size.y;
        engine::device::SetScreenSize(1, 1);
        std::string error;
        ASSERT_TRUE(engine::Window::PlanView(options, error)) << error;
        const glm::ivec2 planned(engine::device::ScreenWidth(), engine::device::ScreenHeight());
        auto window = engine::Window::Open(options, error);
        ASSERT_NE(window, nullptr) << error;
        const glm::ivec4 v = window->viewRect();
        EXPECT_EQ(planned, glm::ivec2(v.z, v.w)) << size.x << "x" << size.y;
        EXPECT_EQ(planned,
                  glm::ivec2(engine::device::ScreenWidth(), engine::device::ScreenHeight()));
    }
}

}  // namespace
