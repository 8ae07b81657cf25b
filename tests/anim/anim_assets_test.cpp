// Clip and controller files: what they declare, and how bad ones are reported.
#include "anim_fixture.h"

using engine::AnimationClipSet;
using engine::AnimatorController;
using engine::AssetDb;

namespace animtest {
namespace {

// Writes clip and controller JSON into the fixture's temporary asset root, loads it through
// AssetDb, and checks the parsed fields, the captured error lines or the running result. A
// controller finds plain clip names in the .anim.json that shares its path, so both files are
// written before the load. The two tables of bad input give each row its own numbered path, which
// keeps one row's asset and log lines apart from the next. The last test samples a repaired curve
// to show what survives.
const char* kGoodClips = R"({"clips": {"Walk": {"length": 1, "loop": true, "curves": [
  {"path": "Leg", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 1, 0]]]}]}}})";

// Checks one valid controller field by field. State links come back as indices into states, so the
// expected numbers follow the order in the JSON: Idle 0, Walk 1, Jump 2.
TEST_F(AnimTest, ControllerDeclaresParametersStatesTransitionsAndBindings) {
    Write("Anims/Walker.anim.json", R"({"clips": {
      "Walk": {"length": 1, "loop": true, "curves": [
        {"path": "Leg", "property": "rotation", "keys": [[0, [0, 0, 0]]]},
        {"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]]]}]},
      "Jump": {"curves": [{"path": "Leg", "property": "rotation", "keys": [[0.4, [0, 0, 0]]]}],
               "events": [{"time": 0.3, "function": "StartJump"}]}}})");
    // Holds the clip that the controller reaches as "@Anims/Other:Idle", so the load has to pull
    // in a second clip file.
    Write("Anims/Other.anim.json", R"({"clips": {"Idle": {"curves": [
      {"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]]]}]}}})");
    // The default state is the second one listed, so a fallback to the first state would fail the
    // defaultState check below.
    Write("Anims/Walker.controller.json", R"({
      "parameters": [{"name": "Moving", "type": "bool", "default": true},
                     {"name": "Jump", "type": "trigger"},
                     {"name": "Pace", "type": "float", "default": 1.5}],
      "defaultState": "Walk",
      "states": [{"name": "Idle", "clip": "@Anims/Other:Idle"},
                 {"name": "Walk", "clip": "Walk", "transitions": [{"to": "Idle", "exitTime": 0.5,
                   "duration": 0.1, "conditions": [{"parameter": "Moving", "equals": false}]}]},
                 {"name": "Jump", "clip": "Jump"}],
      "anyState": [{"to": "Jump", "canTransitionToSelf": true,
                    "conditions": [{"parameter": "Jump"}, {"parameter": "Pace", "less": 3}]}]})");
    auto c = AssetDb::Get().Load<AnimatorController>("Anims/Walker");
    ASSERT_NE(c, nullptr);
    // Valid files must load in silence; a single captured line fails the test.
    EXPECT_TRUE(engine::log::TakeCaptured().empty());
    ASSERT_EQ(c->parameters.size(), 3u);
    // The bool default is compared as a number: true in the file reads as 1.
    EXPECT_EQ(c->parameters[0].defaultValue, 1);
    EXPECT_EQ(c->parameters[2].type, engine::AnimParamType::Float);
    EXPECT_EQ(c->defaultState, c->FindState("Walk"));
    ASSERT_EQ(c->states.size(), 3u);
    ASSERT_NE(c->states[0].clip, nullptr);
    EXPECT_EQ(c->states[0].clip->name, "Idle");
    // at() throws when the entry is missing, so a lost transition fails the test instead of
    // reading out of range.
    const engine::AnimTransition& t = c->states[1].transitions.at(0);
    EXPECT_EQ(t.target, 0);
    EXPECT_TRUE(t.hasExitTime);
    EXPECT_FLOAT_EQ(t.exitTime, 0.5f);
    EXPECT_FLOAT_EQ(t.duration, 0.1f);
    // "equals": false is folded into the condition's mode, so there is no separate operand to
    // check.
    EXPECT_EQ(t.conditions.at(0).mode, engine::AnimConditionMode::IsFalse);
    const engine::AnimTransition& any = c->anyState.at(0);
    EXPECT_TRUE(any.canTransitionToSelf);
    // The file gives no comparison for Jump; the parameter's trigger type alone selects this mode.
    EXPECT_EQ(any.conditions.at(0).mode, engine::AnimConditionMode::TriggerSet);
    EXPECT_EQ(any.conditions.at(1).mode, engine::AnimConditionMode::Less);
    // Body/position is shared by two clips; Leg/rotation by two states.
    EXPECT_EQ(c->bindings.size(), 2u);
    const engine::AnimationClip* jump = c->states[2].clip;
    ASSERT_NE(jump, nullptr);
    EXPECT_FLOAT_EQ(jump->length, 0.4f);  // the last key
    // The file leaves out "loop", and the default is a one-shot clip.
    EXPECT_FALSE(jump->loop);
    // One set is the controller's own Walker file and the other is Anims/Other, although three
    // states draw on them.
    EXPECT_EQ(c->clipSets.size(), 2u);
}

// Takes each bad controller through load, log check and a few frames. The error must name the file
// and the key at fault, and Load must return a controller even for text that is not JSON.
TEST_F(AnimTest, BadControllerFilesAreReportedWithFileAndKeyAndStillRun) {
    struct Row {
        const char* json;
        std::vector<const char*> expected;  // in one error line
    };
    // Indices in the expected key paths count from zero, so the second P of the duplicate row is
    // parameters[1].name. Where a fallback applies, the message has to state it: speed -2 is
    // reported with "1 is used", and the unsupported type "int" with "bool is used".
    const Row rows[] = {
        {R"({"states": [{"name": "A", "transitions": [{"to": "Nowhere", "exitTime": 1}]}]})",
         {"states[0].transitions[0].to", "no such state"}},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A",
              "conditions": [{"parameter": "Ghost"}]}]}]})",
         {"states[0].transitions[0].conditions[0]", "no parameter 'Ghost'"}},
        {R"({"parameters": [{"name": "P", "type": "float"}],
             "states": [{"name": "A", "transitions": [{"to": "A",
              "conditions": [{"parameter": "P", "equals": true}]}]}]})",
         {"conditions[0]", "does not apply to 'P'"}},
        {R"({"parameters": [{"name": "P", "type": "float"}],
             "states": [{"name": "A", "transitions": [{"to": "A",
              "conditions": [{"parameter": "P"}]}]}]})",
         {"conditions[0]", "needs \"greater\" or \"less\""}},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A"}]}]})",
         {"states[0].transitions[0]", "needs a condition or an exit time"}},
        {R"({"parameters": [{"name": "P", "type": "int"}], "states": [{"name": "A"}]})",
         {"parameters[0].type", "bool is used"}},
        {R"({"parameters": [{"name": "P"}, {"name": "P"}], "states": [{"name": "A"}]})",
         {"parameters[1].name", "declared twice"}},
        {R"({"defaultState": "B", "states": [{"name": "A"}]})", {"defaultState", "first state"}},
        {R"({"states": [{"name": "A", "clip": "Nope"}]})", {"states[0].clip", "no clip 'Nope'"}},
        {R"({"states": [{"name": "A", "clip": "@Anims/Missing:Walk"}]})",
         {"states[0].clip", "Anims/Missing.anim.json"}},
        {R"({"states": [{"name": "A", "speed": -2}]})", {"states[0].speed", "1 is used"}},
        {R"({"states": [{"name": "A", "speedParameter": "Ghost"}]})", {"states[0].speedParameter"}},
        {R"({"states": [{"name": "A"}], "stats": 1})", {"'stats'", "unknown key"}},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A", "exitTime": 1,
              "canTransitionToSelf": true}]}]})",
         {"states[0].transitions[0].canTransitionToSelf", "unknown key"}},
        {R"({"states": [)", {"not valid JSON"}},
        {R"([1, 2])", {"not a JSON object"}},
        {R"({})", {"'states'", "no state"}},
    };
    int n = 0;
    for (const Row& r : rows) {
        std::string path = "Anims/Bad" + std::to_string(n++);
        // A valid clip file sits beside each controller, so the row asking for clip 'Nope' tests a
        // missing name and not a missing file.
        Write(path + ".anim.json", kGoodClips);
        Write(path + ".controller.json", r.json);
        auto c = AssetDb::Get().Load<AnimatorController>(path);
        ASSERT_NE(c, nullptr) << r.json;
        // Taken before the rig is built, so this row's lines come from loading and not from
        // running.
        auto lines = engine::log::TakeCaptured();
        bool found = false;
        for (const std::string& l : lines) {
            // A result of 0 from find means the line starts with "error". The suffix after the
            // path matters as well: a search for Anims/Bad1 alone would also match Anims/Bad10.
            bool all =
                l.find("error") == 0 && l.find(path + ".controller.json") != std::string::npos;
            // The fragments must share one line; pieces spread over several messages do not count.
            for (const char* e : r.expected)
                all &= l.find(e) != std::string::npos;
            found |= all;
        }
        EXPECT_TRUE(found) << r.json << "\nlogged:\n" << ::testing::PrintToString(lines);
        // Rigs from earlier rows stay in scene_, so these frames step the previous rows'
        // controllers too.
        MakeRig(path);
        Frames(5);  // a damaged controller still runs what it has
    }
}

TEST_F(AnimTest, DroppedTransitionNeverFires) {
    // A transition with a bad condition must not become unconditional.
    Write("Anims/D.anim.json", kGoodClips);
    Write("Anims/D.controller.json", R"({"states": [{"name": "A", "transitions": [
      {"to": "B", "conditions": [{"parameter": "Ghost"}]}]}, {"name": "B"}]})");
    // With no defaultState the machine starts in its first state, A, and the only link to B is the
    // one with the unknown parameter.
    engine::Animator* a = MakeRig("Anims/D");
    Frames(10);
    EXPECT_EQ(a->CurrentStateName(), "A");
}

// Follows the scheme of the controller table but loads the clip set directly, so no controller or
// rig takes part. Load must return a set for each row, including the one that is not JSON.
TEST_F(AnimTest, BadClipFilesAreReportedWithFileAndKey) {
    struct Row {
        const char* json;
        std::vector<const char*> expected;
    };
    // Key paths run through the clip's name: clips.W.curves[0].keys[1] is the second key of the
    // first curve in W. In the first row that key has two numbers where a position needs three, so
    // it is skipped.
    const Row rows[] = {
        {R"({"clips": {"W": {"curves": [{"path": "Leg", "property": "position",
              "keys": [[0, [0, 0, 0]], [1, [0, 0]]]}]}}})",
         {"clips.W.curves[0].keys[1]", "skipped"}},
        {R"({"clips": {"W": {"curves": [{"path": "Leg", "property": "colour",
              "keys": [[0, [0, 0, 0]]]}]}}})",
         {"clips.W.curves[0].property", "position is used"}},
        {R"({"clips": {"W": {"curves": [{"path": "Leg", "property": "position",
              "keys": [[1, [0, 0, 0]], [0, [1, 0, 0]]]}]}}})",
         {"clips.W.curves[0].keys", "out of order"}},
        {R"({"clips": {"W": {"curves": [{"path": "Leg", "property": "position",
              "keys": [[0, 1]]}]}}})",
         {"clips.W.curves[0].keys[0]"}},
        {R"({"clips": {"W": {"length": 1, "events": [{"time": 2, "function": "Step"}]}}})",
         {"clips.W.events", "past the clip's length"}},
        {R"({"clips": {"W": {"events": [{"time": 0.5}]}}})", {"clips.W.events[0].function"}},
        {R"({"clips": {"W": {"loop": true}}})", {"clips.W.loop", "cannot loop"}},
        {R"({"clips": {"W": {"curves": [{"path": "Leg", "keys": []}]}}})",
         {"clips.W.curves[0].keys", "no usable key"}},
        {R"({"clip": {}})", {"'clip'", "unknown key"}},
        {R"(not json)", {"not valid JSON"}},
    };
    int n = 0;
    for (const Row& r : rows) {
        std::string path = "Anims/BadClip" + std::to_string(n++);
        Write(path + ".anim.json", r.json);
        // The path carries no extension; the requested type decides that the .anim.json file is
        // read.
        auto set = AssetDb::Get().Load<AnimationClipSet>(path);
        ASSERT_NE(set, nullptr) << r.json;
        auto lines = engine::log::TakeCaptured();
        bool found = false;
        for (const std::string& l : lines) {
            bool all = l.find("error") == 0 && l.find(path + ".anim.json") != std::string::npos;
            for (const char* e : r.expected)
                all &= l.find(e) != std::string::npos;
            found |= all;
        }
        EXPECT_TRUE(found) << r.json << "\nlogged:\n" << ::testing::PrintToString(lines);
    }
}

// Damage costs only the entry it touches: of three listed keys the string is dropped, the other
// two are sorted, and the late event is moved instead of removed.
TEST_F(AnimTest, RepairedClipKeepsWhatIsUsable) {
    Write("Anims/R.anim.json", R"({"clips": {"W": {"length": 1, "curves": [
      {"path": "Leg", "property": "position", "keys": [[1, [0, 2, 0]], "bad", [0, [0, 0, 0]]]}],
      "events": [{"time": 5, "function": "Step"}]}}})");
    auto set = AssetDb::Get().Load<AnimationClipSet>("Anims/R");
    const engine::AnimationClip* w = set->Find("W");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->curves.size(), 1u);
    ASSERT_EQ(w->curves[0].keys.size(), 2u);
    // Halfway between y 0 at time 0 and y 2 at time 1 gives 1.
    EXPECT_FLOAT_EQ(w->curves[0].Sample(0.5f).y, 1);  // sorted back into order
    ASSERT_EQ(w->events.size(), 1u);
    EXPECT_FLOAT_EQ(w->events[0].time, 1);  // clamped to the end
}

}  // namespace
}  // namespace animtest
