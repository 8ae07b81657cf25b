// The level catalogue: ordered and random picks, retries, the boss cadence and its cache,
// boss icons, unlock lists, merged releases and the loader's logs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/data_manager.h"
#include "core/resources_manager.h"
#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/random/random.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using namespace popjoust;
namespace fs = std::filesystem;

namespace {

// Checks how the catalogue chooses, remembers and caches levels, using small JSON files written to
// a temporary directory. The fixture points the asset database and the preferences there, and a
// test calls Build with its own counts before it sets the level or boss values and picks. A pick
// is remembered until Won clears it, which is how the tests tell a retry from a new draw. The
// asset database, preferences, random stream and log settings are shared by the whole process, so
// tests depend on the fixture resetting them. A last test outside the fixture reads the real built
// assets.
bool Logged(const std::vector<std::string>& logs, const std::string& text) {
    for (const auto& l : logs)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::log::SetQuiet(true);
        root = testing_support::TempDir("catalogue");
        for (int i = 0; i < 10; ++i)
            Write("Maps/Map" + std::to_string(i) + ".json",
                  "{\"name\": \"Map" + std::to_string(i) + "\"}");
        for (int i = 0; i < 3; ++i)
            Write("MapsBoss/MapBoss" + std::to_string(i) + ".json",
                  "{\"name\": \"MapBoss" + std::to_string(i) + "\"}");
        // Cached assets go before the root changes, so a level loaded from another root cannot
        // answer for the same path here.
        engine::AssetDb::Get().ClearCache();
        engine::AssetDb::Get().SetRoot(root);
        engine::Prefs::Get().Open(testing_support::TempDir("catalogue-prefs"));
        engine::Prefs::Get().DeleteAll();
        // A fixed seed makes the random picks repeat from run to run.
        engine::Random::Seed(7);
        AResourcesManager::SetActiveLogs(0);
    }
    void TearDown() override {
        // The scene goes first, so the managers are destroyed while the database still has this
        // test's root and cache.
        scene.reset();
        engine::AssetDb::Get().ClearCache();
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        AResourcesManager::SetActiveLogs(0);
        engine::log::SetQuiet(false);
    }
    void Write(const std::string& rel, const std::string& text) {
        testing_support::WriteFile(root + "/" + rel, text);
    }
    /// Builds the managers with the catalogue's designer values.
    void Build(int maps, int ignoreFirst, int bosses) {
        scene = std::make_unique<engine::Scene>();
        engine::SceneObject* o = scene->CreateObject("Managers");
        // The managers stay inactive until the counts are set, so they wake with the final values.
        o->SetActive(false);
        data = o->AddComponent<DataManager>();
        res = o->AddComponent<ResourcesManager>();
        res->numberMaps = maps;
        res->ignoreFirstMapRandom = ignoreFirst;
        res->numberMapsBoss = bosses;
        o->SetActive(true);
    }
    std::string Pick() {
        auto m = res->GetMap();
        // A null level becomes a plain word, so a failed pick shows up as a readable mismatch.
        return m ? m->path : "none";
    }
    /// What the state machine does on a win.
    void Won() { res->mapLast = res->mapLastBoss = nullptr; }

    std::string root;
    std::unique_ptr<engine::Scene> scene;
    DataManager* data = nullptr;
    ResourcesManager* res = nullptr;
};

TEST_F(CatalogueTest, LevelsPlayInOrderThenRandomlyFromTheFirstAllowedIndex) {
    Build(10, 2, 3);
    // Level numbers start at 1 and map indices at 0: level 1 gives Map0 and level 10 gives Map9,
    // the last of the ten.
    for (int level = 1; level <= 10; ++level) {
        data->SetInt(DataManager::LEVEL, level);
        EXPECT_EQ(Pick(), "Maps/Map" + std::to_string(level - 1));
        Won();
    }
    std::set<std::string> seen;
    // From level 11 the ordered list is used up. 200 draws over the eight levels Map2 to Map9
    // leave ample room for each to come up.
    for (int level = 11; level < 211; ++level) {
        data->SetInt(DataManager::LEVEL, level);
        seen.insert(Pick());
        Won();
    }
    std::set<std::string> want;
    for (int i = 2; i < 10; ++i)
        want.insert("Maps/Map" + std::to_string(i));
    EXPECT_EQ(seen, want);  // every allowed level comes up, never Map0 or Map1
}

TEST_F(CatalogueTest, RetryRebuildsTheSamePickAndAWinDrawsAgain) {
    Build(10, 2, 3);
    // The first level past the ten maps, so this pick is a random one.
    data->SetInt(DataManager::LEVEL, 11);
    std::string first = Pick();
    for (int i = 0; i < 20; ++i) {
        engine::Random::Seed(100 + i);  // whatever the stream says now
        EXPECT_EQ(Pick(), first);
    }
    // After the win a new draw is made (a seed that draws another level shows it).
    Won();
    data->SetInt(DataManager::LEVEL, 12);
    std::string next;
    // One seed may happen to draw the same level again, so up to 49 are tried, stopping at the
    // first different pick.
    for (uint64_t seed = 1; seed < 50 && (next.empty() || next == first); ++seed) {
        engine::Random::Seed(seed);
        // Without clearing the memory on each turn, Pick would return the previous level whatever
        // the seed.
        Won();
        next = Pick();
    }
    EXPECT_NE(next, first);
}

// One row of the boss table: the stored boss index, the level it should give and the icon that
// announces it.
struct BossCase {
    int levelBoss;
    std::string map;  // exact path, or "random"
    std::string icon;
};

// Combines the catalogue fixture with a table row, so each row runs against freshly written files
// and reset preferences.
class BossCadence : public CatalogueTest, public ::testing::WithParamInterface<BossCase> {};

TEST_P(BossCadence, BossReadyPicksTheBossAndItsIcon) {
    Build(10, 2, 3);
    // Level 4 would normally give Map3, so a boss path in the result shows that BossReady takes
    // precedence.
    data->SetInt(DataManager::LEVEL, 4);  // any level number
    data->SetBool("BossReady", true);
    data->SetInt("LevelBoss", GetParam().levelBoss);
    std::string got = Pick();
    // Any of the three bosses is accepted for a random row, but the icon must still be the random
    // one, which does not give the draw away.
    if (GetParam().map == "random")
        EXPECT_THAT(got, ::testing::MatchesRegex("MapsBoss/MapBoss[0-2]"));
    else
        EXPECT_EQ(got, GetParam().map);
    EXPECT_EQ(res->GetBossIconPath(), GetParam().icon);
    EXPECT_EQ(res->mapLast, nullptr);  // a boss pick leaves the normal memory alone
}

// With three bosses, indices 0 and 2 are the ends of the fixed range. 3 is the first index past it
// and 9 lies far beyond; both give a random boss.
INSTANTIATE_TEST_SUITE_P(Bosses, BossCadence,
                         ::testing::Values(BossCase{0, "MapsBoss/MapBoss0", "BossIcons/BossIcon0"},
                                           BossCase{2, "MapsBoss/MapBoss2", "BossIcons/BossIcon2"},
                                           BossCase{3, "random", "BossIcons/BossIconRandom"},
                                           BossCase{9, "random", "BossIcons/BossIconRandom"}));

TEST_F(CatalogueTest, SecondBossPickOfAnIndexUsesTheCachedLevel) {
    Build(10, 2, 3);
    data->SetBool("BossReady", true);
    data->SetInt("LevelBoss", 1);
    auto first = res->GetMap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(res->GetMap(), first);  // retry
    // Clears the retry memory, so the next pick cannot simply return the remembered level.
    Won();
    // Gone from disk and from the asset database: only the catalogue's cache has it.
    fs::remove(root + "/MapsBoss/MapBoss1.json");
    engine::AssetDb::Get().ClearCache();
    EXPECT_EQ(res->GetMap(), first);
    // The cache is indexed by boss number: slot 1 holds the level just picked, and slot 0 stays
    // null because that boss was never asked for.
    EXPECT_EQ(res->cachedBossMaps()[1], first);
    EXPECT_EQ(res->cachedBossMaps()[0], nullptr);
}

TEST_F(CatalogueTest, MissingLevelIsNamedAndMapZeroIsBuiltInstead) {
    // Twelve maps are declared but ten files are written. Level 11 asks for index 10, the first
    // one without a file.
    Build(12, 0, 3);  // Map10 and Map11 do not exist
    data->SetInt(DataManager::LEVEL, 11);
    engine::log::SetCapture(true);
    EXPECT_EQ(Pick(), "Maps/Map0");
    auto logs = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    EXPECT_TRUE(Logged(logs, "Maps/Map10 not found"));
}

TEST_F(CatalogueTest, UnlockListsGiveTheStoredPositionOrNone) {
    Build(10, 2, 3);
    auto a = std::make_shared<engine::TextAsset>();
    auto b = std::make_shared<engine::TextAsset>();
    res->unlockableVehicles = {a, b};
    // The talent list is shorter than the vehicle list, so index 1 is valid for vehicles and past
    // the end for talents.
    res->unlockableTalents = {b};
    struct {
        int index;
        std::shared_ptr<engine::Asset> vehicle, talent;
    } rows[] = {{0, a, b}, {1, b, nullptr}, {2, nullptr, nullptr}, {-1, nullptr, nullptr}};
    // Index 2 is past both lists and -1 lies before them; each gives null.
    for (const auto& r : rows) {
        data->SetVehicleIndex(r.index);
        data->SetTalentIndex(r.index);
        EXPECT_EQ(res->GetVehicleToLoad(), r.vehicle) << r.index;
        EXPECT_EQ(res->GetTalentToLoad(), r.talent) << r.index;
    }
    data->SetVehicleIndex(1);
    data->SetTalentIndex(2);
    res->SetupUnlockVehicleIndex();
    EXPECT_EQ(res->currentUnlockingVehicleIndex, 1);
    // The vehicle setup must leave the talent index at 0; the stored 2 is taken over only by the
    // talent call below.
    EXPECT_EQ(res->currentUnlockingTalentIndex, 0);
    res->SetupUnlockTalentIndex();
    EXPECT_EQ(res->currentUnlockingTalentIndex, 2);
}

TEST_F(CatalogueTest, ReleaseRequestsMergeIntoOneOnTheNextFrame) {
    Build(10, 2, 3);
    int releases = 0;
    // Counts the frames in which the database really handles a release; a call that returns 0 is
    // not counted.
    scene->AddPhaseHook(engine::Phase::EndOfFrame, [&] {
        if (engine::AssetDb::Get().ProcessRelease() > 0) ++releases;
    });
    res->Load<engine::TemplateAsset>("Maps/Map3");  // dropped at once: unreferenced
    size_t cached = engine::AssetDb::Get().CachedCount();
    ASSERT_GE(cached, 1u);
    // Two requests before one frame must lead to a single release.
    res->UnloadUnusedAssets();
    res->UnloadUnusedAssets();
    EXPECT_EQ(engine::AssetDb::Get().CachedCount(), cached);  // nothing until the next frame
    scene->Frame(0.02);
    EXPECT_EQ(releases, 1);
    EXPECT_LT(engine::AssetDb::Get().CachedCount(), cached);
    // No second release without a new request.
    res->Load<engine::TemplateAsset>("Maps/Map4");
    size_t after = engine::AssetDb::Get().CachedCount();
    scene->Frame(0.02);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(engine::AssetDb::Get().CachedCount(), after);
}

TEST_F(CatalogueTest, LoaderLogsOnlyWhenTheConfigurationAsksForThem) {
    Build(10, 2, 3);
    engine::log::SetCapture(true);
    // Loading starts at the given index and covers Map0 to Map9. The logs are off, so nothing may
    // be captured.
    EXPECT_EQ(res->LoadIterator<engine::TemplateAsset>("Maps/Map", 0).size(), 10u);
    EXPECT_TRUE(engine::log::TakeCaptured().empty());
    AResourcesManager::SetActiveLogs(AResourcesManager::LOG_RESOURCES);
    // Starting at 1 skips MapBoss0 and leaves two levels, the number the log line below must show.
    EXPECT_EQ(res->LoadIterator<engine::TemplateAsset>("MapsBoss/MapBoss", 1).size(), 2u);
    // A missing JSON gives null as well as a log line.
    EXPECT_EQ(res->LoadJson("Nothing/Here"), nullptr);
    auto logs = engine::log::TakeCaptured();
    engine::log::SetCapture(false);
    EXPECT_TRUE(
        Logged(logs, "[Orlune - Ressource Loader] [MapsBoss/MapBoss] : 2 TemplateAsset load !"));
    EXPECT_TRUE(Logged(logs, "[JSON]: Nothing/Here not found !"));
}

}  // namespace

namespace {

// Every icon path the catalogue can name ships as a PNG.
TEST(BossIcons, EveryForecastIconShips) {
    // Uses the built assets rather than the fixture's temporary files, which contain no icons.
    engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
    for (const char* name : {"BossIcon0", "BossIcon1", "BossIcon2", "BossIconRandom"}) {
        auto bytes = engine::AssetDb::Get().ReadFile(std::string("BossIcons/") + name + ".png");
        ASSERT_TRUE(bytes.has_value()) << name;
        // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison
        // skips the first byte.
        EXPECT_EQ(bytes->substr(1, 3), "PNG") << name;
    }
}

}  // namespace
