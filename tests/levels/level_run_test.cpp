// Every level, driven from Play to the arena by a scripted rider.
#include "level_bot.h"
#include "spine/game_fixture.h"

namespace {

class LevelRun : public GameFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LevelRun, ReachesTheArenaWithoutFallingIntoWater) {
    Boot();
    int index = GetParam();
    data().SetInt(popjoust::DataManager::LEVEL, index + 1);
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
    int frames = 0;
    while (player->runnerMode() && game->state() == popjoust::Game::States::Playing &&
           frames < 60 * 90) {
        bot.Step();
        scene->Frame(1.0 / 60);
        ++frames;
    }
    glm::vec3 p = player->sphere->transform().position();
    ASSERT_EQ(game->state(), popjoust::Game::States::Playing)
        << "level " << index << " lost at z=" << p.z << " x=" << p.x << " after " << frames
        << " frames, floats " << bot.floats();
    ASSERT_FALSE(player->runnerMode()) << "level " << index << " not finished at z=" << p.z;
    // The arena placement puts the ball on the centre line.
    Frames(90);
    EXPECT_NEAR(player->sphere->transform().position().x, 0.0f, 0.05f);
    EXPECT_EQ(game->state(), popjoust::Game::States::Playing);
    std::printf("level %d: %.1f s of driving, %d floats\n", index, frames / 60.0, bot.floats());
}

INSTANTIATE_TEST_SUITE_P(Maps, LevelRun, ::testing::Range(0, 10));

}  // namespace
