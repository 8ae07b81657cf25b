// Frame cost of animators: 100 rigs of 8 animated children, walking in a loop with a
// footstep event per half cycle, and the heap allocations they make per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/anim/animation_events.h"
#include "platform/anim/animator.h"
#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "test_support.h"

namespace {

class Footsteps : public engine::Component {
  public:
    void Step() { ++steps; }
    int steps = 0;
};
// The registration runs during static initialisation, so the event name is known before the
// benchmark loads a clip that uses it. The variable exists only to trigger that call.
[[maybe_unused]] const bool g_steps =
    engine::AnimationEvents::Register<Footsteps>("BenchStep", &Footsteps::Step);

constexpr int kChildren = 8;

// Writes one clip file and one controller file under the root. Each curve is bound by path to a
// child named Leg0 to Leg7, so the names must match those the benchmark gives the rig's children.
void WriteAssets(const std::string& root) {
    std::string curves;
    for (int i = 0; i < kChildren; ++i) {
        // The comma goes before every entry but the first, as JSON allows none after the last.
        if (i) curves += ",";
        // The leg swings from 20 to -20 degrees and back within 0.8 seconds. The first and last
        // keys are equal, so the loop has no jump.
        curves +=
            R"({"path": "Leg)" + std::to_string(i) +
            R"(", "property": "rotation", "interpolation": "smooth", "keys": [[0, [20, 0, 0]], [0.4, [-20, 0, 0]], [0.8, [20, 0, 0]]]})";
    }
    std::filesystem::create_directories(root + "/Anims");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(root + "/Anims/Bench.anim.json")
        << R"({"clips": {"Idle": {"length": 1, "loop": true},
        "Walk": {"length": 0.8, "loop": true, "curves": [)"
        << curves << R"(], "events": [{"time": 0.2, "function": "BenchStep"},
        {"time": 0.6, "function": "BenchStep"}]}}})";
    // Moving defaults to true, so each rig leaves Idle for Walk on its own and no code has to set
    // the parameter.
    std::ofstream(root + "/Anims/Bench.controller.json")
        << R"({"parameters": [{"name": "Moving", "type": "bool", "default": true}],
        "states": [{"name": "Idle", "clip": "Idle", "transitions": [{"to": "Walk",
          "duration": 0.1, "conditions": [{"parameter": "Moving"}]}]},
        {"name": "Walk", "clip": "Walk", "transitions": [{"to": "Idle", "duration": 0.1,
          "conditions": [{"parameter": "Moving", "equals": false}]}]}]})";
}

}  // namespace

static void BM_Frame_100Animators_8Children(benchmark::State& st) {
    engine::log::SetQuiet(true);
    std::string root = testing_support::TempDir("animbench");
    WriteAssets(root);
    engine::AssetDb::Get().SetRoot(root);
    {
        // The scene lives in its own block so that rigs and controller are gone before the cache
        // is cleared and the files are removed.
        engine::Scene s;
        std::vector<Footsteps*> feet;
        auto controller = engine::AssetDb::Get().Load<engine::AnimatorController>("Anims/Bench");
        for (int r = 0; r < 100; ++r) {
            engine::SceneObject* rig = s.CreateObject("Rig");
            for (int i = 0; i < kChildren; ++i)
                s.CreateObject("Leg" + std::to_string(i), rig);
            feet.push_back(rig->AddComponent<Footsteps>());
            rig->AddComponent<engine::Animator>()->SetController(controller);
        }
        // Thirty frames are half a second, well beyond the 0.1 second fade, so the timed frames
        // measure steady walking.
        for (int i = 0; i < 30; ++i)
            s.Frame(1.0 / 60);  // into the walk, past the fade
        // Read after the rigs are built and warmed up, so their set-up is not charged to the
        // frames.
        size_t before = testing_support::Allocations();
        int64_t frames = 0;
        for (auto _ : st) {
            s.Frame(1.0 / 60);
            ++frames;
        }
        st.counters["allocs_per_frame"] =
            double(testing_support::Allocations() - before) / double(frames);
        int steps = 0;
        for (Footsteps* f : feet)
            steps += f->steps;
        // The step counters also ran during the 30 warm-up frames, so those are added to the
        // divisor. A walk cycle is 48 frames with two events, so 100 rigs should give about 200 /
        // 48, or 4.2 events per frame.
        st.counters["events_per_frame"] = double(steps) / double(frames + 30);
    }
    engine::AssetDb::Get().ClearCache();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_Frame_100Animators_8Children);
