// Level figures on the real game scene, headless: building a level on entering Home, and
// the cost, draw calls and heap allocations of one runner-phase frame with the scripted
// rider steering.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/data_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "core/resources_manager.h"
#include "frame_allocations.h"
#include "levels/level_bot.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/render/backend.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_system.h"
#include "services/novra_manager.h"
#include "test_support.h"

namespace {

using popjoust::Game;

struct GameWorld {
    GameWorld() {
        testing_support::FreshGameData("level_bench");
        scene = std::make_unique<engine::Scene>();
        engine::Prefs::Get().InstallFrameCommit(*scene);
        orlune::NovraBootstrapper::ExecuteNovraManager();
        engine::LoadScene(*scene, "Scenes/Game");
        scene->Frame(1.0 / 60);
        game = Game::instance();
    }
    ~GameWorld() {
        scene.reset();
        engine::log::SetQuiet(false);
    }
    /// Builds level `index` the way entering Home does.
    void Build(int index) {
        popjoust::NovraBehaviour::dataManager()->SetInt(popjoust::DataManager::LEVEL, index + 1);
        popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
        game->Reset();
        scene->Frame(1.0 / 60);
    }
    std::unique_ptr<engine::Scene> scene;
    Game* game = nullptr;
};

void BM_LevelBuildOnHome(benchmark::State& state) {
    GameWorld w;
    int index = static_cast<int>(state.range(0));
    w.Build(index);  // first load of the assets
    for (auto _ : state)
        w.Build(index);
    state.SetLabel("Map" + std::to_string(index));
}
BENCHMARK(BM_LevelBuildOnHome)->Arg(0)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_RunnerFrame(benchmark::State& state) {
    engine::audio::KeepPlayLog(false);  // as the game runs
    GameWorld w;
    engine::NullBackend backend;  // frames are recorded as the game's are
    engine::InstallRenderer(*w.scene, backend);
    // A start ends with the first frame of play, the one that first shows the level's
    // interface.
    auto start = [&]() {
        w.Build(9);
        w.game->SetState(Game::States::Playing);
        auto b = std::make_unique<levels_test::LevelBot>(*w.scene, *w.game->map);
        b->Step();
        w.scene->Frame(1.0 / 60);
        return b;
    };
    auto running = [&] {
        popjoust::Character* c = w.game->map ? w.game->map->playerCharacter.Alive() : nullptr;
        return c && c->runnerMode() && w.game->state() == Game::States::Playing;
    };
    bench_support::FrameAllocations allocations;
    std::unique_ptr<levels_test::LevelBot> bot;
    allocations.FirstStart([&] {
        w.Build(9);  // the assets' first load
        bot = start();
    });
    long long drawCalls = 0, frames = 0;
    int maxDrawCalls = 0;
    for (auto _ : state) {
        if (!running()) {
            state.PauseTiming();
            allocations.LevelStart([&] { bot = start(); });
            state.ResumeTiming();
        }
        allocations.BeginFrame();
        bot->Step();
        w.scene->Frame(1.0 / 60);
        allocations.EndFrame(running());
        const int calls = engine::RenderSystem::Of(*w.scene).lastStats().drawCalls;
        drawCalls += calls;
        maxDrawCalls = std::max(maxDrawCalls, calls);
        ++frames;
    }
    allocations.Report(state);
    if (frames > 0) state.counters["draws"] = static_cast<double>(drawCalls) / frames;
    state.counters["draws_max"] = maxDrawCalls;
    engine::audio::KeepPlayLog(true);
}
BENCHMARK(BM_RunnerFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The interface's layout pass over the shipped screens on the home screen: nothing changed
// since the last pass (0), or one button moved before each pass (1).
void BM_InterfaceLayout(benchmark::State& state) {
    GameWorld w;
    for (int i = 0; i < 10; ++i)
        w.scene->Frame(1.0 / 60);
    engine::UiSystem& ui = engine::UiSystem::Of(*w.scene);
    engine::SceneObject* play = w.scene->FindObject("Canvas")->Find("MenuHome/Play");
    auto* rt = play ? play->GetComponent<engine::RectTransform>() : nullptr;
    const bool move = state.range(0) != 0;
    float dx = 1;
    for (auto _ : state) {
        if (move && rt) {
            rt->anchoredPosition.x += dx;
            dx = -dx;
        }
        ui.LayoutAll();
    }
    state.SetLabel(move ? "one node moved each pass" : "nothing changed");
}
BENCHMARK(BM_InterfaceLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
