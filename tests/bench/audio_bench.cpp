// Sound service costs: one warm PlayEffect, decoding every clip at start, decoded clip memory.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"
#include "test_support.h"

namespace {

void BM_PlayEffectWarmPool(benchmark::State& state) {
    engine::log::SetQuiet(true);
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    engine::audio::Init({.headless = true});
    // Clears stored preferences before the services start, so values left by an earlier run cannot
    // change what is measured.
    engine::Prefs::Get().DeleteAll();
    {
        engine::Scene scene;
        orlune::NovraBootstrapper::ExecuteNovraManager();
        scene.Frame(1.0 / 60);
        auto* sound = orlune::NovraManager::instance()->soundManager();
        if (!sound) {
            state.SkipWithError("no sound service (assets missing?)");
            return;
        }
        const char* clips[] = {"Wea_Co_Collision", "Wea_Swo_Swing", "Ve_Com_BalloonExplode"};
        // Each clip is played once before timing, so first-use work such as loading it stays out
        // of the loop.
        for (const char* c : clips)
            sound->PlayEffect(c, 1.0f, 1.0f, "", 0.0f);
        size_t i = 0;
        for (auto _ : state) {
            // delta 0: every request plays (the costliest path, no early rate-limit exit).
            sound->PlayEffect(clips[i++ % 3], 0.8f, 1.1f, "", 0.0f);
            // True once in 1024 plays, as i has already been advanced. Without these frames the
            // loop would only start sounds and never let the scene release any. The clock is
            // stopped meanwhile, so the result covers PlayEffect alone.
            if ((i & 1023) == 0) {
                state.PauseTiming();
                scene.Frame(1.0 / 60);  // lets finished one-shots go, as frames would
                engine::audio::TakePlayLog();
                state.ResumeTiming();
            }
        }
        // Shows how far the pool grew under this load, which depends on how many plays fall
        // between two scene frames.
        state.counters["pooled"] = double(sound->PooledCount());
    }
    engine::audio::Shutdown();
}
BENCHMARK(BM_PlayEffectWarmPool);

void BM_DecodeAllClips(benchmark::State& state) {
    engine::log::SetQuiet(true);
    size_t bytes = 0, clips = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Setting the root belongs inside the loop: with a filled cache, later iterations would
        // time lookups instead of decoding.
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());  // empties the cache
        // The totals restart in each iteration, so the counters describe one pass over the clips
        // however many iterations run.
        bytes = clips = 0;
        seconds = 0;
        for (const char* folder : {"Sounds/Effects", "Sounds/Musics"})
            for (auto& c : engine::AssetDb::Get().LoadAll<engine::AudioClip>(folder)) {
                bytes += c->MemoryBytes();
                seconds += c->length();
                ++clips;
            }
    }
    state.counters["clips"] = double(clips);
    state.counters["decoded_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["audio_seconds"] = seconds;
}
BENCHMARK(BM_DecodeAllClips)->Unit(benchmark::kMillisecond);

}  // namespace
