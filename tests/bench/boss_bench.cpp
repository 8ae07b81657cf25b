// Frame recording cost and draw calls of each boss in its arena (the boss previews: the
// level, the player and the arena camera), and the cost of building a boss level.
#include <benchmark/benchmark.h>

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

std::string Preview(int i) {
    return "MapsBoss/Previews/Boss" + std::to_string(i);
}

void BM_RecordBossFrame(benchmark::State& st) {
    engine::log::SetQuiet(true);
    engine::device::SetScreenSize(576, 1248);
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    engine::Scene scene;
    engine::NullBackend backend;
    engine::InstallRenderer(scene, backend);
    orlune::NovraBootstrapper::ExecuteNovraManager();
    if (!engine::LoadScene(scene, Preview(static_cast<int>(st.range(0))))) {
        st.SkipWithError("boss preview not found");
        return;
    }
    for (int i = 0; i < 30; ++i)
        scene.Frame(1.0 / 60.0);
    auto& rs = engine::RenderSystem::Of(scene);
    for (auto _ : st)
        rs.RenderNow();
    const engine::FrameStats& f = rs.lastStats();
    st.counters["drawCalls"] = f.drawCalls;
    st.counters["triangles"] = f.triangles;
}
BENCHMARK(BM_RecordBossFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

/// Instantiating a boss level (track, arena and boss) and destroying it again.
void BM_BuildBossLevel(benchmark::State& st) {
    engine::log::SetQuiet(true);
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    engine::Scene scene;
    auto level = engine::AssetDb::Get().Load<engine::TemplateAsset>("MapsBoss/MapBoss" +
                                                                    std::to_string(st.range(0)));
    if (!level) {
        st.SkipWithError("boss level not found");
        return;
    }
    for (auto _ : st) {
        engine::SceneObject* o = engine::Instantiate(*level);
        scene.Frame(1.0 / 60.0);
        scene.DestroyImmediate(o);
    }
}
BENCHMARK(BM_BuildBossLevel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
