// popjoust: the game binary. Sets up the platform, starts the services hub, loads the
// game scene and runs the frame loop.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/autoplay.h"
#include "app/options.h"
#include "app/save_notice.h"
#include "app/start_progress.h"
#include "app/state_hash.h"
#include "core/game.h"
#include "menus/menu_home.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/memory/malloc_tuning.h"
#include "platform/physics/scene_raycaster.h"
#include "platform/prefs/prefs.h"
#include "platform/random/random.h"
#include "platform/render/backend.h"
#include "platform/render/shader_warmup.h"
#include "platform/scene/scene.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/time/frame_pacer.h"
#include "platform/ui/controls.h"
#include "platform/web/web.h"
#include "platform/window/window.h"
#include "services/analytics_manager.h"
#include "services/novra_manager.h"
#include "services/request_manager.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;

// Start-up milestones for scripts/startup_bench: the monotonic clock in nanoseconds, the same
// clock the script reads before it starts the process.
void ReportMilestone(const char* what) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    std::printf("startup %s %lld\n", what, static_cast<long long>(ns));
    std::fflush(stdout);
}

// The home screen takes touches: the game is at home and its Play button is up.
bool HomeInteractive() {
    popjoust::Game* game = popjoust::Game::instance();
    if (!game || game->state() != popjoust::Game::States::Home) return false;
    popjoust::MenuHome* home = game->menuHome.Alive();
    engine::Button* play = home ? home->bPlay.Alive() : nullptr;
    return play && play->IsInteractable();
}
app::Autoplay::Settings BotOf(const app::Options& opts) {
    return {.profile = opts.bot, .seed = opts.seed, .chooseVehicle = opts.vehicle < 0};
}

void OnSignal(int) {
    g_stop = 1;
}

// Frames in the window until quit or --frames; a screenshot run and a bot's run step a fixed
// 1/60 s so the picture of frame N is always the same and a seed plays the same game as headless.
// In the background nothing runs; the game's screens choose the frame-rate cap.
int RunWindowed(engine::Window& window, engine::Scene& scene, const app::Options& opts,
                double started, engine::memory::HeapReserve* reserve) {
    const bool shoot = !opts.screenshot.empty();
    const double frameTime = 1.0 / 60.0;
    engine::FramePacer pacer(
        [] { return engine::device::MonotonicSeconds(); },
        [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }, frameTime);
    pacer.SetPacedByDisplay(window.vsync());
    std::unique_ptr<app::Autoplay> bot;
    if (opts.autoplay) bot = std::make_unique<app::Autoplay>(scene, opts.levels, BotOf(opts));
    int64_t frame = 0;
    std::string shotError;
    bool shotFailed = false, interactive = false;
    // The picture goes up as soon as it is drawn; the frame's housekeeping (asset release, the
    // preferences' commit, web polling) comes after it.
    const int presentHook = scene.AddPhaseHook(engine::Phase::Present, [&] {
        if (shoot && frame + 1 == opts.frames && !window.SaveScreenshot(opts.screenshot, shotError))
            shotFailed = true;
        window.Present();
        if (frame == 0) {
            engine::log::Info("first frame presented {:.0f} ms after start",
                              (engine::device::MonotonicSeconds() - started) * 1000.0);
            if (opts.reportStartup) ReportMilestone("first_scene_frame");
        }
        if (opts.reportStartup && !interactive && HomeInteractive()) {
            ReportMilestone("interactive");
            interactive = true;
        }
    });
    int code = 0;
    for (; !g_stop && (opts.frames < 0 || frame < opts.frames);) {
        window.PumpEvents(scene);
        if (window.quitRequested() || engine::device::QuitRequested()) break;
        pacer.SetPaused(window.suspended());
        pacer.SetCap(shoot ? 0 : engine::TargetFrameRate());
        std::optional<double> dt = shoot ? std::optional<double>(frameTime) : pacer.NextFrame();
        if (!dt) continue;
        // The bot's game goes at the window's pace but never by its frame time.
        if (opts.autoplay) dt = frameTime;
        // A screenshot run goes on to the asked frame after the bot is done, so the picture is
        // always taken.
        if (bot && !bot->Step()) {
            if (!shoot) break;
            bot.reset();
        }
        const double workStart = engine::device::MonotonicSeconds();
        scene.Frame(*dt);
        // The frame's own work, without the pacer's sleep: what the device could sustain.
        if (opts.reportFrames)
            std::printf("frame %lld %.3f\n", static_cast<long long>(frame),
                        (engine::device::MonotonicSeconds() - workStart) * 1000.0);
        if (shotFailed) {
            std::fprintf(stderr, "popjoust: screenshot: %s\n", shotError.c_str());
            code = 1;
            break;
        }
        if (frame == 0 && reserve) reserve->Settle();
        if (interactive) break;
        ++frame;
    }
    scene.RemovePhaseHook(presentHook);
    return code;
}

std::string DefaultAssetsDir() {
    std::string base = engine::device::BaseDir();
    return base.empty() ? "assets" : base + "assets";
}
}  // namespace

int main(int argc, char** argv) {
    engine::memory::TuneMalloc();
    const double started = engine::device::MonotonicSeconds();
    std::string error;
    auto opts = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!opts) {
        std::fprintf(stderr, "popjoust: %s\n%s", error.c_str(), app::Usage());
        return 2;
    }
    if (opts->help) {
        std::fputs(app::Usage(), stdout);
        return 0;
    }

    if (!opts->screenshot.empty() && (opts->headless || opts->frames < 1)) {
        std::fprintf(stderr, "popjoust: --screenshot needs a window and --frames 1 or more\n");
        return 2;
    }

    // A window's driver allocates some 20 MB as it starts (contexts, the shader compiler, the
    // render targets it clears): made resident beside the window's opening, instead of page by
    // page on the main thread after it.
    std::unique_ptr<engine::memory::HeapReserve> heapReserve;
    if (!opts->headless && !opts->printPrefs)
        heapReserve = std::make_unique<engine::memory::HeapReserve>(size_t(28) << 20);

    engine::Prefs& prefs = engine::Prefs::Get();
    if (opts->printPrefs) {
        // Only looks: no folder, store or log is made.
        engine::log::Init("", engine::device::IsDevelopmentBuild());
        const std::string dir =
            opts->dataDirGiven ? opts->dataDir : engine::device::DefaultDataDir();
        std::error_code ec;
        if (opts->dataDirGiven && std::filesystem::exists(dir, ec) &&
            !std::filesystem::is_directory(dir, ec)) {
            std::fprintf(stderr, "popjoust: cannot use data directory '%s': not a directory\n",
                         dir.c_str());
            return 2;
        }
        if (!dir.empty()) prefs.LoadCopy(dir);
        std::puts(prefs.DumpJson().c_str());
        return 0;
    }
    if (opts->dataDirGiven) {
        // Playing on in the default folder would put this run's progress in the player's own
        // store: an unusable folder ends the run instead.
        std::string why;
        if (!engine::device::SetDataDir(opts->dataDir, &why)) {
            std::fprintf(stderr, "popjoust: cannot use data directory '%s': %s\n",
                         opts->dataDir.c_str(), why.c_str());
            return 2;
        }
    }
    {
        // Before the log opens: it would empty the other process's log file.
        std::string why;
        if (!engine::device::LockDataDir(why)) {
            std::fprintf(stderr, "popjoust: %s\n", why.c_str());
            return 1;
        }
    }
    engine::log::Init(engine::device::DataDir(), engine::device::IsDevelopmentBuild());
    engine::Random::Seed(opts->seed);
    engine::AssetDb::Get().SetRoot(opts->assetsDir.empty() ? DefaultAssetsDir() : opts->assetsDir);

    // The sounds decode on workers while the window opens and the scene loads. The sound
    // device, with its mixer thread, is opened here too: a thread started while the main
    // thread loads the video driver waits for the driver's libraries to be loaded.
    engine::audio::PrefetchClips("Sounds");
    engine::audio::Init({.headless = opts->headless});
    engine::audio::KeepPlayLog(false);  // a test record, not kept over a session
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int code = 0;
    {
        // Declared before the scene, which must go first.
        std::unique_ptr<engine::ShaderWarmup> warmup;
        std::unique_ptr<engine::Window> window;
        engine::NullBackend nullBackend;
        engine::Scene scene;
        std::string sceneError;
        bool loaded = false;
        auto load = [&] {
            prefs.Open(engine::device::DataDir());
            app::WriteStartProgress(*opts);
            engine::InstallRenderer(scene, nullBackend);
            engine::InstallSceneRaycaster();
            prefs.InstallFrameCommit(scene);
            scene.AddPhaseHook(engine::Phase::EndOfFrame,
                               [] { engine::AssetDb::Get().ProcessRelease(); });
            orlune::RequestManager::SetGamesApi(opts->gamesApi);
            if (auto* ads = engine::sdk::SimulatedAdMediation::Current()) {
                // Nobody taps the close button of a headless or bot-played run's ads.
                if (opts->headless || opts->autoplay) ads->settings().autoCloseSeconds = 0.5;
                ads->settings().region = opts->region;
            }
            orlune::NovraBootstrapper::ExecuteNovraManager();
            loaded = engine::LoadScene(scene, opts->scene, &sceneError);
            if (loaded) app::InstallSaveNotice(scene);
        };
        if (opts->headless) {
            load();
        } else {
            // The window and its context are made on the main thread (as the video system
            // wants) while a worker opens the preferences, starts the services and loads the
            // scene, which touch no window: the game view's size is known before either, so it is
            // right when the first component wakes. Nothing else runs on the main thread meanwhile.
            // Worker contexts fill the shader cache with the first frame's pipeline states
            // beside it all, unless an earlier start did.
            warmup = engine::ShaderWarmup::Start(engine::ShaderWarmup::CacheDir());
            engine::WindowOptions wo;
            wo.width = opts->windowWidth;
            wo.height = opts->windowHeight;
            if (!engine::Window::PlanView(wo, error)) {
                std::fprintf(stderr, "popjoust: %s\n", error.c_str());
                prefs.Close();
                return 1;
            }
            if (warmup)
                warmup->SetViewSize(
                    {engine::device::ScreenWidth(), engine::device::ScreenHeight()});
            std::thread loader([&] {
                load();
                engine::device::ReleaseThreadState();
            });
            // Something on screen at once while the scene loads and the shaders are built: the
            // colour of the bars around the game view.
            if (opts->screenshot.empty()) {
                wo.splash = glm::vec3(0.07f, 0.1f, 0.18f);
                if (opts->reportStartup) wo.onSplash = [] { ReportMilestone("first_frame"); };
            }
            if (warmup) warmup->WaitForDriver();
            window = engine::Window::Open(wo, error);
            // The driver builds its code for the first frame's pipeline states meanwhile, from
            // the cache once the workers have filled it.
            if (window) {
                engine::RenderBackend& backend = window->backend();
                if (warmup) {
                    backend.AwaitFirstStates(
                        [w = warmup.get()](unsigned passes) { w->WaitPasses(passes); });
                    backend.HoldLaterStates(
                        [w = warmup.get()](size_t frame) { return w->Compiled(frame); });
                }
                // Beside the first frame's update, which draws nothing: the frame's render
                // waits for it.
                window->PrepareAside([&backend] { backend.Prepare(); });
            }
            loader.join();
            if (!window) {
                std::fprintf(stderr, "popjoust: %s\n", error.c_str());
                prefs.Close();
                return 1;
            }
            engine::InstallRenderer(scene, window->backend());
        }
        if (!loaded) {
            std::fprintf(stderr, "popjoust: scene '%s' under %s: %s\n", opts->scene.c_str(),
                         engine::AssetDb::Get().root().c_str(), sceneError.c_str());
            prefs.Close();
            return 1;
        }

        if (opts->headless) {
            // Headless runs use a fixed step so a run with the same seed and inputs repeats.
            const double fixedDt = 1.0 / 60.0;
            std::unique_ptr<app::Autoplay> bot;
            if (opts->autoplay)
                bot = std::make_unique<app::Autoplay>(scene, opts->levels, BotOf(*opts));
            for (int64_t frame = 0; !g_stop && (opts->frames < 0 || frame < opts->frames);
                 ++frame) {
                if (engine::device::QuitRequested()) break;
                if (bot && !bot->Step()) break;
                scene.Frame(fixedDt);
                if (opts->reportStartup) {
                    if (frame == 0) ReportMilestone("first_scene_frame");
                    if (HomeInteractive()) {
                        ReportMilestone("interactive");
                        break;
                    }
                }
            }
        } else {
            code = RunWindowed(*window, scene, *opts, started, heapReserve.get());
        }
        if (opts->stateHash) std::printf("hash=%s\n", app::StateHash().c_str());
        scene.Quit();
        // The last session document is posted on quit: give it (and any waiting before it) a
        // moment to leave.
        if (auto* hub = orlune::NovraManager::instance())
            if (auto* analytics = hub->analyticsManager()) analytics->DeliverBeforeExit(3.0);
        if (auto* web = scene.FindService<engine::web::WebService>()) web->client().Drain(3.0);
        prefs.Save();
    }
    prefs.Save();
    prefs.Close();
    engine::audio::Shutdown();
    return code;
}
