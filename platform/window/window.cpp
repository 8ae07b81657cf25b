// SDL2 window, GLES 3.0 context and event pump.
#include "platform/window/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/input/keyboard.h"
#include "platform/log/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/png.h"
#include "platform/scene/scene.h"

namespace engine {

namespace {
// Opens or reuses an SDL window, gives it a GLES context and a backend, and translates SDL events
// into input, pause and quit state. UpdateView refreshes the window size, drawable size and view
// rectangle together; pointer positions and safe-area insets are computed from them. The context
// may be lent to a preparing thread, so presenting, reading pixels, resizing and closing go
// through TakeContext first. A closed window is parked in g_spareWindow, where the next Open picks
// it up.
constexpr float kPhoneAspect = 1248.0f / 2688.0f;
// Hidden window left by ~Window, or null. Open clears it on taking the window over, so two Window
// objects never hold the same one.
SDL_Window* g_spareWindow = nullptr;

// Letters, digits and F-keys are mapped by offset, which needs Key to list each of these groups
// consecutively and in SDL's order: SDLK_c is 2 past SDLK_a and becomes Key::A + 2. A key without
// an entry in the switch becomes Unknown.
Key MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
            return Key::Return;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LEFT:
            return Key::LeftArrow;
        case SDLK_RIGHT:
            return Key::RightArrow;
        case SDLK_UP:
            return Key::UpArrow;
        case SDLK_DOWN:
            return Key::DownArrow;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        case SDLK_AC_BACK:
            return Key::Back;
        default:
            return Key::Unknown;
    }
}
}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<GlBackend> backend;
    // A lifted finger leaves -1 in its place instead of being erased, so the others keep their
    // pointer numbers. Pointer 0 is the mouse.
    std::vector<SDL_FingerID> fingers;  // slot i is pointer i + 1
    // Set by a left press and cleared by its release; decides whether motion is a drag of pointer
    // 0 or a plain hover.
    bool mouseDown = false;
    bool fullscreen = false;
    std::thread preparer;  // holds the context while it draws Prepare's frame
};

glm::ivec4 Window::FitView(glm::ivec2 drawable, float aspect, float tolerance) {
    drawable = glm::max(drawable, glm::ivec2(1));
    float actual = static_cast<float>(drawable.x) / static_cast<float>(drawable.y);
    // The deviation is relative: 576 x 1248 has an aspect of 0.4615 against the phone's 0.4643,
    // about 0.6% off, so under the default 2% the view fills the drawable without bars. An aspect
    // of zero or less also takes the whole drawable, before anything is divided by it.
    if (aspect <= 0 || std::abs(actual / aspect - 1.0f) <= tolerance)
        return {0, 0, drawable.x, drawable.y};
    // Wider than wanted: full height, bars left and right. At the phone's aspect, 1248 x 1248
    // gives w = 579 and x = 334.
    if (actual > aspect) {
        int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(drawable.y) * aspect)));
        return {(drawable.x - w) / 2, 0, w, drawable.y};
    }
    // Taller than wanted: full width, bars below and above. At the phone's aspect, 1000 x 2688
    // gives h = 2154 and y = 267.
    int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(drawable.x) / aspect)));
    return {0, (drawable.y - h) / 2, drawable.x, h};
}

glm::vec4 Window::ViewInsets(glm::ivec2 drawable, glm::ivec4 view, glm::vec4 in) {
    const float left = static_cast<float>(view.x);
    const float bottom = static_cast<float>(view.y);
    const float right = static_cast<float>(drawable.x - view.x - view.z);
    const float top = static_cast<float>(drawable.y - view.y - view.w);
    // Each inset loses the part its bar already covers and stops at zero: beside a left bar of 334
    // pixels, a system inset of 400 leaves 66 and one of 100 leaves 0.
    glm::vec4 out = glm::max(in - glm::vec4(left, bottom, right, top), glm::vec4(0.0f));
    // Never more than the view itself.
    out.x = std::min(out.x, static_cast<float>(view.z));
    // The right inset gets only the width the left one has not used, so their sum cannot exceed
    // the view. The bottom and top insets share the height the same way.
    out.z = std::min(out.z, static_cast<float>(view.z) - out.x);
    out.y = std::min(out.y, static_cast<float>(view.w));
    out.w = std::min(out.w, static_cast<float>(view.w) - out.y);
    return out;
}

// The raw insets are kept because UpdateView works out the view's insets from them again after
// each resize. Negative values count as zero.
void Window::SetSystemInsets(glm::vec4 drawableInsets) {
    systemInsets_ = glm::max(drawableInsets, glm::vec4(0.0f));
    device::SetSafeAreaInsets(ViewInsets(drawable_, view_, systemInsets_));
}

namespace {
// Both PlanView and Open come through here, so it may run several times; SDL counts the starts of
// a subsystem and does not initialise a running one again. The hints go first so that they hold
// when video starts.
bool StartVideo(std::string& error) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches are pointers of their own
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    return true;
}

// libepoxy finds each GL function on its first call, and first asks whether a GLX context is
// current. Without a GLX library in the process (an EGL context: the offscreen driver,
// Wayland) every ask is a failed search of the library path for libGLX.so.1 and libGL.so.1,
// some 200 of them before the first frame: 10-20 ms. With libGL loaded (as SDL does for a
// GLX context) the answer comes at once from its glXGetCurrentContext, and epoxy goes on to
// EGL. Only libGL itself is new to the process by then: its libraries come with SDL and EGL.
void LoadGlxForEpoxy() {
    // RTLD_NOLOAD only asks whether the library is already in the process. Neither handle is
    // closed, so libGL stays loaded for epoxy's later lookups.
    if (dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) return;
    if (!dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL))
        log::Debug("window: no libGL.so.1; GL functions are found the slow way");
}

/// The size a window opens at: the options', else 576 x 1248 within 90% of the display.
glm::ivec2 OpeningSize(const WindowOptions& o) {
    int width = o.width, height = o.height;
    // One missing dimension is enough for the default: a width given without a height is replaced
    // as well.
    if (width <= 0 || height <= 0) {
        width = 576;
        height = 1248;
        const char* driver = SDL_GetCurrentVideoDriver();
        bool real =
            driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
        SDL_Rect usable;
        if (real && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
            // With 1000 usable rows the height is 900 and the width 415 (900 * 576 / 1248 =
            // 415.4). With 1440 rows the limit is 1296, so the height stays 1248.
            height = std::min(height, static_cast<int>(static_cast<float>(usable.h) * 0.9f));
            width = static_cast<int>(std::lround(static_cast<float>(height) * 576.0f / 1248.0f));
        }
    }
    return {width, height};
}
}  // namespace

// Works from the requested size through the same OpeningSize and FitView rules that Open and
// UpdateView use. UpdateView then replaces the result with the size measured on the open window.
bool Window::PlanView(const WindowOptions& o, std::string& error) {
    if (!StartVideo(error)) return false;
    const glm::ivec4 view = FitView(OpeningSize(o), kPhoneAspect);
    device::SetScreenSize(view.z, view.w);
    return true;
}

// Every early return drops `w`, whose destructor cleans up what exists by then: the context is
// deleted and the window goes back to being the spare.
std::unique_ptr<Window> Window::Open(const WindowOptions& o, std::string& error) {
    if (!StartVideo(error)) return nullptr;
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    Impl& im = *w->impl_;

    const glm::ivec2 size = OpeningSize(o);
    const int width = size.x, height = size.y;

    // SDL reads these attributes when it creates a window or a context, so they must all be set
    // before either call below. The reset clears what an earlier user of SDL's GL attributes left.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The game view is drawn off screen; the window needs no depth of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The spare keeps the flags it was created with; only its title, size, fullscreen state and
    // visibility are brought up to date.
    if (g_spareWindow) {
        im.window = g_spareWindow;
        g_spareWindow = nullptr;
        SDL_SetWindowTitle(im.window, o.title.c_str());
        SDL_SetWindowSize(im.window, width, height);
        if (o.fullscreen) SDL_SetWindowFullscreen(im.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowWindow(im.window);
    } else {
        im.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
    if (!im.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    im.fullscreen = o.fullscreen;
    // Creating the context also makes it current on this thread, which the epoxy queries, the
    // splash and the backend's creation rely on.
    im.context = SDL_GL_CreateContext(im.window);
    if (!im.context) {
        error = std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
        return nullptr;
    }
    LoadGlxForEpoxy();
    // epoxy_gl_version returns 10 * major + minor, so 30 stands for 3.0. A desktop GL context is
    // let through without this test.
    if (!epoxy_is_desktop_gl() && epoxy_gl_version() < 30) {
        error = "the OpenGL ES context is older than 3.0";
        return nullptr;
    }
    // Records what was granted, not what was asked: if the swap interval is refused this is false
    // and the caller paces the frames.
    w->vsync_ = o.vsync && SDL_GL_SetSwapInterval(1) == 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        w->vsync_ = false;  // nothing to wait for
    if (o.splash) {
        // Only the window's own framebuffer is touched: the backend does not exist yet.
        glm::ivec2 drawable;
        // drawable_ is still 1 x 1 until UpdateView runs, so the size is asked for directly.
        SDL_GL_GetDrawableSize(im.window, &drawable.x, &drawable.y);
        glViewport(0, 0, drawable.x, drawable.y);
        glClearColor(o.splash->r, o.splash->g, o.splash->b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(im.window);
        if (o.onSplash) o.onSplash();
    }
    im.backend = GlBackend::Create(error);
    if (!im.backend) return nullptr;
    // Has to follow the backend's creation, because UpdateView hands it the output size.
    w->UpdateView();
    log::Debug("window {}x{} ({}), {}", w->windowSize_.x, w->windowSize_.y,
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
               reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return w;
}

// The order matters: the context comes back to this thread, the backend is destroyed while it is
// still current and GL calls still work, and only then is the context deleted.
Window::~Window() {
    if (!impl_) return;
    TakeContext();
    impl_->backend.reset();
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    // The window is hidden and kept for the next Open instead of destroyed: destroying the
    // last window unloads the GL driver, whose own small allocations then show up as leaks.
    if (impl_->window) {
        // Open switches fullscreen on when asked but never off, so the spare has to be windowed
        // again before it is parked.
        if (impl_->fullscreen) SDL_SetWindowFullscreen(impl_->window, 0);
        SDL_HideWindow(impl_->window);
        g_spareWindow = impl_->window;
    }
}

// The reference is good for as long as the window lives.
RenderBackend& Window::backend() {
    return *impl_->backend;
}

void Window::PrepareAside(std::function<void()> prepare) {
    // Ends an earlier preparation first: assigning to a std::thread that is still joinable would
    // terminate the program.
    TakeContext();
    Impl& im = *impl_;
    // Done while the context is still current here; once it is released below, this thread can
    // make no GL calls.
    im.backend->MakeTargets();
    // A context is current on one thread at a time: this one lets it go until TakeContext.
    if (SDL_GL_MakeCurrent(im.window, nullptr) != 0) {
        log::Warn("window: cannot hand the context to a thread ({}); preparing here",
                  SDL_GetError());
        prepare();
        return;
    }
    // Covers draws that reach the backend directly, without passing through a Window method that
    // calls TakeContext.
    im.backend->BeforeNextDraw([this] { TakeContext(); });
    // The reference to Impl stays valid because ~Window joins this thread before impl_ goes.
    // `prepare` is moved in, since the parameter dies when this method returns.
    im.preparer = std::thread([&im, prepare = std::move(prepare)] {
        if (SDL_GL_MakeCurrent(im.window, im.context) == 0) {
            prepare();
            // The context must be let go on this thread before TakeContext can make it current on
            // the other one.
            SDL_GL_MakeCurrent(im.window, nullptr);
        } else {
            log::Warn("window: the preparing thread has no context: {}", SDL_GetError());
        }
        device::ReleaseThreadState();
    });
}

// A thread stays joinable after its work is done until it is joined, so the context is taken back
// once per PrepareAside and later calls return at once. The first call may block for the rest of
// the preparation.
void Window::TakeContext() {
    Impl& im = *impl_;
    if (!im.preparer.joinable()) return;
    im.preparer.join();
    if (SDL_GL_MakeCurrent(im.window, im.context) != 0)
        log::Error("window: cannot take the context back: {}", SDL_GetError());
}

void Window::UpdateView() {
    TakeContext();  // Prepare's frame reads the view
    SDL_GetWindowSize(impl_->window, &windowSize_.x, &windowSize_.y);
    SDL_GL_GetDrawableSize(impl_->window, &drawable_.x, &drawable_.y);
    // At least 1 each way, because ToView divides by the window size.
    windowSize_ = glm::max(windowSize_, glm::ivec2(1));
    drawable_ = glm::max(drawable_, glm::ivec2(1));
    // The steps build on each other: the view comes from the new drawable, and the backend, the
    // screen size and the insets all take that view.
    view_ = FitView(drawable_, kPhoneAspect);
    impl_->backend->SetOutput(drawable_, view_);
    device::SetScreenSize(view_.z, view_.w);
    device::SetSafeAreaInsets(ViewInsets(drawable_, view_, systemInsets_));
}

// Measures again at once instead of waiting for the resize event to come through PumpEvents.
void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(impl_->window, std::max(width, 1), std::max(height, 1));
    UpdateView();
}

// The flag is also what ~Window goes by to decide whether the window must leave fullscreen.
void Window::ToggleFullscreen() {
    impl_->fullscreen = !impl_->fullscreen;
    SDL_SetWindowFullscreen(impl_->window, impl_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    UpdateView();
}

// Converts window points with y down into view pixels with y up. For a 624 x 624 window on a 1248
// x 1248 drawable with the view at x = 334, the point (312, 156) becomes pixel (624, 936) and then
// (290, 936) in the view. Nothing is clamped: a point on the left bar has a negative x.
glm::vec2 Window::ToView(float wx, float wy) const {
    float px = wx * static_cast<float>(drawable_.x) / static_cast<float>(windowSize_.x);
    float py = static_cast<float>(drawable_.y) -
               wy * static_cast<float>(drawable_.y) / static_cast<float>(windowSize_.y);
    return {px - static_cast<float>(view_.x), py - static_cast<float>(view_.y)};
}

// Fingers 7 and 9 get slots 1 and 2. When 7 lifts, its place becomes -1 and the next new finger
// takes slot 1, while 9 keeps slot 2. Without `create`, an unknown finger gives -1.
int Window::FingerSlot(long long fingerId, bool create) {
    auto& f = impl_->fingers;
    auto it = std::find(f.begin(), f.end(), static_cast<SDL_FingerID>(fingerId));
    if (it != f.end()) return static_cast<int>(it - f.begin()) + 1;
    if (!create) return -1;
    auto hole = std::find(f.begin(), f.end(), static_cast<SDL_FingerID>(-1));
    if (hole != f.end()) {
        *hole = static_cast<SDL_FingerID>(fingerId);
        return static_cast<int>(hole - f.begin()) + 1;
    }
    f.push_back(static_cast<SDL_FingerID>(fingerId));
    return static_cast<int>(f.size());
}

void Window::PumpEvents(Scene& scene) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                quit_ = true;
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                Suspend(scene, true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                Suspend(scene, false);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // One resize can send both events; UpdateView measures afresh each time, so a
                    // second run gives the same result.
                    case SDL_WINDOWEVENT_RESIZED:
                        UpdateView();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        Suspend(scene, true);
                        break;
                    case SDL_WINDOWEVENT_SHOWN:
                        Suspend(scene, false);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    // The window may come back with another size, so the view is measured again as
                    // well.
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        Suspend(scene, false);
                        UpdateView();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = e.type == SDL_KEYDOWN;
                // Ignoring repeats makes a held F11 toggle once. The key still goes on to Input
                // below.
                if (down && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
                // Repeats count here, so a held Backspace keeps deleting, whereas Input below gets
                // only the first press and the release.
                if (TouchKeyboard* k = TouchKeyboard::Current(); k && down && k->active()) {
                    if (e.key.keysym.sym == SDLK_BACKSPACE) k->Backspace();
                    if (e.key.keysym.sym == SDLK_RETURN) k->Submit();
                    if (e.key.keysym.sym == SDLK_ESCAPE) k->Cancel();
                }
                if (!e.key.repeat) Input::QueueKey(MapKey(e.key.keysym.sym), down);
                break;
            }
            case SDL_TEXTINPUT:
                // Typed characters are taken from this event and not from key codes, because its
                // UTF-8 text already has the keyboard layout and Shift applied.
                if (TouchKeyboard* k = TouchKeyboard::Current()) k->AppendText(e.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Mouse events that SDL makes from touches are dropped, as the finger events below
                // report the same touch.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                impl_->mouseDown = true;
                Input::QueuePointer(
                    0, PointerAction::Down,
                    ToView(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                // A release whose press was not taken above is dropped, so pointer 0 gets no Up
                // without a Down.
                if (!impl_->mouseDown) break;
                impl_->mouseDown = false;
                Input::QueuePointer(
                    0, PointerAction::Up,
                    ToView(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                glm::vec2 p =
                    ToView(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                if (impl_->mouseDown)
                    Input::QueuePointer(0, PointerAction::Move, p);
                else
                    Input::QueueMouseMove(p);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                bool isDown = e.type == SDL_FINGERDOWN;
                // Only a finger going down may claim a slot. Motion or a lift from a finger
                // without one gives -1 and is dropped.
                int slot = FingerSlot(e.tfinger.fingerId, isDown);
                if (slot < 0) break;
                // SDL reports finger positions as fractions of the window, while ToView expects
                // window points: 0.5 in a window 576 wide is 288.
                glm::vec2 p = ToView(e.tfinger.x * static_cast<float>(windowSize_.x),
                                     e.tfinger.y * static_cast<float>(windowSize_.y));
                PointerAction a = isDown                   ? PointerAction::Down
                                  : e.type == SDL_FINGERUP ? PointerAction::Up
                                                           : PointerAction::Move;
                Input::QueuePointer(slot, a, p);
                // Freed only once the Up is queued. Slots count from 1, so the place in the vector
                // is slot - 1.
                if (e.type == SDL_FINGERUP) impl_->fingers[static_cast<size_t>(slot - 1)] = -1;
                break;
            }
            default:
                break;
        }
    }
}

void Window::QueueSystemEvent(SystemEvent what) {
    // Zeroed, so key.repeat is 0 and the back button passes the repeat test in PumpEvents.
    SDL_Event e{};
    auto windowEvent = [&](SDL_WindowEventID id) {
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(impl_->window);
        e.window.event = static_cast<Uint8>(id);
    };
    switch (what) {
        case SystemEvent::WillEnterBackground:
            e.type = SDL_APP_WILLENTERBACKGROUND;
            break;
        case SystemEvent::DidEnterForeground:
            e.type = SDL_APP_DIDENTERFOREGROUND;
            break;
        case SystemEvent::Minimized:
            windowEvent(SDL_WINDOWEVENT_MINIMIZED);
            break;
        case SystemEvent::Restored:
            windowEvent(SDL_WINDOWEVENT_RESTORED);
            break;
        case SystemEvent::Hidden:
            windowEvent(SDL_WINDOWEVENT_HIDDEN);
            break;
        case SystemEvent::Shown:
            windowEvent(SDL_WINDOWEVENT_SHOWN);
            break;
        case SystemEvent::BackButton: {
            // Android sends the back button as this key, down then up.
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
            e.key.keysym.sym = SDLK_AC_BACK;
            // SDL copies the event into its queue, so `e` can be turned into the release, which
            // the shared push at the end sends.
            SDL_PushEvent(&e);
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            break;
        }
    }
    SDL_PushEvent(&e);
}

void Window::Suspend(Scene& scene, bool suspended) {
    // Minimised, hidden and background events can report the same departure, so the scene and the
    // sound are told only of a change. Suspensions are not counted: after two of them, one resume
    // is enough.
    if (suspended_ == suspended) return;
    suspended_ = suspended;
    scene.SetPaused(suspended);
    // Away from the screen nothing is heard, and the sound goes on where it was.
    audio::SetSuspended(suspended);
}

void Window::Present() {
    // Needed even when nothing was drawn this frame: the context may still be on the preparing
    // thread, and the swap needs it current here.
    TakeContext();
    SDL_GL_SwapWindow(impl_->window);
}

bool Window::SaveScreenshot(const std::string& path, std::string& error) {
    TakeContext();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // When the read fails, nothing is written to `path`.
    if (!impl_->backend->ReadPixels(rgba, w, h)) {
        error = "cannot read the window's pixels";
        return false;
    }
    return SavePng(path, w, h, rgba, error);
}

}  // namespace engine
