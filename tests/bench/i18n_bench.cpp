// Localisation costs: one lookup, and a language change re-translating a menu's worth of labels.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "platform/ui/graphic.h"
#include "services/i18n/i18n_manager.h"
#include "services/novra_manager.h"
#include "test_support.h"

namespace {

// Both benchmarks call Setup first, then create the services in a fresh scene, run one frame and
// only then ask for the localisation service. A null service ends the run with an error instead of
// a timing. Setup changes process-wide singletons, so both start from the same asset root and from
// emptied preferences, whatever ran before them.
void Setup() {
    engine::log::SetQuiet(true);
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    engine::Prefs::Get().DeleteAll();
}

void BM_I18nLookup(benchmark::State& state) {
    Setup();
    engine::Scene scene;
    orlune::NovraBootstrapper::ExecuteNovraManager();
    scene.Frame(1.0 / 60);
    orlune::I18nManager* i18n = orlune::NovraManager::instance()->i18nManager();
    if (!i18n) {
        state.SkipWithError("no localisation service (assets missing?)");
        return;
    }
    // DoNotOptimize keeps the compiler from dropping the otherwise unused result.
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n->GetString("TAP TO PLAY"));
}
BENCHMARK(BM_I18nLookup);

void BM_I18nNextLanguage(benchmark::State& state) {
    Setup();
    engine::Scene scene;
    orlune::NovraBootstrapper::ExecuteNovraManager();
    scene.Frame(1.0 / 60);
    orlune::I18nManager* i18n = orlune::NovraManager::instance()->i18nManager();
    if (!i18n) {
        state.SkipWithError("no localisation service (assets missing?)");
        return;
    }
    const char* keys[] = {"PLAY", "LEVEL", "SETTINGS", "NEXT", "VICTORY!"};
    // The five keys repeat in turn: label 7 gets keys[2], "SETTINGS", and 50 labels hold each key
    // ten times.
    for (int64_t i = 0; i < state.range(0); ++i) {
        engine::SceneObject* o = scene.CreateObject("Label");
        o->AddComponent<engine::Text>()->SetText(keys[i % 5]);
        o->AddComponent<orlune::I18nElement>();
    }
    for (auto _ : state)
        i18n->NextLanguages();
    // Counting labels, not switches, makes the 50 and 500 runs comparable per label.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_I18nNextLanguage)->Arg(50)->Arg(500);

}  // namespace
