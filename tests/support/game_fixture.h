#pragma once
// Loads the real game scene headless on a fresh preference store.
#include <gtest/gtest.h>

#include "core/data_manager.h"
#include "core/game.h"
#include "core/map.h"
#include "core/resources_manager.h"
#include "fighters/character.h"
#include "menus/menu_game.h"
#include "menus/menu_home.h"
#include "menus/menu_lose.h"
#include "menus/menu_win.h"
#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "services/novra_manager.h"
#include "test_support.h"

class GameFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dataDir = testing_support::FreshGameData("game");
        // Each test starts like a fresh process: no presses left over from the one before.
        engine::Input::Reset();
        scene = std::make_unique<engine::Scene>();
        engine::Prefs::Get().InstallFrameCommit(*scene);
    }
    void TearDown() override {
        scene.reset();
        engine::Prefs::Get().Save();
        engine::log::SetQuiet(false);
    }
    /// Starts the hub, loads the game scene and runs its first frame (Game enters Home).
    void Boot() {
        ASSERT_TRUE(orlune::NovraBootstrapper::ExecuteNovraManager());
        ASSERT_TRUE(engine::LoadScene(*scene, "Scenes/Game"));
        // The tutorial holds the fighter for the first seconds of every level; tests of the
        // level flow run without it unless they ask for it.
        if (!keepTutorial)
            for (engine::SceneObject* root : scene->roots())
                if (engine::SceneObject* t = root->Find("Tutorial")) scene->DestroyImmediate(t);
        scene->Frame(1.0 / 60);
        game = popjoust::Game::instance();
        ASSERT_NE(game, nullptr);
    }
    void Frames(int n) { testing_support::Frames(*scene, n); }
    /// Puts the player's ball just before the arena gate and lets it cross (arena mode).
    void EnterArena() {
        engine::SceneObject* gate = game->map->object().Find("Arena/BarrierCollider");
        ASSERT_NE(gate, nullptr);
        popjoust::Character* p = game->map->playerCharacter.Alive();
        p->sphere->SetVelocity(glm::vec3(0));
        p->sphere->transform().SetPosition({0.0f, 1.0f, gate->transform().position().z - 1.2f});
        Frames(3);
        ASSERT_FALSE(p->runnerMode());
    }
    popjoust::DataManager& data() { return *popjoust::NovraBehaviour::dataManager(); }

    /// Keeps the tutorial overlay of the game scene (it holds the fighter 3 s on each start).
    bool keepTutorial = false;
    std::string dataDir;
    std::unique_ptr<engine::Scene> scene;
    popjoust::Game* game = nullptr;
};
