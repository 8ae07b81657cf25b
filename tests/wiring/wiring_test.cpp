// What is built reaches the running game: every registered component is placed by a shipped
// asset or made by the game, and the links between the pieces are tested through the shipped
// game scene and the game's own call paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "combat/weapon_abilities.h"
#include "combat/weapon_script.h"
#include "fighters/balloons.h"
#include "fighters/character.h"
#include "fighters/collider_character.h"
#include "fighters/combat_controller.h"
#include "fighters/ui_joystick.h"
#include "fighters/vehicle.h"
#include "game_fixture.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/reflect/type_registry.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/sdk/adjust_sdk.h"
#include "platform/sdk/tenjin_sdk.h"
#include "platform/ui/controls.h"
#include "services/analytics_manager.h"
#include "services/mmp_manager.h"
#include "services/settings/setting_manager.h"

using popjoust::Character;
using States = popjoust::Game::States;

namespace {

// Registered types that no asset places and no game path makes, each for its reason.
const std::map<std::string, std::string> kAbstractBases = {
    {"NovraBehaviour", "base of every game component"},
    {"BaseManager", "base of every services component"},
    {"MmpBaseManager", "base of the two attribution wrappers"},
    {"ADataManager", "base of the game's and the services' preference stores"},
    {"AResourcesManager", "base of the asset loaders"},
    {"Graphic", "base of images and texts"},
    {"Selectable", "base of buttons and toggles"},
    {"Renderer", "base of the mesh and sprite renderers"},
    {"Collider", "base of the collider shapes"},
};
// Registered types that are not components and so cannot be placed on an object. The list is
// checked both ways: an unlisted plain type fails, and so does an entry that is unregistered or
// has become a component.
const std::set<std::string> kPlainData = {
    "Arm",
    "Vehicle",
    "VehicleStats",
    "Dictionary",
    "SpriteDictionary",
    "SkinDictionary",
    "ColorDictionary",
    "GradientColorKey",
    "GradientAlphaKey",
    "NovraConfig",
    "VehicleUnlock",
    "TalentUnlock",
    "NovraNotification",
    "RolloffKey",
    "Material",
    "Gradient",
    "ParticleBurst",
};
// Components made on paths this test does not walk, and engine facilities offered to content
// that no shipped asset needs.
const std::map<std::string, std::string> kNotPlaced = {
    {"AdScreenDriver", "the simulated ad SDK's full-screen ad, made when an ad shows"},
    {"CapsuleCollider", "engine collider shape; the game's bodies are spheres and boxes"},
};

/// Every component type named by a shipped template, scene or preview.
void CollectTypes(const engine::Json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        if (auto it = j.find("components"); it != j.end() && it->is_array())
            for (const auto& c : *it)
                if (c.is_object() && c.contains("type") && c["type"].is_string())
                    out.insert(c["type"].get<std::string>());
        // Descends into every value, not just into "children", so components nested at any depth
        // are found, including those inside another component's fields.
        for (const auto& [k, v] : j.items())
            CollectTypes(v, out);
    } else if (j.is_array()) {
        for (const auto& v : j)
            CollectTypes(v, out);
    }
}

// Reads the .json files below the root, at any depth, into one set of type names.
std::set<std::string> PlacedByAssets(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        std::ifstream f(e.path());
        // The last argument turns exceptions off, so malformed text gives a discarded value. Such
        // a file is skipped and adds no names.
        engine::Json j = engine::Json::parse(f, nullptr, false);
        if (!j.is_discarded()) CollectTypes(j, out);
    }
    return out;
}

// Adds the types found on live objects, which brings in components that code creates and no asset
// mentions.
void LiveTypes(const engine::SceneObject& o, std::set<std::string>& out) {
    for (const engine::Component* c : o.components())
        out.insert(c->TypeName());
    for (const engine::SceneObject* ch : o.children())
        LiveTypes(*ch, out);
}

class Wiring : public GameFixture {
  protected:
    // Adding a half rounds to the nearest frame. Without it a product just below a whole number
    // would lose a frame in the cast.
    void Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }
    // Follows the references with no null check, so it may be called only after Boot() has created
    // the map and the fighter. It looks the fighter up afresh on each call.
    Character& player() { return *game->map->playerCharacter.Alive(); }
    // Reads how often the event was counted in the current analytics session. An event that has
    // not been posted has no entry, which is returned as 0.
    int CustomEvent(int key) {
        orlune::AnalyticsManager* a = orlune::NovraManager::instance()->analyticsManager();
        engine::Json events = a->GetSessionJson()["events"];
        const std::string name = "custom_event_" + std::to_string(key);
        return events.contains(name) ? events[name].get<int>() : 0;
    }
    /// A one-finger drag from the middle of the screen `dx` pixels to the right.
    void Drag(float dx) {
        // One press, then 20 moves of dx / 20, each with its own frame: 300 pixels become 15 per
        // frame. The finger stays down afterwards, so the caller holds it as long as needed and
        // ends with Release().
        glm::vec2 p(600.0f, 1300.0f);
        engine::Input::QueuePointer(1, engine::PointerAction::Down, p);
        Frames(1);
        for (int i = 1; i <= 20; ++i) {
            engine::Input::QueuePointer(1, engine::PointerAction::Move,
                                        p + glm::vec2(dx * i / 20, 0));
            Frames(1);
        }
    }
    void Release() {
        // Uses the same pointer number as Drag, so it lifts that finger. The position is the start
        // of the drag, not its end.
        engine::Input::QueuePointer(1, engine::PointerAction::Up, {600.0f, 1300.0f});
        Frames(1);
    }
};

TEST_F(Wiring, EveryRegisteredComponentIsPlacedByAnAssetOrMadeByTheGame) {
    Boot();
    // Two seconds of play let the game create what it makes at run time, before the live objects
    // are added to the types named in assets.
    game->SetState(States::Playing);
    Seconds(2);
    std::set<std::string> used = PlacedByAssets(testing_support::AssetsDir());
    for (const engine::SceneObject* r : scene->roots())
        LiveTypes(*r, used);

    std::vector<std::string> unused, stale;
    for (const auto& t : engine::TypeRegistry::Get().types()) {
        const std::string& n = t->name;
        // Types that are not components are checked against the plain list alone, as nothing could
        // place them.
        if (!t->component) {
            if (!kPlainData.count(n)) stale.push_back(n + " (plain data, not listed)");
            continue;
        }
        if (kAbstractBases.count(n)) continue;
        // A component without a create function cannot be instantiated, so it has to be an
        // abstract base. The listed ones were passed over just above.
        if (!t->create) {
            stale.push_back(n + " (abstract base, not listed)");
            continue;
        }
        if (!used.count(n) && !kNotPlaced.count(n)) unused.push_back(n);
    }
    EXPECT_TRUE(unused.empty()) << "components nothing places or makes: "
                                << ::testing::PrintToString(unused);
    EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
    // The lists are now checked in reverse, so that an outdated entry cannot hide a gap. A base
    // must be registered, be a component, and be the direct base of at least one registered type.
    for (const auto& [n, why] : kAbstractBases) {
        const engine::TypeInfo* t = engine::TypeRegistry::Get().ByName(n);
        bool derived = false;
        for (const auto& d : engine::TypeRegistry::Get().types())
            derived |= t && d->Base() == t;
        EXPECT_TRUE(t && t->component && derived) << n << " is listed as an abstract base";
    }
    for (const std::string& n : kPlainData) {
        const engine::TypeInfo* t = engine::TypeRegistry::Get().ByName(n);
        EXPECT_TRUE(t && !t->component) << n << " is listed as plain data";
    }
    // An exemption ends as soon as an asset or the running game uses the type.
    for (const auto& [n, why] : kNotPlaced)
        EXPECT_FALSE(used.count(n)) << n << " is used now: drop it from the list";
}

TEST_F(Wiring, ADragOnTheHomeScreenMovesNothingAndDuringPlayItSteers) {
    Boot();
    Seconds(1.5);  // the fighter has settled on the track
    const glm::vec3 start = player().sphere->transform().position();
    // The finger is held for a further second on the home screen, so steering that starts late
    // would show as well. Just x and z are compared, with 5 cm of room if a unit is a metre.
    Drag(300.0f);
    Seconds(1);
    Release();
    EXPECT_NEAR(player().sphere->transform().position().x, start.x, 0.05f);
    EXPECT_NEAR(player().sphere->transform().position().z, start.z, 0.05f);

    auto* stick = game->menuGame->uiJoystick.Alive();
    ASSERT_NE(stick, nullptr) << "the HUD holds the joystick";
    game->SetState(States::Playing);
    Seconds(1.5);
    Drag(300.0f);
    EXPECT_TRUE(stick->iBg->activeInHierarchy()) << "the ring shows under the finger";
    EXPECT_TRUE(stick->iPoint->activeInHierarchy()) << "and the knob";
    const glm::vec3 ring = stick->iBg->transform().position();
    const glm::vec3 knob = stick->iPoint->transform().position();
    EXPECT_GT(knob.x, ring.x + 1.0f) << "the knob is right of the ring's centre";
    // Taken at the end of the drag. The finger then rests for a second without new move events, so
    // the change measured afterwards shows that a held stick keeps steering.
    const float lateral = player().sphere->transform().localPosition().z;
    Seconds(1);
    // The size of the sideways movement is what counts here, not its sign. Local z is the
    // direction across the track.
    EXPECT_GT(std::abs(player().sphere->transform().localPosition().z - lateral), 0.2f);
    Release();
    EXPECT_FALSE(stick->iBg->activeInHierarchy());
}

TEST_F(Wiring, ThePlayersDeathPostsCustomEventZeroHalfASecondLater) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.1);
    player().Die();
    // The checks stand on both sides of the half second: nothing at 0.4 s, exactly one event at
    // 0.6 s.
    Seconds(0.4);
    EXPECT_EQ(CustomEvent(0), 0);
    Seconds(0.2);
    EXPECT_EQ(game->state(), States::Lose);
    EXPECT_EQ(CustomEvent(0), 1);
}

TEST_F(Wiring, AFallIntoWaterPostsCustomEventOne) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.1);
    engine::SceneObject* water = nullptr;
    for (engine::SceneObject* ch : game->map->object().Find("Hazards")->children())
        if (ch->CompareTag("Water")) water = ch;
    ASSERT_NE(water, nullptr) << "the first level has water";
    // The speed is cleared first so that the ball does not leave the water before the contact is
    // noticed.
    player().sphere->SetVelocity(glm::vec3(0));
    player().sphere->transform().SetPosition(water->transform().position());
    // Three frames are enough for the contact, the change to Lose and the event. There is no
    // half-second wait as there is after Die().
    Frames(3);
    EXPECT_EQ(game->state(), States::Lose);
    EXPECT_EQ(CustomEvent(1), 1);
    EXPECT_EQ(CustomEvent(0), 0);
}

TEST_F(Wiring, TheArenaStickTiltsWithTheJoystickAndReturnsOnRelease) {
    Boot();
    game->SetState(States::Playing);
    Seconds(1.1);
    EnterArena();
    Seconds(1.2);
    engine::SceneObject* stick = game->combatController->joystickObj.Alive();
    ASSERT_NE(stick, nullptr);
    // A drag of zero length puts the finger down and holds it in place. The moves that follow then
    // raise it by 60 pixels a frame, up to 600.
    Drag(0.0f);
    for (int i = 1; i <= 10; ++i) {  // straight up: full forward
        engine::Input::QueuePointer(1, engine::PointerAction::Move, {600.0f, 1300.0f + 60.0f * i});
        Frames(1);
    }
    // Gives the stick time to swing to its full tilt of 30 degrees, as it does not have to get
    // there in one frame.
    Seconds(0.6);
    EXPECT_NEAR(stick->transform().localEulerAngles().x, 30.0f, 1.0f);
    Release();
    Seconds(0.6);
    const float x = stick->transform().localEulerAngles().x;
    // Euler angles may be read back between 0 and 360, so a small backward tilt of -0.3 appears as
    // 359.7. Subtracting 360 makes it comparable with zero.
    EXPECT_NEAR(x > 180.0f ? x - 360.0f : x, 0.0f, 0.5f);
}

TEST_F(Wiring, TheVersionLabelsDoubleTapOpensTheAdDiagnostics) {
    Boot();
    auto* settings = orlune::NovraManager::instance()->settingManager();
    ASSERT_NE(settings, nullptr);
    settings->Show();
    Frames(2);
    engine::Button* version = settings->bVersion.Alive();
    ASSERT_NE(version, nullptr);
    version->Press();
    // Six frames at 60 a second are the 0.1 s between the two presses, close enough to count as a
    // double tap.
    Frames(6);  // 0.1 s apart
    version->Press();
    Frames(1);
    auto* sim = engine::sdk::SimulatedAdMediation::Current();
    ASSERT_NE(sim, nullptr);
    std::vector<std::string> lines = sim->DiagnosticsLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("SDK: started", 0), 0u) << lines[0];
    // The diagnostics appear as a root object of the scene, so it is enough to look through the
    // roots for an active one of that name.
    bool open = false;
    for (const engine::SceneObject* r : scene->roots())
        open |= r->name == "AdDiagnostics" && r->activeInHierarchy();
    EXPECT_TRUE(open);
}

TEST_F(Wiring, PickupsAreRoutedByTheVolumeThatTouchesThem) {
    Boot();
    game->SetState(States::Playing);
    Frames(2);
    // Keyed by each volume's ID: 0 and 1 are the hands, and the body has its own constant. All
    // three are asserted below, since indexing a missing key would insert a null pointer.
    std::map<int, popjoust::ColliderCharacter*> volume;
    std::vector<popjoust::ColliderCharacter*> found;
    // The rig holds the fighter and its ball side by side; the body volume is on the ball.
    player().object().parent()->GetComponentsInChildren<popjoust::ColliderCharacter>(found, true);
    for (auto* v : found)
        volume[v->ID] = v;
    for (int id : {0, 1, popjoust::ColliderCharacter::BODY_ID})
        ASSERT_TRUE(volume.count(id)) << id;
    auto* weapons = player().object().GetComponent<popjoust::WeaponAbilities>();
    auto* balloons = player().balloonManager.Alive();
    ASSERT_TRUE(weapons && balloons);
    // Weapon 0 and a negative balloon number mean that the component is left out. Balloon number 0
    // does add the component, which makes a pickup worth no balloons.
    auto pickup = [this](int weaponID, int balloonID) {
        engine::SceneObject* o = scene->CreateObject("Pickup", &game->map->object());
        if (weaponID) o->AddComponent<popjoust::WeaponCollect>()->weaponID = weaponID;
        if (balloonID >= 0) o->AddComponent<popjoust::BalloonCollect>()->balloonID = balloonID;
        return o;
    };
    // Calls the trigger handler directly without the physics, so the test decides which volume
    // touches first and can make two touches within one frame.
    auto touch = [](popjoust::ColliderCharacter* v, engine::SceneObject* o) {
        v->OnTriggerEnter(engine::Contact{{}, o, "", {}});
    };
    const int before = balloons->count();

    engine::SceneObject* spear = pickup(3, -1);
    touch(volume[0], spear);
    touch(volume[1], spear);  // the same physics step: no mark stops the second hand
    EXPECT_EQ(weapons->WeaponIdIn(0), 3);
    EXPECT_EQ(weapons->WeaponIdIn(1), 3);

    // Held through a Ref and not a plain pointer, so that after the next frame the test can ask
    // whether the object still exists.
    engine::Ref<engine::SceneObject> katana = pickup(4, -1);
    touch(volume[popjoust::ColliderCharacter::BODY_ID], katana.Alive());
    volume[0]->SetEnable(false);
    touch(volume[0], katana.Alive());
    volume[0]->SetEnable(true);
    // A frame has to pass before the pickup is judged, as a removal may not show within the same
    // frame.
    Frames(1);
    EXPECT_TRUE(katana) << "neither the body nor a disabled hand takes a weapon";
    // Still the spear from the first touch.
    EXPECT_EQ(weapons->WeaponIdIn(0), 3);

    engine::SceneObject* both = pickup(2, 2);
    touch(volume[1], both);
    EXPECT_EQ(weapons->WeaponIdIn(1), 2) << "the weapon step";
    // The weapon is in the hand straight after the contact, while the balloons are counted after a
    // frame. Balloon number 2 adds two to the count.
    Frames(1);
    EXPECT_EQ(balloons->count(), before + 2) << "and the balloon step of the same contact";

    engine::Ref<engine::SceneObject> empty = pickup(0, 0);
    touch(volume[popjoust::ColliderCharacter::BODY_ID], empty.Alive());
    Frames(1);
    // The count cannot show this contact because it adds nothing. The vanished object is the
    // evidence that the pickup was taken.
    EXPECT_FALSE(empty) << "a pickup of no balloon is still taken";
    EXPECT_EQ(balloons->count(), before + 2);
}

TEST_F(Wiring, BrowsingToTheSpiderGivesNoFourArmsOnlyItsSetUpDoes) {
    Boot();
    auto* vehicles = player().object().GetComponentInChildren<popjoust::VehicleScript>();
    auto* weapons = player().object().GetComponent<popjoust::WeaponAbilities>();
    ASSERT_TRUE(vehicles && weapons);
    // The spider is looked up by its type, so reordering the vehicle list does not break the test.
    // If it is missing, the index stays -1 and the assertion stops the test.
    int spider = -1;
    for (size_t i = 0; i < vehicles->vehicle.size(); ++i)
        if (vehicles->vehicle[i].vehicleType == popjoust::VehicleType::Spider)
            spider = static_cast<int>(i);
    ASSERT_GE(spider, 0);
    player().ChangeVehicle(spider);
    player().ChangeVehicle(0);
    EXPECT_FALSE(weapons->hasFourArms()) << "the showroom passed the spider";
    // Even stopping at the spider gives no extra arms: changing the vehicle shows it, and
    // SetUpVehicle() is what grants them.
    player().ChangeVehicle(spider);
    EXPECT_FALSE(weapons->hasFourArms());
    player().SetUpVehicle();
    EXPECT_TRUE(weapons->hasFourArms());
}

TEST_F(Wiring, TheShippedSettingsStartBothAttributionSdksAndTheSecondGetsTheEvents) {
    // Must come before Boot(), so that the attribution logs read below are written into this run's
    // directory.
    engine::device::SetDataDir(dataDir);
    // Keeps a key set in the machine's environment from influencing the result.
    unsetenv("PJ_TENJIN_API_KEY");
    engine::sdk::AdjustSdk::Install(nullptr);  // fresh simulations, started by this run only
    engine::sdk::TenjinSdk::Install(nullptr);
    Boot();
    Frames(3);  // the ad SDK's start starts the attribution wrappers
    orlune::MmpManager* mmp = orlune::NovraManager::instance()->mmpManager();
    ASSERT_NE(mmp, nullptr);
    mmp->SendEvent("milestone_check");
    // The logs hold one JSON value per line. A file that does not exist gives an empty list, so
    // the matching flag stays false and the check fails.
    auto lines = [this](const char* file) {
        std::vector<engine::Json> out;
        std::ifstream f(dataDir + "/" + file);
        for (std::string line; std::getline(f, line);)
            out.push_back(engine::Json::parse(line, nullptr, false));
        return out;
    };
    bool adjustStarted = false, tenjinGotIt = false;
    for (const auto& j : lines("attribution_adjust.jsonl"))
        adjustStarted |= j.value("call", "") == "start";
    for (const auto& j : lines("attribution_tenjin.jsonl"))
        tenjinGotIt |= j.dump().find("milestone_check") != std::string::npos;
    EXPECT_TRUE(adjustStarted);
    EXPECT_TRUE(tenjinGotIt);
    // The directory setting outlives the fixture, so it is cleared for the tests that follow.
    engine::device::SetDataDir("");
}

TEST_F(Wiring, TheFirstLevelsWaterScrollsAndTheRunnersWheelsRollAsItDrives) {
    Boot();
    engine::SceneObject* surface = game->map->object().Find("Hazards/WaterSurface1");
    ASSERT_NE(surface, nullptr);
    auto* water = surface->GetComponent<engine::MeshRenderer>();
    engine::SceneObject* wheel = player().object().Find("Vehicles/Runner/Lower/WheelFL");
    ASSERT_NE(wheel, nullptr);
    Frames(2);
    // Both values are taken before the run begins, as the baselines for the standing phase and for
    // the two seconds of driving.
    const glm::vec2 offset = water->material(0)->GetTextureOffset("_MainTex");
    const glm::quat still = wheel->transform().localRotation();
    Seconds(1);
    // Compared exactly, because no roll at all may be applied while the runner stands.
    EXPECT_EQ(wheel->transform().localRotation(), still) << "a standing runner's wheels rest";
    game->SetState(States::Playing);
    Seconds(2);
    EXPECT_GT(glm::length(water->material(0)->GetTextureOffset("_MainTex") - offset), 0.1f);
    // The dot product of two unit quaternions is the cosine of half the angle between them, so a
    // value below 0.999 means a turn of more than about 5 degrees. The absolute value is needed
    // because q and -q are the same rotation.
    EXPECT_LT(std::abs(glm::dot(wheel->transform().localRotation(), still)), 0.999f);
}

}  // namespace
