// popjoust: the game binary. Sets up the platform, starts the services hub, loads the
// game scene and runs the frame loop.
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/options.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/random/random.h"
#include "platform/scene/scene.h"
#include "platform/web/web.h"
#include "services/novra_manager.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

std::string DefaultAssetsDir() {
    std::string base = engine::device::BaseDir();
    return base.empty() ? "assets" : base + "assets";
}
}  // namespace

int main(int argc, char** argv) {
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

    if (!opts->dataDir.empty()) engine::device::SetDataDir(opts->dataDir);
    engine::log::Init(opts->printPrefs ? "" : engine::device::DataDir(),
                      engine::device::IsDevelopmentBuild());
    engine::Random::Seed(opts->seed);
    engine::AssetDb::Get().SetRoot(opts->assetsDir.empty() ? DefaultAssetsDir() : opts->assetsDir);

    engine::Prefs& prefs = engine::Prefs::Get();
    prefs.Open(engine::device::DataDir());
    if (opts->printPrefs) {
        std::puts(prefs.DumpJson().c_str());
        prefs.Close();
        return 0;
    }

    engine::audio::Init({.headless = opts->headless});
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int code = 0;
    {
        engine::Scene scene;
        prefs.InstallFrameCommit(scene);
        scene.AddPhaseHook(engine::Phase::EndOfFrame,
                           [] { engine::AssetDb::Get().ProcessRelease(); });

        orlune::NovraBootstrapper::ExecuteNovraManager();
        if (!engine::LoadScene(scene, opts->scene)) {
            std::fprintf(stderr, "popjoust: scene '%s' not found under %s\n", opts->scene.c_str(),
                         engine::AssetDb::Get().root().c_str());
            return 1;
        }

        if (!opts->headless)
            engine::log::Warn("no renderer in this build yet: running without a window");
        // Headless runs use a fixed step so a run with the same seed and inputs repeats.
        const double fixedDt = 1.0 / 60.0;
        double last = engine::device::MonotonicSeconds();
        for (int64_t frame = 0; !g_stop && (opts->frames < 0 || frame < opts->frames); ++frame) {
            double dt = fixedDt;
            if (!opts->headless) {
                double now = engine::device::MonotonicSeconds();
                dt = now - last;
                last = now;
            }
            scene.Frame(dt);
            if (!opts->headless) std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        scene.Quit();
        // The last session document is posted on quit: give it a moment to leave.
        if (auto* web = scene.FindService<engine::web::WebService>()) web->client().Drain(3.0);
        prefs.Save();
    }
    prefs.Save();
    prefs.Close();
    engine::audio::Shutdown();
    return code;
}
