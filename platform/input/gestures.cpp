/*
 * Turns pointer events into pan and tap gestures. GestureRegistry::Feed updates the touch list,
 * asks the blocker about a new touch and passes the event to the registered recognizers in order.
 * A recognizer follows one touch at a time and changes state through Report, which calls its
 * listener at once. A running gesture keeps others from starting or completing, through Excluded,
 * unless one of the two allows simultaneous use.
 */
#include "platform/input/gestures.h"

#include <algorithm>

namespace engine::input {

// The fields are set before the call, so the listener can read the new state, focus and delta from
// the gesture it is given.
void Gesture::Report(GestureState s, glm::vec2 focus, glm::vec2 delta) {
    state_ = s;
    focus_ = focus;
    delta_ = delta;
    if (stateUpdated) stateUpdated(*this);
}

bool Gesture::Excluded() const {
    if (allowSimultaneous) return false;
    for (const auto& g : GestureRegistry::Get().gestures())
        if (g.get() != this && g->running() && !g->allowSimultaneous) return true;
    return false;
}

void PanGesture::OnPointer(const PointerEvent& e, bool blocked) {
    switch (e.phase) {
        case PointerPhase::Down:
            // touch_ is -1 when no touch is followed; while one is, other fingers are ignored.
            if (touch_ != -1 || (blocked && ignoreBlockedTouches)) return;
            touch_ = e.id;
            start_ = e.position;
            state_ = GestureState::Possible;
            focus_ = e.position;
            delta_ = glm::vec2(0.0f);
            if (movementThreshold <= 0) {
                if (Excluded()) {
                    Report(GestureState::Failed, e.position, glm::vec2(0.0f));
                    // Letting go of the touch makes its later Move and Up events pass unnoticed,
                    // so the failure is reported once.
                    touch_ = -1;
                    return;
                }
                Report(GestureState::Began, e.position, glm::vec2(0.0f));
            }
            return;
        case PointerPhase::Move:
            if (e.id != touch_) return;
            if (state_ == GestureState::Possible) {
                // Reaching the threshold exactly is enough: with 10, a move from (0, 0) to (6, 8)
                // can start the pan. focus_ still holds the Down position, so the first delta is
                // the whole (6, 8).
                if (glm::distance(e.position, start_) < movementThreshold) return;
                if (Excluded()) {
                    Report(GestureState::Failed, e.position, glm::vec2(0.0f));
                    touch_ = -1;
                    return;
                }
                Report(GestureState::Began, e.position, e.position - focus_);
                return;
            }
            if (running() && e.position != focus_)
                Report(GestureState::Executing, e.position, e.position - focus_);
            return;
        case PointerPhase::Up:
        case PointerPhase::Cancel:
            if (e.id != touch_) return;
            touch_ = -1;
            // Cancel ends a running pan just as Up does; a touch that never became a pan fails
            // instead.
            if (running())
                Report(GestureState::Ended, e.position, e.position - focus_);
            else
                Report(GestureState::Failed, e.position, glm::vec2(0.0f));
            state_ = GestureState::Possible;
            return;
    }
}

void TapGesture::OnPointer(const PointerEvent& e, bool blocked) {
    switch (e.phase) {
        case PointerPhase::Down:
            if (touch_ != -1 || (blocked && ignoreBlockedTouches)) return;
            touch_ = e.id;
            start_ = e.position;
            startTime_ = e.time;
            state_ = GestureState::Possible;
            focus_ = e.position;
            delta_ = glm::vec2(0.0f);
            return;
        case PointerPhase::Move:
            if (e.id != touch_ || state_ != GestureState::Possible) return;
            if (glm::distance(e.position, start_) > maxMovement) {
                // touch_ stays set, so the finger is followed until Up and moving back does not
                // revive the tap.
                Report(GestureState::Failed, e.position, glm::vec2(0.0f));
            }
            return;
        case PointerPhase::Up:
        case PointerPhase::Cancel: {
            if (e.id != touch_) return;
            touch_ = -1;
            // The distance is checked again because Up can arrive at a new position without a
            // Move. Both limits are inclusive, and a cancelled touch never counts as a tap.
            bool ok = e.phase == PointerPhase::Up && state_ == GestureState::Possible &&
                      glm::distance(e.position, start_) <= maxMovement &&
                      e.time - startTime_ <= maxDuration && !Excluded();
            if (ok)
                Report(GestureState::Ended, e.position, e.position - focus_);
            else if (state_ != GestureState::Failed)
                Report(GestureState::Failed, e.position, glm::vec2(0.0f));
            state_ = GestureState::Possible;
            return;
        }
    }
}

GestureRegistry& GestureRegistry::Get() {
    static GestureRegistry g;
    return g;
}

void GestureRegistry::Add(std::shared_ptr<Gesture> g) {
    if (!g || Contains(g.get())) return;
    gestures_.push_back(std::move(g));
}

void GestureRegistry::Remove(const std::shared_ptr<Gesture>& g) {
    std::erase(gestures_, g);
}

bool GestureRegistry::Contains(const Gesture* g) const {
    return std::any_of(gestures_.begin(), gestures_.end(),
                       [g](const auto& p) { return p.get() == g; });
}

// Running gestures are dropped without a final report to their listeners.
void GestureRegistry::Clear() {
    gestures_.clear();
    touches_.clear();
    blocker_ = nullptr;
    showTouches = false;
}

void GestureRegistry::Feed(const PointerEvent& e) {
    bool blocked = false;
    switch (e.phase) {
        case PointerPhase::Down:
            std::erase_if(touches_, [&](const TouchPoint& t) { return t.id == e.id; });
            touches_.push_back({e.id, e.position});
            // Asked for Down alone: later events pass blocked as false, so a touch already
            // accepted keeps its gesture when it moves over blocked ground.
            blocked = blocker_ && blocker_(e.position);
            break;
        case PointerPhase::Move:
            for (TouchPoint& t : touches_)
                if (t.id == e.id) t.position = e.position;
            break;
        case PointerPhase::Up:
        case PointerPhase::Cancel:
            std::erase_if(touches_, [&](const TouchPoint& t) { return t.id == e.id; });
            break;
    }
    // A handler may add or remove recognizers (or feed another event): work on a copy, one per
    // level of nesting with its storage kept, and skip removed ones.
    if (snapshots_.size() <= feedDepth_) snapshots_.resize(feedDepth_ + 1);
    std::vector<std::shared_ptr<Gesture>>& snapshot = snapshots_[feedDepth_];
    // The copies share ownership, so a recognizer that removes itself in its listener lives until
    // OnPointer returns.
    snapshot.assign(gestures_.begin(), gestures_.end());
    ++feedDepth_;
    for (size_t i = 0; i < snapshot.size(); ++i)
        if (Contains(snapshot[i].get())) snapshot[i]->OnPointer(e, blocked);
    --feedDepth_;
    // Drops the shared references, so removed recognizers are not kept alive until the next event.
    snapshots_[feedDepth_].clear();
}

}  // namespace engine::input
