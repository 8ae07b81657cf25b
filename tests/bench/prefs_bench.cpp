// Cost of the preference store's end-of-frame commit: a frame that changed 100 keys, a frame
// that changed nothing, and a save (commit plus sync to disk) as on pause.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "test_support.h"

namespace {

// 100 keys of the game's three kinds: ints, floats and short strings.
struct Store {
    Store() {
        engine::log::SetQuiet(true);
        dir = testing_support::TempDir("prefs-bench");
        prefs.Open(dir);
        for (int i = 0; i < 100; ++i)
            keys.push_back(fmt::format("KEY{}1", i));
        Change(0);
        prefs.Save();
    }
    ~Store() {
        prefs.Close();
        std::filesystem::remove_all(dir);
    }
    void Change(int n) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i % 3 == 0)
                prefs.SetInt(keys[i], n);
            else if (i % 3 == 1)
                prefs.SetFloat(keys[i], static_cast<float>(n) * 0.25f);
            else
                prefs.SetString(keys[i], fmt::format("value-{}", n));
        }
    }
    std::string dir;
    engine::Prefs prefs;
    std::vector<std::string> keys;
};

void BM_FrameCommit100Changed(benchmark::State& state) {
    Store s;
    int n = 0;
    for (auto _ : state) {
        s.Change(++n);
        s.prefs.CommitFrame();
    }
    state.counters["commits"] = static_cast<double>(s.prefs.commits());
}
BENCHMARK(BM_FrameCommit100Changed);

void BM_FrameCommitUnchanged(benchmark::State& state) {
    Store s;
    const size_t before = testing_support::Allocations();
    int64_t frames = 0;
    for (auto _ : state) {
        s.prefs.CommitFrame();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(testing_support::Allocations() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameCommitUnchanged);

void BM_Save100Changed(benchmark::State& state) {
    Store s;
    int n = 0;
    for (auto _ : state) {
        s.Change(++n);
        s.prefs.Save();
    }
}
BENCHMARK(BM_Save100Changed)->Unit(benchmark::kMicrosecond);

}  // namespace
