#pragma once
// Touch gestures: pointer events in, pan and tap recognizers out.
//
// Whoever pumps the platform's events (the window layer) feeds every finger and the
// mouse as pointers: GestureRegistry::Get().Feed({id, phase, position, time}), positions
// in screen pixels with the origin at the bottom-left corner and y going up. The UI
// toolkit installs SetTouchBlocker so that a touch starting on an element that blocks
// touches does not start a pan.
#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace engine::input {

/// What happened to a pointer.
enum class PointerPhase { Down, Move, Up, Cancel };

/// One pointer (finger or mouse) event in screen pixels, origin bottom-left, y up.
struct PointerEvent {
    int id = 0;  ///< stable while the finger is down
    PointerPhase phase = PointerPhase::Down;
    glm::vec2 position{0.0f};
    double time = 0;  ///< seconds, any monotonic origin (tap timing)
};

/// Recognizer states, reported through `stateUpdated`.
enum class GestureState { Possible, Began, Executing, Ended, EndPending, Failed };

/// Base of the recognizers.
class Gesture {
  public:
    virtual ~Gesture() = default;

    GestureState state() const { return state_; }
    /// Focus point in screen pixels (the tracked finger).
    glm::vec2 focus() const { return focus_; }
    /// Movement of the focus since the previous update, in pixels.
    glm::vec2 delta() const { return delta_; }
    /// Whether this gesture began or is executing.
    bool running() const {
        return state_ == GestureState::Began || state_ == GestureState::Executing;
    }

    /// Called on every state update with the gesture itself.
    std::function<void(Gesture&)> stateUpdated;
    /// May begin while another gesture is running (otherwise it fails instead).
    bool allowSimultaneous = false;
    /// Ignores touches that start over a UI element that blocks touches.
    bool ignoreBlockedTouches = true;

  protected:
    friend class GestureRegistry;
    /// Handles one pointer event; `blocked` tells a new touch started over blocking UI.
    virtual void OnPointer(const PointerEvent& e, bool blocked) = 0;
    /// Sets the state and reports it.
    void Report(GestureState s, glm::vec2 focus, glm::vec2 delta);
    /// Whether another gesture that excludes this one is running.
    bool Excluded() const;

    GestureState state_ = GestureState::Possible;
    glm::vec2 focus_{0.0f};
    glm::vec2 delta_{0.0f};
    int touch_ = -1;  ///< tracked pointer id, -1 when none
};

/// A one-finger drag; begins once the finger has moved `movementThreshold` pixels
/// (0: at touch-down), reports executing on every move and ended on release.
class PanGesture : public Gesture {
  public:
    float movementThreshold = 0.0f;

  protected:
    void OnPointer(const PointerEvent& e, bool blocked) override;

  private:
    glm::vec2 start_{0.0f};
};

/// A quick touch and release without moving far.
class TapGesture : public Gesture {
  public:
    /// Farthest the finger may move, in pixels.
    float maxMovement = 32.0f;
    /// Longest press in seconds.
    float maxDuration = 0.5f;

  protected:
    void OnPointer(const PointerEvent& e, bool blocked) override;

  private:
    glm::vec2 start_{0.0f};
    double startTime_ = 0;
};

/// A finger currently down, for the show-touches overlay.
struct TouchPoint {
    int id;
    glm::vec2 position;
};

/// The recognizers that receive pointer events, in the order they were added.
class GestureRegistry {
  public:
    static GestureRegistry& Get();

    void Add(std::shared_ptr<Gesture> g);
    void Remove(const std::shared_ptr<Gesture>& g);
    bool Contains(const Gesture* g) const;
    /// Removes every recognizer and forgets the fingers (tests, scene changes).
    void Clear();

    /// Feeds one pointer event to every recognizer.
    void Feed(const PointerEvent& e);
    /// Answers whether a UI element that blocks touches lies under a screen point.
    void SetTouchBlocker(std::function<bool(glm::vec2)> blocker) { blocker_ = std::move(blocker); }

    /// Debug flag: the renderer draws `touches()` when set.
    bool showTouches = false;
    const std::vector<TouchPoint>& touches() const { return touches_; }
    /// Recognizers present now.
    const std::vector<std::shared_ptr<Gesture>>& gestures() const { return gestures_; }

  private:
    std::vector<std::shared_ptr<Gesture>> gestures_;
    std::vector<TouchPoint> touches_;
    std::function<bool(glm::vec2)> blocker_;
    std::vector<std::vector<std::shared_ptr<Gesture>>> snapshots_;  // Feed's copies, by depth
    size_t feedDepth_ = 0;
};

}  // namespace engine::input
