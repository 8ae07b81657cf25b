// The window's event pump: the system's lifecycle events pause and resume the scene, and the
// back button reaches the game as a key. Events are queued as the system would send them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/input/input.h"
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
        Pump({c.back});
        EXPECT_FALSE(window->suspended()) << static_cast<int>(c.back);
        EXPECT_FALSE(scene.paused());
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
