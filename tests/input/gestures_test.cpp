// Pan and tap recognizers on scripted pointer sequences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/input/gestures.h"

using namespace engine::input;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Gives the states readable names for the recorded lines; a value outside the enum becomes "?".
const char* Name(GestureState s) {
    switch (s) {
        case GestureState::Possible:
            return "Possible";
        case GestureState::Began:
            return "Began";
        case GestureState::Executing:
            return "Executing";
        case GestureState::Ended:
            return "Ended";
        case GestureState::EndPending:
            return "EndPending";
        case GestureState::Failed:
            return "Failed";
    }
    return "?";
}

// "<tag>:<state>@x,y/dx,dy" for every update of `g`.
void Record(Gesture& g, std::vector<std::string>& out, std::string tag) {
    // Holds the log by reference but copies the tag, as the callback outlives this function. Whole
    // coordinates print without decimals, so the expected strings read "5" rather than "5.0".
    g.stateUpdated = [&out, tag](Gesture& x) {
        out.push_back(fmt::format("{}:{}@{},{}/{},{}", tag, Name(x.state()), x.focus().x,
                                  x.focus().y, x.delta().x, x.delta().y));
    };
}

// Time defaults to 0 because most pan scripts do not depend on it; the tap scripts pass it, as the
// length of a touch matters there.
PointerEvent Down(int id, float x, float y, double t = 0) {
    return {id, PointerPhase::Down, {x, y}, t};
}
PointerEvent Move(int id, float x, float y, double t = 0) {
    return {id, PointerPhase::Move, {x, y}, t};
}
PointerEvent Up(int id, float x, float y, double t = 0) {
    return {id, PointerPhase::Up, {x, y}, t};
}

class GestureTest : public ::testing::Test {
  protected:
    // The registry is shared by all tests. Recognizers left in it would receive the next test's
    // events and write to a log that no longer exists.
    void TearDown() override { GestureRegistry::Get().Clear(); }
    void Feed(std::initializer_list<PointerEvent> events) {
        for (const auto& e : events)
            GestureRegistry::Get().Feed(e);
    }
    std::vector<std::string> log;
};

// One scripted touch sequence with the exact updates it must cause; the name becomes the test's
// name, so it has to be a valid identifier and unique in its suite.
struct PanCase {
    const char* name;
    float threshold;
    std::vector<PointerEvent> events;
    std::vector<std::string> expected;
};

class PanSequences : public GestureTest, public ::testing::WithParamInterface<PanCase> {};

// Compares the whole log, so an extra update fails as surely as a missing or reordered one.
TEST_P(PanSequences, ReportStatesFocusAndDelta) {
    auto pan = std::make_shared<PanGesture>();
    pan->movementThreshold = GetParam().threshold;
    Record(*pan, log, "pan");
    GestureRegistry::Get().Add(pan);
    for (const auto& e : GetParam().events)
        GestureRegistry::Get().Feed(e);
    EXPECT_THAT(log, ElementsAreArray(GetParam().expected));
}

// Deltas run from the previous update, and a move to the same position reports nothing. With a
// threshold of 50, a move from 0,0 to 30,0 is too short, but 40,30 lies exactly 50 away and begins
// the pan. That first delta is the whole 40,30 from the touch point; the next move to 60,30 gives
// 20,0. Lifting the finger before the threshold fails, while with threshold 0 the touch itself
// begins the pan.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PanSequences,
    ::testing::Values(
        PanCase{"StillTouchBeginsAndEnds",
                0,
                {Down(1, 100, 200), Up(1, 100, 200)},
                {"pan:Began@100,200/0,0", "pan:Ended@100,200/0,0"}},
        PanCase{"DragReportsDeltasFromThePreviousUpdate",
                0,
                {Down(1, 10, 10), Move(1, 15, 10), Move(1, 15, 10), Move(1, 15, 30), Up(1, 20, 30)},
                {"pan:Began@10,10/0,0", "pan:Executing@15,10/5,0", "pan:Executing@15,30/0,20",
                 "pan:Ended@20,30/5,0"}},
        PanCase{"ThresholdHoldsTheBeginning",
                50,
                {Down(1, 0, 0), Move(1, 30, 0), Move(1, 40, 30), Move(1, 60, 30), Up(1, 60, 30)},
                {"pan:Began@40,30/40,30", "pan:Executing@60,30/20,0", "pan:Ended@60,30/0,0"}},
        PanCase{"ReleaseBeforeTheThresholdFails",
                50,
                {Down(1, 0, 0), Move(1, 30, 0), Up(1, 30, 0)},
                {"pan:Failed@30,0/0,0"}},
        PanCase{"OtherFingersAreIgnoredWhileOneIsTracked",
                0,
                {Down(1, 0, 0), Down(2, 500, 500), Move(2, 600, 500), Up(2, 600, 500),
                 Move(1, 0, 10), Up(1, 0, 10)},
                {"pan:Began@0,0/0,0", "pan:Executing@0,10/0,10", "pan:Ended@0,10/0,0"}},
        PanCase{"CancelEndsARunningPan",
                0,
                {Down(3, 5, 5), {3, PointerPhase::Cancel, {5, 5}, 0}},
                {"pan:Began@5,5/0,0", "pan:Ended@5,5/0,0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocking is decided where the finger goes down. A touch starting at y 100 is ignored even after
// it leaves the button, and one starting at y 900 keeps its pan when it crosses the button.
TEST_F(GestureTest, TouchStartingOnBlockingUiStartsNoPan) {
    auto pan = std::make_shared<PanGesture>();
    Record(*pan, log, "pan");
    GestureRegistry::Get().Add(pan);
    // A button occupies the bottom 300 pixels.
    GestureRegistry::Get().SetTouchBlocker([](glm::vec2 p) { return p.y < 300; });
    Feed({Down(1, 100, 100), Move(1, 100, 900), Up(1, 100, 900)});
    EXPECT_THAT(log, IsEmpty());
    // A drag that starts above the button may cross it.
    Feed({Down(2, 100, 900), Move(2, 100, 100), Up(2, 100, 100)});
    EXPECT_THAT(log, ElementsAre("pan:Began@100,900/0,0", "pan:Executing@100,100/0,-800",
                                 "pan:Ended@100,100/0,0"));
}

// Of two exclusive pans on the same touch, the one added first begins and the other fails at once.
// The tap opts out of this rule and still ends normally beside the running pan.
TEST_F(GestureTest, ExclusivePansDoNotRunTogetherButTapsMay) {
    auto first = std::make_shared<PanGesture>();
    auto second = std::make_shared<PanGesture>();
    auto tap = std::make_shared<TapGesture>();
    tap->allowSimultaneous = true;
    Record(*first, log, "first");
    Record(*second, log, "second");
    Record(*tap, log, "tap");
    // The order of adding matters: it decides which pan wins and puts the pan's end before the
    // tap's in the log.
    for (auto g : std::vector<std::shared_ptr<Gesture>>{first, second, tap})
        GestureRegistry::Get().Add(g);
    // The finger lifts after 0.1 s without moving, which keeps the touch within the limits of a
    // tap.
    Feed({Down(1, 10, 10), Up(1, 10, 10, 0.1)});
    EXPECT_THAT(log, ElementsAre("first:Began@10,10/0,0", "second:Failed@10,10/0,0",
                                 "first:Ended@10,10/0,0", "tap:Ended@10,10/0,0"));
}

struct TapCase {
    const char* name;
    std::vector<PointerEvent> events;
    std::vector<std::string> expected;
};

class TapSequences : public GestureTest, public ::testing::WithParamInterface<TapCase> {};

// A tap reports nothing while the finger is down and within limits; the log holds just one line,
// with the outcome.
TEST_P(TapSequences, RecogniseOnlyShortStillTouches) {
    auto tap = std::make_shared<TapGesture>();
    Record(*tap, log, "tap");
    GestureRegistry::Get().Add(tap);
    for (const auto& e : GetParam().events)
        GestureRegistry::Get().Feed(e);
    EXPECT_THAT(log, ElementsAreArray(GetParam().expected));
}

// A touch of 0.2 s that drifts by 2,1 is still a tap, and its delta is that drift. Moving 100
// units fails it during the move, so the later release adds nothing. Holding still for 1.0 s fails
// it at release.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TapSequences,
    ::testing::Values(
        TapCase{"QuickTap", {Down(1, 50, 60, 1.0), Up(1, 52, 61, 1.2)}, {"tap:Ended@52,61/2,1"}},
        TapCase{"MovedTooFar",
                {Down(1, 50, 60, 1.0), Move(1, 150, 60, 1.1), Up(1, 150, 60, 1.2)},
                {"tap:Failed@150,60/0,0"}},
        TapCase{
            "HeldTooLong", {Down(1, 50, 60, 1.0), Up(1, 50, 60, 2.0)}, {"tap:Failed@50,60/0,0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, HandlerMayRemoveRecognizersWhileEventsAreDelivered) {
    auto a = std::make_shared<PanGesture>();
    auto b = std::make_shared<PanGesture>();
    b->allowSimultaneous = true;
    Record(*b, log, "b");
    // Removes the running recognizer and the one after it from inside the callback. The local
    // pointers keep both objects alive meanwhile, and the delivery loop must survive the list
    // shrinking under it.
    a->stateUpdated = [&](Gesture&) {
        GestureRegistry::Get().Remove(a);
        GestureRegistry::Get().Remove(b);
    };
    GestureRegistry::Get().Add(a);
    GestureRegistry::Get().Add(b);
    Feed({Down(1, 0, 0), Up(1, 0, 0)});
    // `b` would have begun on the same touch, so an empty log proves that a removed recognizer
    // gets nothing more, not even the event being delivered.
    EXPECT_THAT(log, IsEmpty());
    EXPECT_TRUE(GestureRegistry::Get().gestures().empty());
}

TEST_F(GestureTest, ShowTouchesListsTheFingersDown) {
    GestureRegistry::Get().showTouches = true;
    // Finger 1 lifts and leaves the list; finger 2 stays, and its move from 3,4 to 5,6 updates the
    // listed position.
    Feed({Down(1, 1, 2), Down(2, 3, 4), Move(2, 5, 6), Up(1, 1, 2)});
    const auto& t = GestureRegistry::Get().touches();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].id, 2);
    EXPECT_EQ(t[0].position, glm::vec2(5, 6));
}

}  // namespace
