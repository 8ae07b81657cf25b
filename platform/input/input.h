#pragma once
// Pointer, touch and keyboard state for game code, fed by the window's event pump (or by
// tests). The mouse acts as one finger (pointer 0); touches are pointers 1 and up.
// Positions are game-view pixels, origin bottom-left. Events queued between frames become
// visible together in the next frame; pointer events also go to the gesture recognizers
// (platform/input/gestures.h) as they are queued.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace engine {

enum class Key {
    Unknown,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    /// The system's back button (Android), or the browser-style back key.
    Back,
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// A pointer touching the screen this frame.
struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

enum class PointerAction { Down, Move, Up, Cancel };

/// A pointer change, in the order it happened.
struct PointerEvent {
    int pointerId = 0;
    PointerAction action = PointerAction::Down;
    glm::vec2 position{0.0f};
};

/// Pointer, touch and keyboard state of the current frame.
class Input {
  public:
    /// Held down.
    static bool GetKey(Key k);
    /// Went down this frame.
    static bool GetKeyDown(Key k);
    /// Released this frame.
    static bool GetKeyUp(Key k);
    /// Some key went down this frame.
    static bool anyKeyDown();

    /// Button 0 is the primary pointer (the mouse, or the first finger on a touch screen).
    static bool GetMouseButton(int button);
    /// Pressed or released this frame.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    /// Position of the mouse, or of the primary finger.
    static glm::vec2 mousePosition();

    /// Pointers touching this frame (the pressed mouse counts as one finger).
    static int touchCount();
    /// Touch `index` (0..touchCount-1), in the order they began.
    static Touch GetTouch(int index);
    /// This frame's pointer changes, in order.
    static const std::vector<PointerEvent>& pointerEvents();
    /// Pointer presses since the start (or the last Reset), this frame's included.
    static uint64_t pressCount();

    // Feeding, from the event pump or tests.
    /// A key went down or up.
    static void QueueKey(Key k, bool down);
    /// A pointer went down, moved, up or was cancelled.
    static void QueuePointer(int pointerId, PointerAction action, glm::vec2 position);
    /// Moves the mouse without pressing it (hover).
    static void QueueMouseMove(glm::vec2 position);
    /// Forgets every state and queued event.
    static void Reset();
};

}  // namespace engine
