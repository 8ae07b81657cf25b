// Every level, driven from Play to the arena by a scripted rider.
#include <tuple>

#include "game_fixture.h"
#include "level_bot.h"

namespace {

class LevelRun : public GameFixture, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(LevelRun, ReachesTheArenaWithoutFallingIntoWater) {
    Boot();
    auto [index, vehicle] = GetParam();
    data().SetInt(popjoust::DataManager::LEVEL, index + 1);
    data().SetInt("currentVehicleIndex", vehicle);
    popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
    game->Reset();
    Frames(2);
    ASSERT_TRUE(game->map) << "level " << index << " was not built";
    ASSERT_EQ(game->map->object().name, "Map" + std::to_string(index));
    popjoust::Map& map = *game->map;
    levels_test::LevelBot bot(*scene, map);

    game->SetState(popjoust::Game::States::Playing);
    popjoust::Character* player = map.playerCharacter.Alive();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->_vehicleIndex, vehicle);
    int frames = 0;
    while (player->runnerMode() && game->state() == popjoust::Game::States::Playing &&
           frames < 60 * 90) {
        bot.Step();
        scene->Frame(1.0 / 60);
        ++frames;
    }
    glm::vec3 p = player->sphere->transform().position();
    ASSERT_EQ(game->state(), popjoust::Game::States::Playing)
        << "level " << index << " vehicle " << vehicle << " lost at z=" << p.z << " x=" << p.x
        << " after " << frames << " frames, floats " << bot.floats();
    ASSERT_FALSE(player->runnerMode()) << "level " << index << " not finished at z=" << p.z;
    // The arena placement puts the ball on the centre line.
    Frames(90);
    EXPECT_NEAR(player->sphere->transform().position().x, 0.0f, 0.05f);
    EXPECT_EQ(game->state(), popjoust::Game::States::Playing);
    std::printf("level %d vehicle %d: %.1f s of driving, %d floats\n", index, vehicle,
                frames / 60.0, bot.floats());
}

// From the second level on, steering alone does not pass: a wall across the track stops the
// fighter (or a water gap drowns it) unless it floats.
TEST_F(GameFixture, WithoutTheFloatTheTrackIsNotPassed) {
    Boot();
    data().SetInt(popjoust::DataManager::LEVEL, 3);
    popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
    game->Reset();
    Frames(2);
    ASSERT_TRUE(game->map);
    levels_test::LevelBot bot(*scene, *game->map);
    bot.useFloat = false;
    game->SetState(popjoust::Game::States::Playing);
    popjoust::Character* player = game->map->playerCharacter.Alive();
    for (int i = 0; i < 60 * 60 && game->state() == popjoust::Game::States::Playing; ++i) {
        bot.Step();
        scene->Frame(1.0 / 60);
    }
    EXPECT_TRUE(game->state() == popjoust::Game::States::Lose || player->runnerMode());
}

// Every level with every vehicle the showroom offers.
INSTANTIATE_TEST_SUITE_P(Maps, LevelRun,
                         ::testing::Combine(::testing::Range(0, 10), ::testing::Range(0, 5)));

}  // namespace
