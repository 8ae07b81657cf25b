#pragma once
// Fixed attack timetables of enemy riders and bosses: one pass of beats, played again and
// again by a timed routine. No sensing and no randomness.
#include <cstdint>
#include <functional>
#include <span>

#include "platform/routines/routine.h"

namespace popjoust {

/// One step of a pass.
struct Beat {
    enum class Kind : uint8_t {
        Wait,          ///< `seconds` of scaled game time
        Left,          ///< attack with the left hand
        Right,         ///< attack with the right hand
        Forward,       ///< start driving toward the other side
        Back,          ///< start driving away
        Stop,          ///< stop driving
        AttackStance,  ///< the shield boss lowers its shield
        GuardStance    ///< the shield boss raises it
    };
    Kind kind;
    float seconds = 0.0f;
};

using Timetable = std::span<const Beat>;

/// A wait of `seconds`, for writing passes.
constexpr Beat W(float seconds) {
    return {Beat::Kind::Wait, seconds};
}

/// Plays the pass `pick` gives, pass after pass (it is asked again at the start of each, so a
/// changed difficulty takes effect then); `act` performs every beat but the waits. An empty
/// pass waits one second: no attacks, nothing spins, the game goes on.
engine::Routine PlayTimetable(std::function<Timetable()> pick, std::function<void(Beat::Kind)> act);

}  // namespace popjoust
