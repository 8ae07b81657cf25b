/*
 * Plays timetables endlessly as a coroutine, suspending on waits and passing other beats to a
 * callback.
 */
#include "fighters/timetable.h"

namespace popjoust {

engine::Routine PlayTimetable(std::function<Timetable()> pick,
                              std::function<void(Beat::Kind)> act) {
    for (;;) {
        const Timetable pass = pick();
        // Suspends here, since an empty pass has no wait of its own.
        if (pass.empty()) co_await engine::Wait(1);
        for (const Beat& b : pass) {
            if (b.kind == Beat::Kind::Wait)
                co_await engine::Wait(b.seconds);
            else
                act(b.kind);
        }
    }
}

}  // namespace popjoust
