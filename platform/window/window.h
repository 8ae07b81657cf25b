#pragma once
// The game window (SDL2) with its GLES 3.0 context: portrait, resizable, high-DPI aware,
// F11 toggles fullscreen. The game view keeps the phone's aspect inside it (bars around it
// when the window's shape differs). The event pump feeds input and turns the application's
// background, foreground and quit into scene calls. No SDL type appears here.
#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class Scene;
class RenderBackend;

/// How the window opens.
struct WindowOptions {
    std::string title = "PopJoust";
    /// 0: the default size (576 x 1248, at most 90% of the display's height).
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool vsync = true;
    /// A plain frame of this colour shown as soon as the context exists, before the backend's
    /// shaders are built (while a scene loads); `onSplash` is called once it is presented.
    std::optional<glm::vec3> splash;
    std::function<void()> onSplash;
};

/// Events of the system and the window manager, as a test or a tool can queue them.
enum class SystemEvent {
    WillEnterBackground,
    DidEnterForeground,
    Minimized,
    Restored,
    Hidden,
    Shown,
    BackButton,
};

/// The game window, its GL context and event pump.
class Window {
  public:
    /// Opens the window and its GL context; null with `error` when either cannot be had.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    /// Starts the video system and sets the device's screen size to the game view a window
    /// opened with `options` will have, before any window is made: the scene can then load
    /// while the window opens. False with `error` when there is no video system.
    static bool PlanView(const WindowOptions& options, std::string& error);
    ~Window();

    /// Handles every pending event (input, resizes, fullscreen key, pause, resume, quit).
    void PumpEvents(Scene& scene);
    /// The user or the system asked to quit.
    bool quitRequested() const { return quit_; }
    /// The window is minimised or the application is in the background.
    bool suspended() const { return suspended_; }
    /// Shows the frame drawn since the last call.
    void Present();
    /// Whether presenting waits for the display (otherwise the caller paces frames).
    bool vsync() const { return vsync_; }
    /// Saves what the window shows now (its full size) as a PNG.
    bool SaveScreenshot(const std::string& path, std::string& error);

    /// The GLES backend drawing into the window.
    RenderBackend& backend();
    /// Runs `prepare` (the backend's Prepare) on a thread of its own with the window's context
    /// current there, while this thread goes on with work that draws nothing (the first
    /// frame's update). The context comes back to this thread before the backend next draws
    /// or reads pixels, and before the window presents, resizes or closes.
    void PrepareAside(std::function<void()> prepare);
    /// Size in pixels (more than the window's size on high-DPI screens).
    glm::ivec2 drawableSize() const { return drawable_; }
    /// The game view inside the drawable: x, y from the bottom-left, width, height.
    glm::ivec4 viewRect() const { return view_; }
    /// Resizes the window (tests, tools).
    void SetSize(int width, int height);
    /// Queues `e` the way the system sends it; the next PumpEvents handles it (tests, tools).
    void QueueSystemEvent(SystemEvent e);
    /// Between a window and the whole screen (F11).
    void ToggleFullscreen();

    /// Game view for a drawable size: the largest rectangle of `aspect` (width / height),
    /// centred; the whole drawable when its aspect is within `tolerance` of it.
    static glm::ivec4 FitView(glm::ivec2 drawable, float aspect, float tolerance = 0.02f);
    /// Safe-area insets of the game view (left, bottom, right, top) from the system's insets
    /// of the whole drawable: bars beside the view already keep it clear of what they cover.
    static glm::vec4 ViewInsets(glm::ivec2 drawable, glm::ivec4 view, glm::vec4 drawableInsets);
    /// The system's insets of the drawable (left, bottom, right, top, pixels); the port's
    /// glue reports them, the window turns them into the view's (device::SafeAreaInsets).
    void SetSystemInsets(glm::vec4 drawableInsets);

  private:
    Window() = default;
    void UpdateView();
    void TakeContext();
    void Suspend(Scene& scene, bool suspended);
    glm::vec2 ToView(float windowX, float windowY) const;
    int FingerSlot(long long fingerId, bool create);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    glm::ivec2 windowSize_{1, 1};
    glm::ivec2 drawable_{1, 1};
    glm::ivec4 view_{0, 0, 1, 1};
    glm::vec4 systemInsets_{0.0f};
    bool quit_ = false;
    bool suspended_ = false;
    bool vsync_ = false;
};

}  // namespace engine
