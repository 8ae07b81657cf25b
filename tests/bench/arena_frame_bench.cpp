// Whole-game frame figures on the real game scene, headless, in the arena duel of a level:
// the autoplay bot drives the runner track to the arena and fights there through the
// player's inputs. Per frame: CPU time of Scene::Frame (p50, p99), draw calls the renderer
// records, heap allocations over the whole frame from the bot's input step on (steady duel
// frames apart from the level's end and the next start, see frame_allocations.h) and the
// share of the physics step (Bullet plus contact dispatch). The arguments are the level number, the
// boss (-1: none) and how often extra effects are played (every n frames, 0: never), on top of the
// fight's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

#include "app/autoplay.h"
#include "combat/vfx_manager.h"
#include "core/data_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "core/resources_manager.h"
#include "fighters/character.h"
#include "frame_allocations.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/log/log.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs.h"
#include "platform/render/backend.h"
#include "platform/scene/scene.h"
#include "platform/sdk/ad_mediation.h"
#include "services/novra_manager.h"
#include "test_support.h"

namespace {

using popjoust::Game;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct PlayedGame {
    PlayedGame() {
        testing_support::FreshGameData("arena_bench");
        engine::audio::KeepPlayLog(false);  // as the game runs
        scene = std::make_unique<engine::Scene>();
        // The physics world's step is bracketed by two hooks of its phase.
        scene->AddPhaseHook(engine::Phase::FixedStep, [this] { physicsStart = ThreadSeconds(); });
        engine::PhysicsWorld::Of(*scene);
        scene->AddPhaseHook(engine::Phase::FixedStep,
                            [this] { physicsSeconds += ThreadSeconds() - physicsStart; });
        engine::InstallRenderer(*scene, backend);
        engine::Prefs::Get().InstallFrameCommit(*scene);
        scene->AddPhaseHook(engine::Phase::EndOfFrame,
                            [] { engine::AssetDb::Get().ProcessRelease(); });
        if (auto* ads = engine::sdk::SimulatedAdMediation::Current())
            ads->settings().autoCloseSeconds = 0.5;
        orlune::NovraBootstrapper::ExecuteNovraManager();
        engine::LoadScene(*scene, "Scenes/Game");
        scene->Frame(1.0 / 60);
        bot = std::make_unique<app::Autoplay>(*scene, 1 << 30);
    }
    ~PlayedGame() {
        engine::audio::KeepPlayLog(true);
        bot.reset();
        scene->Quit();
        scene.reset();
        engine::log::SetQuiet(false);
    }

    popjoust::Character* Player() const {
        Game* g = Game::instance();
        popjoust::Map* m = g ? g->map.Alive() : nullptr;
        return m ? m->playerCharacter.Alive() : nullptr;
    }
    bool InArena() const {
        Game* g = Game::instance();
        popjoust::Character* c = Player();
        return g && g->state() == Game::States::Playing && c && !c->runnerMode();
    }
    /// Back to the home screen of `level` (1 = the first), or of boss `boss` when >= 0.
    void Home(int level, int boss) {
        Game* g = Game::instance();
        popjoust::DataManager* data = popjoust::NovraBehaviour::dataManager();
        data->SetInt(popjoust::DataManager::LEVEL, level);
        data->SetBool("BossReady", boss >= 0);
        if (boss >= 0) data->SetInt("LevelBoss", boss);
        popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
        popjoust::NovraBehaviour::resourcesManager()->mapLastBoss = nullptr;
        if (g->state() == Game::States::Home)
            g->Reset();
        else
            g->SetState(Game::States::Home);
    }
    void Frame() {
        bot->Step();
        scene->Frame(1.0 / 60);
    }
    /// Plays `level` (or `boss`) until the duel runs; false if it never got there.
    bool ReachArena(int level, int boss) {
        Home(level, boss);
        for (int i = 0; i < 60 * 300; ++i) {
            Frame();
            if (InArena()) return true;
            Game* g = Game::instance();
            if (g->state() == Game::States::Win || g->state() == Game::States::Lose)
                Home(level, boss);
        }
        return false;
    }

    std::unique_ptr<engine::Scene> scene;
    engine::NullBackend backend;
    std::unique_ptr<app::Autoplay> bot;
    double physicsStart = 0, physicsSeconds = 0;
};

void BM_ArenaDuelFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int boss = static_cast<int>(state.range(1));
    const int effectEvery = static_cast<int>(state.range(2));
    // The self-ending effects of a fight, played in turn at the player.
    const char* effects[] = {"PlayerExplode",  "EnemyExplode", "KaPow",
                             "SmokeExplosion", "Stun",         "NukeExplosion"};
    size_t frame = 0, played = 0;
    PlayedGame game;
    bench_support::FrameAllocations allocations;
    bool reached = false;
    allocations.FirstStart([&] {
        reached = game.ReachArena(level, boss);
        if (!reached || effectEvery <= 0) return;
        // The extra effects are this benchmark's, not the level's: it keeps room for them as
        // a level keeps room for its own (an effect lasts at most 2 s, each one comes back
        // every size(effects) * effectEvery frames).
        Game* g = Game::instance();
        if (popjoust::VfxManager* vfx = g ? g->vfxManager.Alive() : nullptr) {
            const size_t atOnce = 120 / (std::size(effects) * static_cast<size_t>(effectEvery)) + 1;
            for (const char* e : effects)
                vfx->Reserve(e, vfx->Reserve(e, 0) + atOnce);
            if (engine::SceneObject* trash = g->trash.Alive())
                trash->ReserveChildren(vfx->PooledCount());
            engine::RenderSystem::Of(*game.scene).ReserveForScene();  // and room to draw them
        }
    });
    if (!reached) {
        state.SkipWithError("the bot never reached the arena");
        return;
    }
    std::vector<double> times;
    times.reserve(1 << 16);
    long long drawCalls = 0, shadowDraws = 0, uiBatches = 0, visible = 0;
    int maxDrawCalls = 0;
    double physics = 0;
    for (auto _ : state) {
        if (!game.InArena()) {
            state.PauseTiming();
            allocations.LevelStart([&] { game.ReachArena(level, boss); });
            state.ResumeTiming();
        }
        allocations.BeginFrame();  // the bot's touches are the frame's input
        game.bot->Step();
        if (effectEvery > 0 && ++frame % static_cast<size_t>(effectEvery) == 0) {
            Game* g = Game::instance();
            popjoust::VfxManager* vfx = g ? g->vfxManager.Alive() : nullptr;
            if (popjoust::Character* c = vfx ? game.Player() : nullptr)
                vfx->GetNPlayVfx(effects[played++ % std::size(effects)], c->transform().position(),
                                 glm::quat(1, 0, 0, 0), 1.0f);
        }
        game.physicsSeconds = 0;
        const double t0 = ThreadSeconds();
        game.scene->Frame(1.0 / 60);
        const double t = ThreadSeconds() - t0;
        allocations.EndFrame(game.InArena());
        times.push_back(t);
        physics += game.physicsSeconds;
        const engine::FrameStats& stats = engine::RenderSystem::Of(*game.scene).lastStats();
        const int calls = stats.drawCalls;
        drawCalls += calls;
        shadowDraws += stats.shadowDraws;
        uiBatches += stats.uiBatches;
        visible += stats.visibleRenderers;
        maxDrawCalls = std::max(maxDrawCalls, calls);
    }
    allocations.Report(state);
    if (times.empty()) return;
    const double frames = static_cast<double>(times.size());
    double total = 0;
    for (double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    auto pct = [&](double p) {
        return times[std::min(times.size() - 1, static_cast<size_t>(p * frames))] * 1e6;
    };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = times.back() * 1e6;
    state.counters["draws"] = static_cast<double>(drawCalls) / frames;
    state.counters["draws_max"] = maxDrawCalls;
    state.counters["shadow_draws"] = static_cast<double>(shadowDraws) / frames;
    state.counters["ui_batches"] = static_cast<double>(uiBatches) / frames;
    state.counters["visible"] = static_cast<double>(visible) / frames;
    state.counters["physics_pct"] = total > 0 ? 100.0 * physics / total : 0;
    Game* g = Game::instance();
    const popjoust::Map* m = g ? g->map.Alive() : nullptr;
    state.SetLabel(
        "level " + std::to_string(level) +
        (m && m->mapType == popjoust::Map::MapType::BossMap ? " (boss)" : "") +
        (effectEvery > 0 ? ", an effect every " + std::to_string(effectEvery) + " frames" : ""));
}
// Levels 1 and 10 (Map0 and Map9, the largest arena), the three bosses, and level 1 with an
// extra effect every 10 frames.
BENCHMARK(BM_ArenaDuelFrame)
    ->Args({1, -1, 0})
    ->Args({10, -1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 2, 0})
    ->Args({1, -1, 10})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
