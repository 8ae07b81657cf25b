// Renderer figures: CPU time to record a frame of the showcase and of the game scene (culling,
// sorting, batching, interface geometry) with its draw calls, and the time from process start
// to the first frame presented in an offscreen window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/render/backend.h"
#include "platform/scene/scene.h"
#include "services/novra_manager.h"
#include "test_support.h"

namespace {

/// A scene loaded headless for a phone-sized view, past its first frames.
struct LoadedScene {
    explicit LoadedScene(const char* path) {
        engine::log::SetQuiet(true);
        engine::device::SetScreenSize(576, 1248);
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        engine::InstallRenderer(scene, backend);
        orlune::NovraBootstrapper::ExecuteNovraManager();
        ok = engine::LoadScene(scene, path);
        for (int i = 0; i < 30; ++i)
            scene.Frame(1.0 / 60.0);
    }
    engine::Scene scene;
    engine::NullBackend backend;
    bool ok = false;
};

void Record(benchmark::State& st, const char* path) {
    LoadedScene s(path);
    if (!s.ok) {
        st.SkipWithError("scene not found");
        return;
    }
    auto& rs = engine::RenderSystem::Of(s.scene);
    for (auto _ : st)
        rs.RenderNow();
    const engine::FrameStats& f = rs.lastStats();
    st.counters["drawCalls"] = f.drawCalls;
    st.counters["triangles"] = f.triangles;
    st.counters["uiBatches"] = f.uiBatches;
    st.counters["shadowCasters"] = f.shadowCasters;
}

void BM_RecordShowcaseFrame(benchmark::State& st) {
    Record(st, "Scenes/Showcase");
}
BENCHMARK(BM_RecordShowcaseFrame)->Unit(benchmark::kMicrosecond);

void BM_RecordGameFrame(benchmark::State& st) {
    Record(st, "Scenes/Game");
}
BENCHMARK(BM_RecordGameFrame)->Unit(benchmark::kMicrosecond);

/// A whole headless frame of the showcase: animators, particles, layout and recording.
void BM_ShowcaseFrameHeadless(benchmark::State& st) {
    LoadedScene s("Scenes/Showcase");
    for (auto _ : st)
        s.scene.Frame(1.0 / 60.0);
}
BENCHMARK(BM_ShowcaseFrameHeadless)->Unit(benchmark::kMicrosecond);

/// Wall time from starting the binary to its "first frame presented" line.
void StartToFirstFrame(benchmark::State& st, const std::string& scene) {
    const char* bin = std::getenv("PJ_BINARY");
    std::string dir = testing_support::TempDir("bench-start");
    std::string cmd = std::string("SDL_VIDEODRIVER=offscreen '") + bin + "' --frames 1 --scene " +
                      scene + " --data-dir '" + dir + "' 2>&1";
    double reported = 0;
    for (auto _ : st) {
        auto start = std::chrono::steady_clock::now();
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            st.SkipWithError("cannot start the binary");
            return;
        }
        char line[512];
        bool seen = false;
        while (fgets(line, sizeof line, p)) {
            if (!seen && std::string(line).find("first frame presented") != std::string::npos) {
                seen = true;
                st.SetIterationTime(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
                std::sscanf(
                    std::string(line).substr(std::string(line).find("presented") + 10).c_str(),
                    "%lf", &reported);
            }
        }
        pclose(p);
        if (!seen) {
            st.SkipWithError("no frame was presented");
            return;
        }
    }
    st.counters["inProcessMs"] = reported;
}

void BM_StartToFirstFrame_Game(benchmark::State& st) {
    StartToFirstFrame(st, "Scenes/Game");
}
BENCHMARK(BM_StartToFirstFrame_Game)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_StartToFirstFrame_Showcase(benchmark::State& st) {
    StartToFirstFrame(st, "Scenes/Showcase");
}
BENCHMARK(BM_StartToFirstFrame_Showcase)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
