// Cost of the session document at session end (a long session) and of the services' frame
// while an interstitial is on screen.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "platform/sdk/ad_mediation.h"
#include "services/ads_manager.h"
#include "services/analytics_manager.h"
#include "services/novra_manager.h"
#include "test_support.h"

namespace {

// Times two separate costs of the services. The first fills an AppData in memory with 200 games,
// 300 banner entries and 16 custom events, then builds its JSON and dumps it to text on each pass.
// The second starts the services on a temporary data directory, requests an interstitial and times
// scene frames. It relies on process-wide state (assets, preferences, audio, log) that is set
// before its scene exists.
void BM_SessionDocumentOfALongSession(benchmark::State& st) {
    orlune::AnalyticsManager::AppData a;
    a.session = std::make_unique<orlune::AnalyticsManager::SessionData>();
    for (int i = 0; i < 200; ++i)
        a.session->games.push_back({i, 0, "WIN", 42000});
    for (int i = 0; i < 300; ++i)
        a.session->ads_banner.push_back({0.002f, "FR", "NovraHouse", "unit", "np", "p", "c"});
    for (int i = 0; i < 16; ++i)
        a.session->events["custom_event_" + std::to_string(i)] = i;
    size_t bytes = 0;
    for (auto _ : st) {
        std::string doc = orlune::AnalyticsManager::ToJson(a).dump();
        bytes = doc.size();
        benchmark::DoNotOptimize(doc.data());
    }
    st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SessionDocumentOfALongSession)->Unit(benchmark::kMicrosecond);

void BM_ServicesFrameDuringAnInterstitial(benchmark::State& st) {
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    // The data directory has to be set before the next line, which opens the preferences in it.
    engine::device::SetDataDir(testing_support::TempDir("bench_ads"));
    engine::Prefs::Get().Open(engine::device::DataDir());
    engine::log::SetQuiet(true);
    engine::audio::Init({.headless = true});
    {
        engine::sdk::AdMediation::Install(nullptr);
        engine::Scene scene;
        // The ad stays up for the whole measure (no close, no safety give-up).
        engine::sdk::SimulatedAdMediation::Current()->settings().adSeconds = 1e9;
        orlune::NovraBootstrapper::ExecuteNovraManager();
        // These ten frames let the services start before the ad is requested; two more follow the
        // request, all untimed.
        testing_support::Frames(scene, 10);
        auto* ads = orlune::NovraManager::instance()->adsManager();
        ads->ShowInterstitial();
        ads->ShowInterstitial(nullptr, -1, true);
        testing_support::Frames(scene, 2);
        for (auto _ : st)
            scene.Frame(1.0 / 60);
        // Read after the loop: 0 tells that the ad was not up at the end, so the figure would not
        // stand for frames under an ad.
        st.counters["ad_visible"] = ads->interstitialVisible ? 1 : 0;
        scene.Quit();
    }
    // The inner block has already destroyed the scene, so nothing in it outlives the audio system.
    engine::audio::Shutdown();
    engine::log::SetQuiet(false);
}
BENCHMARK(BM_ServicesFrameDuringAnInterstitial)->Unit(benchmark::kMicrosecond);

}  // namespace
