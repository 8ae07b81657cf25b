/*
 * Checks how JSON becomes scene objects, whether parsed in memory or read from files through the
 * asset database. A probe component, a component it can point at, a plain record and an enum are
 * registered by name, and that registration is what ties JSON keys to members. The tests write
 * files under a temporary root, build objects from them, then compare fields, references and
 * captured log lines. The asset database and the log are shared by the whole process, so the
 * fixture sets them up before a test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/reflect/type_registry.h"
#include "platform/scene/scene.h"
#include "test_support.h"

using engine::Json;
using engine::Ref;
using engine::SceneObject;

namespace tpl {
// The values leave a gap: Shield is 7 while its place in the name table is 2, so a reader that
// stored the position instead of the registered value would be caught.
enum class Kind { Sword = 1, Spear = 2, Shield = 7 };
// A plain record, read as a nested object and as a vector element. A key left out keeps the
// initializer, so {"speed": 2} still has lives 3.
struct Stats {
    float speed = 1;
    int lives = 3;
};
// Target for "#path:Hand" references; hp shows which hand was reached and whether an override
// arrived.
class Hand : public engine::Component {
  public:
    int hp = 0;
};
class Probe : public engine::Component {
  public:
    // Runs after the JSON values are stored. Reading awoken() here records whether that came
    // before the component woke.
    void OnFieldsLoaded() override { loadedBeforeAwake = !awoken(); }
    int count = 5;
    float ratio = 0.5f;
    bool flag = false;
    std::string label = "x";
    glm::vec3 offset{0.0f};
    glm::vec4 tint{1.0f};
    Kind kind = Kind::Sword;
    Ref<SceneObject> node;
    Ref<Hand> hand;
    std::vector<int> steps;
    Stats stats;
    std::vector<Stats> table;
    std::shared_ptr<engine::TemplateAsset> prefab;
    // Not registered below, so JSON cannot set it and a true value must come from OnFieldsLoaded.
    bool loadedBeforeAwake = false;
};
PJ_REGISTER_ENUM(Kind, {{"Sword", Kind::Sword}, {"Spear", Kind::Spear}, {"Shield", Kind::Shield}});
PJ_REGISTER(Stats, void) {
    t.Field("speed", &Stats::speed).Field("lives", &Stats::lives);
}
PJ_REGISTER(Hand, void) {
    t.Field("hp", &Hand::hp);
}
// These strings are the JSON keys, and they appear in log messages as 'Probe.count'. Renaming one
// breaks both the inputs and the expected messages.
PJ_REGISTER(Probe, void) {
    t.Field("count", &Probe::count)
        .Field("ratio", &Probe::ratio)
        .Field("flag", &Probe::flag)
        .Field("label", &Probe::label)
        .Field("offset", &Probe::offset)
        .Field("tint", &Probe::tint)
        .Field("kind", &Probe::kind)
        .Field("node", &Probe::node)
        .Field("hand", &Probe::hand)
        .Field("steps", &Probe::steps)
        .Field("stats", &Probe::stats)
        .Field("table", &Probe::table)
        .Field("prefab", &Probe::prefab);
}
}  // namespace tpl

class Templates : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = testing_support::TempDir("tpl");
        engine::AssetDb::Get().SetRoot(root_);
        engine::log::SetCapture(true);
        engine::log::SetQuiet(true);
    }
    // The database outlives the fixture, so its cache is emptied here; the next test has another
    // root and may use the same paths.
    void TearDown() override {
        engine::log::SetCapture(false);
        engine::log::SetQuiet(false);
        engine::AssetDb::Get().ClearCache();
    }
    // The path is given with its extension here, while templates are loaded without it.
    void Write(const std::string& rel, const std::string& text) {
        testing_support::WriteFile(root_ + "/" + rel, text);
    }
    std::string root_;
    engine::Scene scene_;
};

// Each registered field gets a value unlike its default, so one that the reader skips shows up.
TEST_F(Templates, EveryFieldKindReadsFromJson) {
    // The probe's "@Weapons/Sword" needs this file; a missing one would also spoil the check for
    // an empty log.
    Write("Weapons/Sword.json", R"({"name": "Sword"})");
    Json node = Json::parse(R"({
      "name": "Rider", "tag": "Player", "layer": 8,
      "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2},
      "components": [{"type": "Probe", "count": 7, "ratio": 1.5, "flag": true, "label": "hi",
        "offset": [1, 0, -1], "tint": "#FF000080", "kind": "Shield", "node": "#Body/RightHand",
        "hand": "#Body/RightHand:Hand", "steps": [1, 2, 3], "stats": {"speed": 4, "lives": 9},
        "table": [{"speed": 2}, {"lives": 1}], "prefab": "@Weapons/Sword"}],
      "children": [{"name": "Body", "children": [{"name": "RightHand", "components": [{"type": "Hand", "hp": 3}]}]}]
    })");
    SceneObject* o = engine::InstantiateJson(node, "test");
    auto* p = o->GetComponent<tpl::Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(o->tag, "Player");
    EXPECT_EQ(o->layer(), 8);
    // The JSON gives scale as the single number 2, which has to reach the y axis too.
    EXPECT_FLOAT_EQ(o->transform().localScale().y, 2);
    EXPECT_EQ(p->count, 7);
    EXPECT_FLOAT_EQ(p->ratio, 1.5f);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->label, "hi");
    EXPECT_FLOAT_EQ(p->offset.z, -1);
    // The last hex pair of the tint is the alpha: 0x80 is 128, so about 0.502.
    EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(p->kind, tpl::Kind::Shield);
    ASSERT_TRUE(p->node);
    EXPECT_EQ(p->node->name, "RightHand");
    ASSERT_TRUE(p->hand);
    EXPECT_EQ(p->hand->hp, 3);
    EXPECT_EQ(p->steps, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(p->stats.speed, 4);
    ASSERT_EQ(p->table.size(), 2u);
    EXPECT_EQ(p->table[0].lives, 3);  // unset record fields keep their defaults
    EXPECT_EQ(p->table[1].lives, 1);
    ASSERT_TRUE(p->prefab);
    EXPECT_EQ(p->prefab->path, "Weapons/Sword");
    EXPECT_TRUE(p->loadedBeforeAwake);
    EXPECT_TRUE(engine::log::TakeCaptured().empty());
}

TEST_F(Templates, NestedTemplateWithOverridesAndInnerReferences) {
    Write("Riders/Rider.json", R"({"name": "Rider",
      "components": [{"type": "Probe", "count": 1, "hand": "#Arm:Hand"}],
      "children": [{"name": "Arm", "components": [{"type": "Hand", "hp": 1}]}]})");
    // Here "components" patches the included rider's root, while "overrides" reaches a child by
    // name. Marker comes after the enemy that refers to it, so references must wait until the
    // siblings exist.
    Write("Maps/Map0.json", R"({"name": "Map0", "children": [
      {"template": "Riders/Rider", "name": "Enemy", "transform": {"position": [0, 0, 5]},
       "components": [{"type": "Probe", "count": 9, "node": "#Marker"}],
       "overrides": {"Arm": {"components": [{"type": "Hand", "hp": 4}]}}},
      {"name": "Marker"}]})");
    SceneObject* map = engine::Instantiate("Maps/Map0");
    ASSERT_NE(map, nullptr);
    SceneObject* enemy = map->Find("Enemy");
    ASSERT_NE(enemy, nullptr);
    auto probes = enemy->GetComponents<tpl::Probe>();
    ASSERT_EQ(probes.size(), 1u);  // the patch changed the template's component, it added none
    EXPECT_EQ(probes[0]->count, 9);
    ASSERT_TRUE(probes[0]->hand);  // "#Arm" resolved inside the rider template
    // 4 comes from the override; the template's own hand has 1.
    EXPECT_EQ(probes[0]->hand->hp, 4);
    ASSERT_TRUE(probes[0]->node);  // "#Marker" resolved against the map file
    EXPECT_EQ(probes[0]->node.get(), map->Find("Marker"));
    EXPECT_FLOAT_EQ(enemy->transform().localPosition().z, 5);
}

TEST_F(Templates, BadInputIsReportedWithFileAndKeyAndDefaultsStay) {
    Write("Bad.json", R"({"name": "B", "colour": 3, "components": [
      {"type": "Probe", "count": "seven", "unknownKey": 1, "kind": "Axe", "node": "#Nowhere"},
      {"type": "NoSuchComponent"}], "children": [{"template": "Missing/Thing"}]})");
    // Mistakes in the file cost single fields or children, not the whole object.
    SceneObject* o = engine::Instantiate("Bad");
    ASSERT_NE(o, nullptr);
    auto* p = o->GetComponent<tpl::Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 5);
    EXPECT_EQ(p->kind, tpl::Kind::Sword);
    EXPECT_FALSE(p->node);
    auto lines = engine::log::TakeCaptured();
    // One line must name both the file and the offending key or value; finding them in separate
    // lines does not count.
    auto has = [&](const std::string& needle) {
        for (auto& l : lines)
            if (l.find("Bad") != std::string::npos && l.find(needle) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("'colour'"));
    EXPECT_TRUE(has("'Probe.count'"));
    EXPECT_TRUE(has("'Probe.unknownKey'"));
    EXPECT_TRUE(has("'Axe'"));
    EXPECT_TRUE(has("#Nowhere"));
    EXPECT_TRUE(has("NoSuchComponent"));
    EXPECT_TRUE(has("Missing/Thing"));
}

// The file includes itself, so a depth limit has to end the nesting. The outer object is still
// returned and the log says why it stopped.
TEST_F(Templates, SelfIncludingTemplateStopsWithAnError) {
    Write("Loop.json", R"({"name": "L", "children": [{"template": "Loop"}]})");
    EXPECT_NE(engine::Instantiate("Loop"), nullptr);
    bool reported = false;
    for (auto& l : engine::log::TakeCaptured())
        reported |= l.find("nest deeper") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(Templates, AssetDatabaseLoadsFoldersTextsAndReleasesOncePerRequest) {
    Write("Sounds/Effects/A.txt", "a");
    Write("Sounds/Effects/Sub/B.txt", "b");
    Write("Sounds/Effects/C.json", "{}");
    auto& db = engine::AssetDb::Get();
    auto all = db.LoadAll<engine::TextAsset>("Sounds/Effects");
    // Subfolders and .json files count as well. B comes last because the order follows the path:
    // "Sub/B" sorts after "C".
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->path, "Sounds/Effects/A");
    EXPECT_EQ(all[2]->name(), "B");
    EXPECT_EQ(db.Load<engine::TextAsset>("../etc/passwd"), nullptr);  // stays inside the root
    // Drops the test's own handles first, so they do not keep the three assets in use during the
    // release.
    all.clear();
    // Two requests before processing make one release: the first pass frees 3 and the second finds
    // 0.
    db.RequestRelease();
    db.RequestRelease();
    EXPECT_EQ(db.ProcessRelease(), 3);
    EXPECT_EQ(db.ProcessRelease(), 0);
}

TEST_F(Templates, SceneFilesResolveAcrossRootsAndWakeInOrder) {
    // In a scene file the first part of a reference names a root, here B, which is listed after
    // the root that uses it.
    Write("Scenes/S.json", R"({"roots": [
      {"name": "A", "components": [{"type": "Probe", "node": "#B/Child"}]},
      {"name": "B", "children": [{"name": "Child"}]}]})");
    engine::SceneObject* keep = scene_.CreateObject("Hub");
    scene_.DontDestroyOnLoad(keep);
    scene_.CreateObject("Old");
    ASSERT_TRUE(engine::LoadScene(scene_, "Scenes/S"));
    // Hub was marked to survive the load and Old goes: 1 + 2 new roots make 3.
    ASSERT_EQ(scene_.roots().size(), 3u);
    auto* p = scene_.FindObject("A")->GetComponent<tpl::Probe>();
    ASSERT_TRUE(p->node);
    EXPECT_EQ(p->node->name, "Child");
    EXPECT_FALSE(engine::LoadScene(scene_, "Scenes/Nope"));
}
